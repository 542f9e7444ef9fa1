/*
 * Cuts a stream's description down to what one client's URL asks for, then gives its tracks
 * multicast destinations or replaces them with MPEG-TS ones. The unwanted tracks go first, because
 * the multicast ports and the number of MPEG-TS tracks follow from those that remain. The caller's
 * description is edited in place, and group lookups read the current session settings on each
 * call.
 */
#include "streamapp/server/SessionSdp.h"

#include "streamapp/rtsp/RtspText.h"
#include "streamapp/server/RtspSvrConfig.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

using StreamSvr::CSdpParser;

constexpr int kLastAudioTrack = 2;
// RTP takes the first port and RTCP the next, so neighbouring tracks lie two apart.
constexpr int kPortsPerTrack = 2;
constexpr int kNone = -1;

template <typename Condition>
int findMedia(const CSdpParser& sdp, Condition condition)
{
    for (int index = 0; index < sdp.getMediaCount(); ++index) {
        if (condition(index))
            return index;
    }
    return kNone;
}

int findEncoding(const CSdpParser& sdp, std::string_view name)
{
    return findMedia(sdp, [&](int index) { return contains(sdp.getMediaEncodingName(index).value_or(""), name); });
}

void removeIfFound(CSdpParser& sdp, int index)
{
    if (index != kNone)
        sdp.removeMedia(index);
}

// Whatever is not audio uses the video group. Video ports step with the media index, audio ports
// with a count of their own: for video, audio, audio and base ports 5000 and 6000, the result is
// 5000, 6000 and 6002.
void addMulticastGroups(CSdpParser& sdp, const RtspUrlInfo& url)
{
    const auto video = getMulticastInfo(url, kVideoTrack);
    const auto audio = getMulticastInfo(url, kAudioTrack);
    int audioCount = 0;
    for (int index = 0; index < sdp.getMediaCount();) {
        const bool isAudio = sdp.getMediaType(index) == StreamSvr::SdpMediaType::Audio;
        const auto& group = isAudio ? audio : video;
        // The next media moves into this index, so the loop must not advance here.
        if (!group) {
            sdp.removeMedia(index);
            continue;
        }
        sdp.setMediaPort(index, static_cast<uint16_t>(group->port + kPortsPerTrack * (isAudio ? audioCount++ : index)));
        sdp.addMediaConnection(index++, group->address, static_cast<uint8_t>(group->ttl), 1);
    }
    if (video && audio && video->address == audio->address)
        sdp.addSessionConnection(video->address, static_cast<uint8_t>(video->ttl), 1);
    if (sdp.getVideoEncodeType() != StreamSvr::SdpVideoCodec::Svac)
        sdp.addSessionAttribute("rtppayload-supported", "");
}

bool rewriteForTs(CSdpParser& sdp)
{
    // Has to be read before the loop below empties the description.
    const int trackCount = findEncoding(sdp, "MPEG4-GENERIC") == kNone ? 1 : 2;
    // From the back, so that the indices still to be visited stay valid.
    for (int index = sdp.getMediaCount() - 1; index >= 0; --index)
        sdp.removeMedia(index);
    for (int track = 0; track < trackCount; ++track) {
        if (sdp.addMedia("video", 0, 1, "RTP/AVP", "33", track) < 0 ||
            sdp.addMediaAttribute(track, "rtpmap", "33 MP2T/90000") < 0)
            return false;
    }
    return true;
}

} // namespace

std::optional<MulticastInfo> getMulticastInfo(const RtspUrlInfo& url, int trackId)
{
    if (trackId < 0 || trackId > StreamSvr::kMaxMediaCount) {
        STREAM_LOG_STATIC(Error, "get Multicast info of Media[%d] error!\n", trackId);
        return std::nullopt;
    }
    const bool isAudio = trackId >= kAudioTrack && trackId <= kLastAudioTrack;
    // A negative subtype turns into a huge number here and fails the size check below, which must
    // come before the array lookup.
    const auto subtype = static_cast<size_t>(url.subtype);
    const auto config = sessionConfig();
    for (const auto& entry : isAudio ? config->multicast.m_rtp_multicast_audio : config->multicast.m_rtp_multicast) {
        // URL channels count from 1 and configured ones from 0: channel 1 matches entry channel 0,
        // and channel 0 matches nothing. The first enabled match wins.
        if (entry.enable && url.channel > 0 && entry.channel == url.channel - 1 && subtype < kStreamTypeNames.size() &&
            entry.streamType == kStreamTypeNames[subtype]) {
            const int place = isAudio ? trackId - kAudioTrack : trackId;
            return MulticastInfo{entry.multicastAddr, entry.port + kPortsPerTrack * place, entry.ttl};
        }
    }
    STREAM_LOG_STATIC(Warn, "Multicast of Media[%d] is NOT enabled!\n", trackId);
    return std::nullopt;
}

bool tailorSdp(CSdpParser& sdp, const RtspUrlInfo& url, bool backChannel)
{
    const auto isBackChannel = [&](int index) {
        return sdp.getMediaDirection(index) == StreamSvr::SdpDirection::SendOnly;
    };
    if (!backChannel)
        removeIfFound(sdp, findMedia(sdp, isBackChannel));
    if (url.protoKind != RtspUrlProto::Private)
        removeIfFound(sdp, findEncoding(sdp, "stream-assist-frame"));
    if (url.protoKind != RtspUrlProto::Onvif)
        removeIfFound(sdp, findEncoding(sdp, "vnd.onvif.metadata"));

    // Multicast takes precedence: such a URL is not rewritten even when it asks for MPEG-TS. Only
    // the rewrite can make this function return false.
    if (url.multicast)
        addMulticastGroups(sdp, url);
    else if (url.protoKind == RtspUrlProto::TsOverRtp)
        return rewriteForTs(sdp);
    return true;
}

// The result is the parser's id for the control, not the media's position, which shifts when
// tracks are removed. `handleTeardown` takes an empty result as the end of the whole session.
std::optional<int> findTrackInUrl(const CSdpParser& sdp, std::string_view url)
{
    for (int index = 0; index < sdp.getMediaCount(); ++index) {
        const std::string control = sdp.getMediaControl(index).value_or("");
        if (const int trackId = sdp.getTrackIdByControl(control); contains(url, control) && trackId >= 0)
            return trackId;
    }
    return std::nullopt;
}

} // namespace Zarvo::StreamApp
