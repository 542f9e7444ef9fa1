// Playing and pausing a session, and the ranges of its replies.
#include "platform/Random.h"
#include "streamsvr/media/MediaSessionImpl.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamSvr {
namespace {

// Answers the session's PLAY and pause requests and starts its stream. `playMedia` readies the
// tracks, positions a recording, fills in the reply's range and enables the tracks asked for;
// `startStreaming` then attaches the session to its source, at once or with the first frames held
// back. `getStartInfo` corrects the reply from those held frames. Each call works on one copy of
// the setup, while the pause, hold and enable state is shared with the frame and report code under
// `m_mutex`, which is released before the source is called.
constexpr int64_t kSecondUs = 1'000'000;
constexpr int64_t kNotGiven = -1;

/// The seconds come from a peer, and may be any number at all.
int64_t toMicroseconds(double seconds)
{
    constexpr double kBeyondAnyRecording = 1e9;
    // The cap comes before the conversion, as a double too large for `int64_t` may not be cast:
    // infinity becomes 1e9 s, or 1e15 microseconds. A NaN fails the comparison and so counts as
    // not given, like a negative number; 2.5 gives 2,500,000.
    return seconds >= 0 ? static_cast<int64_t>(std::min(seconds, kBeyondAnyRecording) * kSecondUs) : kNotGiven;
}

double toSeconds(int64_t microseconds)
{
    return static_cast<double>(microseconds) / kSecondUs;
}

int position(CDataSource& recording, const MediaPlayInfo& play)
{
    const MediaRange& range = play.range;
    const PlayOptions options{static_cast<float>(play.speed), play.iFramesOnly};
    switch (range.type) {
    case RangeType::Npt:
        // An end of 0 means open, but `toMicroseconds` would turn it into a real position 0, so it
        // is sorted out here.
        return recording.play(toMicroseconds(range.nptStart),
                              range.nptEnd > 0 ? toMicroseconds(range.nptEnd) : kNotGiven, options);
    case RangeType::Clock:
        return recording.playByClock(range.clockStart, range.clockEnd, options);
    case RangeType::Byte:
        return recording.playByByte(range.byteStart, range.byteEnd, options);
    default:
        return recording.play(kNotGiven, kNotGiven, options);
    }
}

// A request without a range is answered in NPT, so the type returned may differ from `asked`.
// `getCurTime` is told whether NPT was asked for.
MediaRange rangeOf(CDataSource& recording, RangeType asked)
{
    MediaRange range{.type = asked};
    if (asked == RangeType::Clock) {
        recording.getRange(range.clockStart, range.clockEnd);
    } else if (asked == RangeType::Byte) {
        recording.getByteRange(range.byteStart, range.byteEnd);
    } else {
        int64_t startUs = 0;
        int64_t endUs = 0;
        recording.getCurTime(startUs, endUs, asked == RangeType::Npt);
        range = {.type = RangeType::Npt, .nptStart = toSeconds(startUs), .nptEnd = toSeconds(endUs)};
    }
    return range;
}

bool isAskedFor(const MediaPlayInfo& play, int index)
{
    return play.mediaIndex == kAllMedia || play.mediaIndex == index;
}

} // namespace

int CMediaSessionImpl::playMedia(const MediaPlayInfo& play, MediaPlayResponse& response)
{
    const Setup now = setup();
    STREAMSVR_LOG(Info, "playMedia command. %d, need_rtcp:%d \n", static_cast<int>(now.packetType), now.needRtcp);
    if (!checkPlayIndex(play.mediaIndex))
        return -1;
    // The timer may fire before the tracks are ready: `buildReport` yields no valid frame for a
    // track that has no parser yet.
    if (now.needRtcp)
        startRtcpTimer();
    if (!prepareTracks(now, response))
        return -1;
    // A session that only receives is done here. Its reply keeps the track entries that
    // `prepareTracks` made, and its range is left as the caller passed it.
    if (!sends(now.direction)) {
        STREAMSVR_LOG(Warn, "playMedia with no dataOut attribute. \n");
        return 0;
    }
    // A live source has no position to set and counts as 0. A missing source gives -1, so past the
    // next check `now.source` can be dereferenced.
    const int positioned = !now.source ? -1 : now.sourceType == DataSourceType::Vod ? position(*now.source, play) : 0;
    if (positioned < 0) {
        STREAMSVR_LOG(Error, "CMediaSession::playMedia failed.\n");
        return positioned;
    }
    // Set only once the positioning has worked, since `sendReports` extrapolates the media time
    // with it: at speed 2, 100 ms of clock time are 200 ms of media.
    if (now.sourceType == DataSourceType::Vod) {
        const std::lock_guard lock(m_mutex);
        m_speed = play.speed;
    }
    // Must come before the loop: it sets every track's index to `kNoMedia`, and the loop gives it
    // back to the tracks that are played. The numbers noted by `prepareTracks` stay.
    fillRange(now, play, response);
    for (int index = 0; index < kMaxMediaCount; ++index) {
        if (!isAskedFor(play, index) || !now.tracks[index].configured)
            continue;
        if (!enableTrack(*now.source, index))
            return -1;
        response.tracks[index].mediaIndex = index;
    }
    return 0;
}

