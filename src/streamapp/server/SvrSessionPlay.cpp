// PLAY and PAUSE.
#include "streamapp/config/TimeCovert.h"
#include "streamapp/rtsp/RtspStatus.h"
#include "streamapp/server/SvrSessionBase.h"
#include "streamsvr/media/data/DataSource.h"
#include "streamsvr/transport/OnvifFilePlaybackMediaAdapter.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

/// How long a PLAY of a live stream waits for the viewer's first packets: longer than cameras space their key
/// pictures, and within what clients wait for an answer, so that a stream whose key picture is later still is
/// answered.
constexpr int64_t kLongestStartWaitUs = 5'000'000;

/// A time that is absent stays so.
ClockTime toLocal(const RtspClock& utc, int zone)
{
    const ClockTime time{utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second};
    return time.year == 0 ? time : utcToLocalTime(zone, time).value_or(time);
}

RtspClock toUtc(const ClockTime& local, int zone)
{
    const ClockTime time = local.year == 0 ? local : localToUtcTime(zone, local).value_or(local);
    return {time.year, time.month, time.day, time.hour, time.minute, time.second};
}

MediaRange toMediaRange(const RtspRange& range, int zone)
{
    return {.type = static_cast<RangeType>(range.kind),
            .nptStart = range.nptStart,
            .nptEnd = range.nptEnd,
            .clockStart = toLocal(range.clockStart, zone),
            .clockEnd = toLocal(range.clockEnd, zone),
            .byteStart = range.byteStart,
            .byteEnd = range.byteEnd};
}

RtspRange toRtspRange(const MediaRange& range, int zone)
{
    return {.kind = static_cast<RtspRangeKind>(range.type),
            .nptStart = range.nptStart,
            .nptEnd = range.nptEnd,
            .clockStart = toUtc(range.clockStart, zone),
            .clockEnd = toUtc(range.clockEnd, zone),
            .byteStart = range.byteStart,
            .byteEnd = range.byteEnd};
}

} // namespace

int CSvrSessionBase::handlePlay()
{
    if (std::ranges::none_of(m_transports, &MediaTransportEntry::isSetUp))
        return answer(RtspStatus::kMethodNotValidInThisState, false);
    updatePlaybackAdapter();
    notifyState(RtspMethod::Play);

    const int zone = sessionConfig()->timeZone;
    const RtspInfo::PlayRequest& request = m_info.play;
    const MediaPlayInfo play{.mediaIndex = findTrackInUrl(m_sdp, request.url).value_or(kAllMedia),
                             .speed = request.scale,
                             .range = toMediaRange(request.range, zone),
                             .iFramesOnly = request.onlyKeyFrames};
    STREAM_LOG(Info, "reqest range type=%d,playRequest.rangeInfo=%d, speed =%lf, onlyIframe=%d \n",
               static_cast<int>(request.range.kind), static_cast<int>(play.range.type), play.speed, play.iFramesOnly);

    MediaPlayResponse response;
    if (const int played = m_mediaSession->playMedia(play, response); played < 0) {
        STREAM_LOG(Error, "play media failed!\n");
        // The client may ask again for what the recording holds.
        if (played == CDataSource::kInvalidRange)
            return answer(RtspStatus::kInvalidRange, false);
        return fail(RtspStatus::kInternalServerError);
    }
    m_info.playReply.range = toRtspRange(response.range, zone);
    STREAM_LOG(Info, "play rsp, range type=%d\n", static_cast<int>(response.range.type));
    fillRtpInfo(response);

    if (!connectStreamSink()) {
        STREAM_LOG(Error, "session: %s attach failed!\n", logName().c_str());
        return fail(RtspStatus::kInternalServerError);
    }
    m_disconnectOnEncodeChange = m_disconnectOnEncodeChange || hasHeader(request.headers, "EncodeChange", "Disconnect");
    m_playing = true;
    if (m_urlInfo.multicast || !m_mediaSession->holdsStart())
        return answer(RtspStatus::kOk);

    // RFC 2326 12.33: RTP-Info names the first packet that this viewer is sent. On a running live stream that is
    // known only once its next key picture has come, so the answer waits for it, or for a moment at most.
    const uint32_t cseq = m_request.cseq;
    m_heldPlay = cseq;
    m_mediaSession->startStreamingHeld([this, cseq] { post([this, cseq] { answerHeldPlay(cseq); }); });
    post([this, cseq] { answerHeldPlay(cseq); }, kLongestStartWaitUs);
    return 0;
}

void CSvrSessionBase::answerHeldPlay(uint32_t cseq)
{
    if (m_heldPlay != cseq)
        return;
    MediaPlayResponse start;
    for (const RtspRtpInfo& entry : m_info.playReply.rtpInfo)
        start.tracks[entry.mediaIndex].mediaIndex = entry.mediaIndex;
    m_mediaSession->getStartInfo(start);
    for (RtspRtpInfo& entry : m_info.playReply.rtpInfo) {
        entry.seq = start.tracks[entry.mediaIndex].sequence;
        entry.rtptime = start.tracks[entry.mediaIndex].rtpTimestamp;
    }
    answer(RtspStatus::kOk);
    m_heldPlay.reset();
    m_mediaSession->releaseFrames();
}

int CSvrSessionBase::handlePause()
{
    notifyState(RtspMethod::Pause);
    if (m_mediaSession->pauseMedia() < 0) {
        STREAM_LOG(Error, "pause media failed!\n");
        return fail(RtspStatus::kBadRequest);
    }
    m_playing = false;
    return answer(RtspStatus::kOk);
}

void CSvrSessionBase::fillRtpInfo(const MediaPlayResponse& response)
{
    for (TrackInfo track : response.tracks) {
        if (track.mediaIndex == kNoMedia)
            continue;
        if (m_mediaAdapter)
            m_mediaAdapter->syncRtpInfo(track.mediaIndex, track.sequence, track.rtpTimestamp, track.ssrc);
        m_info.playReply.rtpInfo.push_back({track.mediaIndex, track.rtpTimestamp, track.sequence});
    }
}

bool CSvrSessionBase::connectStreamSink()
{
    if (!m_streamSink || std::exchange(m_sinkConnected, true))
        return true;
    const auto put = [sink = m_streamSink](int mediaIndex, const CMediaFrame& frame) {
        if (frame.valid())
            sink->put(mediaIndex, frame);
    };
    return m_mediaSession->attachDataProc(m_streamSink->getPacketType(), put) == 0;
}

/// Only ONVIF playback has an adapter.
void CSvrSessionBase::updatePlaybackAdapter()
{
    if (!m_mediaAdapter)
        return;
    const auto update = [adapter = m_mediaAdapter, sdp = m_sdp.getSdp(), cseq = m_info.play.cseq](bool complete) {
        COnvifFilePlaybackMediaAdapterParameter parameter(sdp, static_cast<int>(cseq), complete,
                                                          sessionConfig()->timeZone);
        adapter->setParameter(&parameter);
    };
    update(false);
    const std::lock_guard lock(m_mediaSessionMutex);
    m_markEndOfReplay = [update] { update(true); };
}

/// On the source's thread, because the frame that must carry the mark follows at once.
void CSvrSessionBase::markEndOfReplay()
{
    const std::lock_guard lock(m_mediaSessionMutex);
    if (m_markEndOfReplay)
        m_markEndOfReplay();
}

} // namespace Zarvo::StreamApp
