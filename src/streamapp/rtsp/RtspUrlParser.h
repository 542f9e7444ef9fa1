#pragma once

#include "infra/Time.h"

#include <optional>
#include <string>
#include <string_view>

// Reads the path and query of the devices' URLs, for any thread:
//   cam/realmonitor?channel=1&subtype=0                                       live view
//   cam/playback?token=TOKEN                                                  playback by token
//   cam/playback?channel=1&starttime=2024_01_31_08_00_00&endtime=...          playback by time
//   PATH.zav, PATH.mp4                                                        playback of a file
// The "expand" parameters proto=, unicast= and authbasic= change how the stream is carried, not which it is.

namespace Zarvo::StreamApp {

enum class RtspUrlType { Live = 0, Vod = 1, Unknown = 2 };
enum class RtspUrlProto { None = 0, Onvif = 1, Private = 2, TsOverRtp = 3 };
enum class RtspPlaybackKind { File = 0, Token = 1, Time = 2 };

/// Which recording a playback URL names.
struct RtspUrlKeyInfo {
    RtspPlaybackKind kind = RtspPlaybackKind::File;
    int channel = -1;
    int subtype = -1;
    Infra::CTime start{uint64_t{0}};
    Infra::CTime end{uint64_t{0}};
    bool countFlag = false; ///< "Count=1" stood in place of an end time.
    std::string token;
    std::string fileName; ///< As the peer sent it: check it before it is used as a path.
};

struct RtspUrlInfo {
    /// Each of these logs and gives nothing, or -1, unless the URL was parsed.
    std::optional<RtspUrlKeyInfo> getKeyInfo() const;
    std::optional<RtspUrlType> getUrlType() const;
    int getChannel() const;
    int getSubtype() const;

    std::string content;      ///< What follows the '/' after the host.
    std::string plainContent; ///< The same without the expand parameters.
    RtspUrlKeyInfo keyInfo;
    bool parsed = false;
    RtspUrlProto protoKind = RtspUrlProto::None;
    bool multicast = false; ///< "unicast=false".
    RtspUrlType urlType = RtspUrlType::Unknown;
    int channel = -1; ///< Of a live URL; counts from 1.
    int subtype = -1; ///< Of a live URL.
};

/// Fails without the "rtsp://" scheme or a '/' after the host. A path of another form passes with the type Unknown.
bool parseUrl(std::string_view url, RtspUrlInfo& info);

/// Parses a path and query. On failure `info` keeps what the steps before it found.
bool parseUrlContent(std::string_view content, RtspUrlInfo& info);

} // namespace Zarvo::StreamApp