// Builds the reply to a PLAY without positioning the source or enabling a track. As in
// `playMedia`, the range goes first, because `readTrack` then restores the index of each track
// asked for.
int CMediaSessionImpl::getPlayResponseInfo(const MediaPlayInfo& play, MediaPlayResponse& response)
{
    const Setup now = setup();
    STREAMSVR_LOG(Info, "media getPlayResponseInfo. %d, need_rtcp:%d \n", static_cast<int>(now.packetType),
                  now.needRtcp);
    if (!checkPlayIndex(play.mediaIndex))
        return -1;
    if (!sends(now.direction)) {
        STREAMSVR_LOG(Warn, "playMedia with no dataOut attribute. \n");
        return 0;
    }
    fillRange(now, play, response);
    for (int index = 0; index < kMaxMediaCount; ++index) {
        if (isAskedFor(play, index) && now.tracks[index].configured && !readTrack(now, index, response.tracks[index]))
            return -1;
    }
    return 0;
}

int CMediaSessionImpl::startStreaming(const DataProc& frameOut, const StartNotice& begun)
{
    STREAMSVR_LOG(Info, "startStreaming \n");
    // Holds off a `stopMedia` from outside until there is something to stop.
    const CallGate::Pass pass(m_gate);
    bool held = false;
    {
        const std::lock_guard lock(m_mutex);
        m_frameOut = frameOut;
        m_streaming = m_streaming || m_setup.source != nullptr;
        // After a BYE `sendReports` drops the periodic reports; a new start lets them through
        // again.
        m_saidBye = false;
        held = begun && pass && holdable();
        // All of this is in place before the source starts, so that its very first frame already
        // finds the hold. `holdFrame` later hands out the notice once the playing tracks have
        // begun, and `releaseFrames` sends what was kept.
        if (held) {
            m_soundAwaitsPictures = true;
            m_hold = Hold::Waiting;
            m_begun = begun;
            m_heldFrames.clear();
            m_firstPackets.fill(std::nullopt);
        }
    }
    // Without a hold the notice goes out now, ahead of the reports and the first packet, and
    // outside the mutex.
    if (begun && !held)
        begun();
    const Setup now = setup();
    if (!pass || !now.source)
        return 0;
    // A held start sends its reports when it is let go, since nothing may come ahead of the answer to its PLAY.
    if (!held)
        sendReports(false);
    const int result = now.source->start(now.packetType, m_sendProc, now.sender);
    // A callback does not wait, so it may have stopped the session before the start had attached it.
    if (setup().source != now.source)
        now.source->stop(now.packetType, m_sendProc, now.sender);
    return result;
}

bool CMediaSessionImpl::holdsStart() const
{
    const std::lock_guard lock(m_mutex);
    return holdable();
}

/// Only a live stream's viewer that is sent frame by frame may begin at another packet than the stream's next. Needs
/// the mutex.
bool CMediaSessionImpl::holdable() const
{
    const auto sent = [](const Track& track) { return track.configured && sends(track.direction); };
    return m_setup.sourceType == DataSourceType::Live && isRtp(m_setup.packetType) && !m_setup.sender &&
           std::ranges::any_of(m_setup.tracks, sent);
}

// Expects a response already filled by `playMedia` or `getPlayResponseInfo`, whose unplayed tracks
// it skips. Only sequence and RTP time are replaced.
int CMediaSessionImpl::getStartInfo(MediaPlayResponse& response)
{
    const Setup now = setup();
    for (int index = 0; index < kMaxMediaCount; ++index) {
        TrackInfo& entry = response.tracks[index];
        if (entry.mediaIndex == kNoMedia || !now.tracks[index].configured)
            continue;
        std::unique_lock lock(m_mutex);
        const std::optional<FirstPacket> first = m_firstPackets[index];
        lock.unlock();
        TrackInfo next;
        // The source may have moved on while frames were held: if the first one kept has sequence
        // 100 and the source now stands at 120, the viewer still receives 100 first. With no
        // packet noted, the source's numbers serve, and if these can't be read the entry stays as
        // it was.
        if (first) {
            entry.sequence = first->sequence;
            entry.rtpTimestamp = first->timestamp;
        } else if (readTrack(now, index, next)) {
            entry.sequence = next.sequence;
            entry.rtpTimestamp = next.rtpTimestamp;
        }
    }
    return 0;
}

