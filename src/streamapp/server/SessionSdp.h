// What one client gets to see of a stream's description. Any thread may call these.
#pragma once

#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamsvr/protocol/SdpParser.h"

namespace Zarvo::StreamApp {

struct MulticastInfo {
    std::string address;
    int port = 0;
    int ttl = 64;

    bool operator==(const MulticastInfo&) const = default;
};

/// The tracks that stand for video and audio where a multicast destination is looked up.
inline constexpr int kVideoTrack = 0;
inline constexpr int kAudioTrack = 1;

/// The group and port that are configured for one track of a live stream.
std::optional<MulticastInfo> getMulticastInfo(const RtspUrlInfo& url, int trackId);

/// Removes the tracks that the client has not asked for, and adds the multicast groups or rewrites it for MPEG-TS.
bool tailorSdp(StreamSvr::CSdpParser& sdp, const RtspUrlInfo& url, bool backChannel);

/// The id of the first track whose control occurs in the URL.
std::optional<int> findTrackInUrl(const StreamSvr::CSdpParser& sdp, std::string_view url);

} // namespace Zarvo::StreamApp