int CMediaSessionImpl::pauseMedia()
{
    STREAMSVR_LOG(Info, "media session receive pauseMedia command \n");
    const Setup now = setup();
    if (!sends(now.direction))
        return 0;
    if (now.sourceType == DataSourceType::Live) {
        // The source goes on for the others; this viewer waits for its next PLAY, and begins it with a key frame.
        std::unique_lock lock(m_mutex);
        const bool started = m_streaming;
        // `admitFrame` refuses pictures until this is true again, and clearing the hold makes a
        // running `releaseFrames` stop after the frame in hand.
        m_keyFrameSeen = false;
        m_hold = Hold::None;
        m_heldFrames.clear();
        lock.unlock();
        if (now.source && started)
            now.source->hold(now.packetType, m_sendProc, now.sender);
        return 0;
    }
    if (!now.source || now.source->pause() < 0) {
        STREAMSVR_LOG(Error, "data src pause failed.\n");
        return -1;
    }
    const std::lock_guard lock(m_mutex);
    // Set only when the source did pause. Sender reports then keep the media time still until the
    // next `prepareTracks` clears it.
    m_paused = true;
    return 0;
}

bool CMediaSessionImpl::checkPlayIndex(int mediaIndex) const
{
    if (mediaIndex == kAllMedia || isMediaIndex(mediaIndex))
        return true;
    STREAMSVR_LOG(Error, "play info invalid.\n");
    return false;
}

/// Notes each track's numbers in the response and gives it its RTCP parser.
bool CMediaSessionImpl::prepareTracks(const Setup& now, MediaPlayResponse& response)
{
    std::unique_lock lock(m_mutex);
    const bool resuming = std::exchange(m_paused, false);
    lock.unlock();

    const bool sending = sends(now.direction);
    for (int index = 0; index < kMaxMediaCount; ++index) {
        TrackInfo& entry = response.tracks[index] = {};
        if (!now.tracks[index].configured)
            continue;
        entry.mediaIndex = index;
        if (sending && !readTrack(now, index, entry))
            return false;
        // The source exists here, as `readTrack` has just succeeded with it.
        if (sending && resuming)
            now.source->getSrcInfo(index);

        const std::lock_guard parserLock(m_mutex);
        // A parser is made once and kept through later PLAYs. A sending track reports under the
        // source's SSRC, read just above; a receiving one has none of its own and draws a random
        // number.
        if (now.needRtcp && !m_rtcpParsers[index])
            m_rtcpParsers[index].emplace(sending ? entry.ssrc : Platform::random32());
    }
    return true;
}

bool CMediaSessionImpl::readTrack(const Setup& now, int index, TrackInfo& out) const
{
    if (!now.source || now.source->getTrackInfo(out, index, now.packetType) < 0) {
        STREAMSVR_LOG(Error, "get track info failed, index=%d.\n", index);
        return false;
    }
    out.mediaIndex = index;
    return true;
}

/// A shared source counts its enables, so each is made once and undone once.
bool CMediaSessionImpl::enableTrack(CDataSource& source, int index)
{
    std::unique_lock lock(m_mutex);
    if (m_enabled[index])
        return true;
    lock.unlock();
    if (source.enableMedia(index) < 0) {
        STREAMSVR_LOG(Error, "media session enable media index:%d failed!\n", index);
        return false;
    }
    STREAMSVR_LOG(Info, "media session enable media index %d \n", index);
    lock.lock();
    // The mutex was free during `enableMedia`, so a stop may have cleared the track and found
    // nothing to undo. The enable is then taken back here, and the call still counts as a success.
    const bool stoppedMeanwhile = !m_setup.tracks[index].configured;
    m_enabled[index] = !stoppedMeanwhile;
    lock.unlock();
    if (stoppedMeanwhile)
        source.disableMedia(index);
    return true;
}

/// Also marks every track as not played.
void CMediaSessionImpl::fillRange(const Setup& now, const MediaPlayInfo& play, MediaPlayResponse& response) const
{
    response.mediaIndex = play.mediaIndex;
    for (TrackInfo& entry : response.tracks)
        entry.mediaIndex = kNoMedia;

    const RangeType type = play.range.type;
    response.range = {.type = type};
    // Only a recording can tell its real range. A live stream answers NPT with 0 to -1, an open
    // end, and repeats the clock start asked for; a byte range is logged and keeps its zeros.
    if (now.sourceType == DataSourceType::Vod && now.source)
        response.range = rangeOf(*now.source, type);
    else if (type == RangeType::Npt)
        response.range.nptEnd = -1;
    else if (type == RangeType::Clock)
        response.range.clockStart = play.range.clockStart;
    else if (type == RangeType::Byte)
        STREAMSVR_LOG(Error, "invalid request parameter(BYTE range only for VOD).\n");
}

} // namespace Zarvo::StreamSvr
