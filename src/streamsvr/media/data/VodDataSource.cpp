/*
 * Plays one recording for one session, with a single channel between the stream source and the
 * consumer. `initVod` opens the stream, whose first SDP event supplies the file's time range;
 * `setPacketAttr` makes the channel, the play calls choose range, speed and position, and `start`
 * sets it going. `m_state` tells whether `start` must begin, resume or repeat, and `Stopped` is
 * final. Stream, channel and ranges live in `m_parts`; methods work on a copy taken under the
 * mutex and call the stream source with no lock held.
 */
#include "streamsvr/media/data/VodDataSource.h"

#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

namespace Zarvo::StreamSvr {
namespace {

using Infra::CTime;

constexpr int64_t kSecondUs = 1'000'000;

/// For these recordings an adapter in the transport makes the RTP.
constexpr std::string_view kAdaptedPlaybackMark = "cam/playback?token=";

std::optional<CTime> toTime(const ClockTime& clock)
{
    if (clock.year == 0)
        return std::nullopt;
    return CTime(clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second);
}

ClockTime toClock(const CTime& time)
{
    return {time.year, time.month, time.day, time.hour, time.minute, time.second};
}

std::string toText(const CTime& time)
{
    return time.format("yyyy-MM-dd HH:mm:ss");
}

/// The part of `file` to play. The bound from which playing sets out defaults to the current position, if any.
template <class Span, class Position>
Span chooseSpan(const Span& file, const std::optional<Position>& begin, const std::optional<Position>& end,
                const std::optional<Position>& current, float speed)
{
    // For a file of 0 to 100 at position 40 with no bounds given, forward gives 40 to 100 and
    // backward 0 to 40. A begin before the file or an end after it is cut to the file. A begin of
    // 120 is kept, giving 120 to 100, which `liesWithin` then refuses.
    const bool forward = speed >= 0;
    return {begin     ? std::max(*begin, file.begin)
            : forward ? current.value_or(file.begin)
                      : file.begin,
            end       ? std::min(*end, file.end)
            : forward ? file.end
                      : current.value_or(file.end)};
}

template <class Span>
bool liesWithin(const Span& play, const Span& file)
{
    // The middle comparison also rejects a range that ends before it begins. An empty range, with
    // both bounds equal, passes.
    if (file.begin <= play.begin && play.begin <= play.end && play.end <= file.end)
        return true;
    STREAMSVR_LOG_STATIC(Error, "out of file range\n");
    return false;
}

/// Nothing when the source stands there already, or is not to move.
template <class Span, class Position>
std::optional<Position> seekTarget(const Span& play, const Position& current, float speed)
{
    // Backward playing sets out from the end of the range, so that is where the source has to
    // stand.
    const Position& target = speed < 0 ? play.end : play.begin;
    if (speed == 0 || target == current)
        return std::nullopt;
    return target;
}

/// Where the recording knows its length finer than in seconds: its last frame may end nearly one after the second of
/// its times.
std::optional<int64_t> fineLengthUs(IVodStreamSource* stream)
{
    int64_t lengthUs = 0;
    return stream && stream->getDuration(lengthUs) == 0 ? std::optional(lengthUs) : std::nullopt;
}

} // namespace

CVodDataSource::CVodDataSource(const std::string& url) : CDataSource(url)
{
    STREAMSVR_LOG(Info, "create vod data Source ,url =%s\n", logName());
}

CVodDataSource::~CVodDataSource()
{
    // Does nothing more if `destroy` was called before, as that empties the parts.
    CVodDataSource::destroy();
    STREAMSVR_LOG(Debug, "destroy vod data Source \n");
}

CVodDataSource::Parts CVodDataSource::parts() const
{
    // The copy holds references to stream and channel, so both survive a concurrent `destroy`
    // while a caller uses them. It does not show what is stored afterwards.
    const std::lock_guard lock(m_mutex);
    return m_parts;
}

template <class Field>
void CVodDataSource::store(Field Parts::*field, const Field& value)
{
    // Writes one field in place. Writing back a whole copy from `parts` could undo what another
    // thread has stored in the other fields since.
    const std::lock_guard lock(m_mutex);
    m_parts.*field = value;
}

int CVodDataSource::initVod(const VodSourceCreateProc& createProc)
{
    if (!createProc) {
        STREAMSVR_LOG(Error, "stream create proc empty.\n");
        return -1;
    }
    const auto stream = createProc(id());
    if (!stream) {
        STREAMSVR_LOG(Error, "create stream failed, stream id:%s\n", logName());
        return -1;
    }
    // Has to be stored before `init`, because `onEvent` may run during it and reads the file's
    // time range from this stream.
    store(&Parts::stream, stream);
    if (stream->init({&CVodDataSource::onEvent, this}) < 0) {
        STREAMSVR_LOG(Error, "init stream failed. stream id:%s\n", logName());
        return -1;
    }
    return 0;
}

int CVodDataSource::setPacketAttr(const PacketAttr& attr)
{
    Parts now = parts();
    if (!now.stream) {
        STREAMSVR_LOG(Error, "have't init stream source yet\n");
        return -1;
    }
    const SessionPacketType srcPacketType = now.stream->getPacketType();
    STREAMSVR_LOG(Info, "CVodDataSource::setPacketAttr, src type=%d, dst type=%d\n", static_cast<int>(srcPacketType),
                  static_cast<int>(attr.dstPacketType));
    // Called once for each track, but only the first call decides the form; later ones add their
    // track to the same channel.
    if (!now.channel) {
        // The marked recordings get a channel that converts nothing, as their RTP is made later
        // on. The interleaved form is the exception and goes through `createChannel` as usual.
        const bool adapted = id().find(kAdaptedPlaybackMark) != std::string::npos &&
                             attr.dstPacketType != SessionPacketType::ZvavInterleaved;
        now.channel = adapted ? CTransformatChannel::create(nullptr) : createChannel(*now.stream, attr);
        if (!now.channel)
            return -1;
        store(&Parts::channel, now.channel);
    }
    now.channel->setTrack(attr.mediaIndex, attr.interleavedChannel);
    return 0;
}

int CVodDataSource::start(SessionPacketType dstPacketType, const DataProc& proc,
                          NetFramework::CMediaStreamSender* sender)
{
    const Parts now = parts();
    if (!now.stream || !now.channel) {
        STREAMSVR_LOG(Error, "invlid param\n");
        return -1;
    }
    // Kept for two reasons: it selects how to set the stream going, and it is what the state
    // returns to on failure.
    const State before = m_state;
    if (before == State::Playing) {
        STREAMSVR_LOG(Error, "vod stream has already been started\n");
        return -1;
    }
    // The state changes first, since a short file may end before the stream source has even answered.
    if (!enter(State::Playing)) {
        STREAMSVR_LOG(Error, "vod stream has already been stopped\n");
        return -1;
    }
    // `Paused` resumes, `Ended` plays again and `NotStarted` goes through `startStream`. The last
    // condition returns 0 at once when a resume or repeat has succeeded; a failure in any of the
    // three falls through to the reset.
    if (before == State::Paused && now.stream->resume() < 0)
        STREAMSVR_LOG(Error, "vod stream resume failed!\n");
    else if (before == State::Ended && !now.stream->playRepeat())
        STREAMSVR_LOG(Error, "vod stream Play repeat failed!\n");
    else if (before != State::NotStarted || startStream(now, dstPacketType, proc, sender))
        return 0;
    // `enter` refuses once the state is `Stopped`, so a `stop` that came meanwhile is not undone.
    enter(before);
    return -1;
}

int CVodDataSource::stop(SessionPacketType dstPacketType, const DataProc& proc,
                         NetFramework::CMediaStreamSender* sender)
{
    // Set before the stream is stopped, so that an end-of-file event arriving during the call can
    // no longer change the state.
    m_state = State::Stopped;
    const Parts now = parts();
    if (now.stream)
        now.stream->stop();
    if (now.channel && now.channel->detach(proc, sender) < 0) {
        STREAMSVR_LOG(Error, "transformat channel detach failed!m_transformat_channel(%p), dstPacketType:%d\n",
                      static_cast<void*>(now.channel.get()), static_cast<int>(dstPacketType));
    }
    return 0;
}

int CVodDataSource::getTrackInfo(TrackInfo& out, int mediaIndex, SessionPacketType /*packetType*/)
{
    const Parts now = parts();
    if (!now.channel) {
        STREAMSVR_LOG(Error, "get srcInfo failed, m_transformat_channel is NULL.\n");
        return -1;
    }
    // A channel that has no track numbers is no failure here: the stream's SSRC is still filled in
    // and the answer is 0.
    if (now.channel->getTrackInfo(out, mediaIndex) < 0)
        STREAMSVR_LOG(Warn, "get track info failed, may not rtpraw packet type\n");
    applySsrc(*now.stream, mediaIndex, out);
    return 0;
}

int CVodDataSource::getSrcInfo(int mediaIndex)
{
    const auto channel = parts().channel;
    if (!channel) {
        STREAMSVR_LOG(Error, "get srcInfo failed, m_transformat_channel is NULL.\n");
        return -1;
    }
    if (channel->resyncTrack(mediaIndex) < 0)
        STREAMSVR_LOG(Info, "get track info failed, may not rtpraw packet type\n");
    return 0;
}

int CVodDataSource::enableMedia(int mediaIndex)
{
    const auto stream = parts().stream;
    return stream ? stream->enableMedia(mediaIndex) : -1;
}

int CVodDataSource::disableMedia(int mediaIndex)
{
    const auto stream = parts().stream;
    return stream ? stream->disableMedia(mediaIndex) : -1;
}

int CVodDataSource::play(int64_t startUs, int64_t endUs, PlayOptions options)
{
    const Parts now = parts();
    const Span<CTime>& file = now.fileTimes;
    // Counts in whole seconds and drops the rest: 2'500'000 becomes 2 seconds after the file's
    // begin. A negative value means no bound.
    const auto at = [&](int64_t us) { return us < 0 ? std::nullopt : std::optional(file.begin + us / kSecondUs); };
    // If the file's times span 10 seconds but its length is 11'000'000, a start at 11'000'000 lies
    // one second past the end and is moved back to it below. A start at 12'000'000 exceeds the
    // length too, stays where it is and is refused as out of range.
    std::optional<CTime> begin = at(startUs);
    // The range stated runs to the end of the last frame, past the second of its time: a start up to there is in
    // the last second, which plays to the end.
    if (const auto lengthUs = fineLengthUs(now.stream.get());
        begin && *begin > file.end && lengthUs && startUs <= *lengthUs)
        begin = file.end;
    return playByTime(begin, at(endUs), options);
}

int CVodDataSource::playByClock(const ClockTime& start, const ClockTime& end, PlayOptions options)
{
    return playByTime(toTime(start), toTime(end), options);
}

int CVodDataSource::playByByte(int64_t start, int64_t end, PlayOptions options)
{
    STREAMSVR_LOG(Info, "startByte(file offset):%" PRId64 " bytes, endByte:%" PRId64 ", speed:%f, IFrameOnly:%s\n",
                  start, end, static_cast<double>(options.speed), options.iFramesOnly ? "TRUE" : "FALSE");
    const auto stream = parts().stream;
    std::optional<int64_t> current;
    // `emplace` makes the value that `getCurPos` fills in. Before the first start there is no
    // position to ask for, so `current` stays empty and `chooseSpan` falls back on the file's
    // bounds.
    if (!stream || (m_state != State::NotStarted && stream->getCurPos(current.emplace()) < 0)) {
        STREAMSVR_LOG(Error, "vod stream get curTime failed!\n");
        return -1;
    }
    // Begins with the default bounds of a fresh `Parts`, which stand wherever `getByteRange` fills
    // in nothing.
    Span<int64_t> file = Parts().playBytes;
    stream->getByteRange(file.begin, file.end);
    const auto given = [](int64_t offset) { return offset > 0 ? std::optional(offset) : std::nullopt; };
    const auto span = chooseSpan(file, given(start), given(end), current, options.speed);
    // Comes before the range check, so the new speed is already in force when `kInvalidRange` is
    // returned.
    if (!applyOptions(*stream, options))
        return -1;
    STREAMSVR_LOG(Info,
                  "\nm_play_info.beginPos %" PRId64 "\nm_file_info.fileBeginPos %" PRId64
                  "\nm_play_info.endPos %" PRId64 "\nm_file_info.fileEndPos %" PRId64 "\n",
                  span.begin, file.begin, span.end, file.end);
    if (!liesWithin(span, file))
        return kInvalidRange;
    store(&Parts::playBytes, span);
    if (stream->limitByByte(span.begin, span.end) < 0)
        STREAMSVR_LOG(Error, "limit Fail\n");
    STREAMSVR_LOG(Info, "cur_pos %" PRId64 "\n", current.value_or(0));
    // No position counts as offset 0. Before the first start, a forward range from 0 therefore
    // needs no seek, while one from 500 does.
    const auto target = seekTarget(span, current.value_or(0), options.speed);
    if (target && stream->seekByByte(*target) < 0) {
        STREAMSVR_LOG(Error, "seekByByte failed!\n");
        return -1;
    }
    return 0;
}

int CVodDataSource::pause()
{
    const auto stream = parts().stream;
    if (!stream) {
        STREAMSVR_LOG(Error, "invalid process for user!\n");
        return -1;
    }
    if (stream->pause() < 0) {
        STREAMSVR_LOG(Error, "vod stream pause failed\n");
        return -1;
    }
    // What has never run cannot be resumed.
    if (m_state != State::NotStarted)
        enter(State::Paused);
    return 0;
}

int CVodDataSource::getCurTime(int64_t& startUs, int64_t& endUs, bool playStart)
{
    const Parts now = parts();
    // The begin of the chosen range is the answer for `playStart` and also before the first start,
    // when the stream has no position yet; otherwise the stream overwrites it.
    CTime position = now.playTimes.begin;
    if (!playStart && m_state != State::NotStarted && (!now.stream || now.stream->getCurTime(position) < 0)) {
        STREAMSVR_LOG(Error, "vod stream get curTime failed!\n");
        return -1;
    }
    // Times differ in seconds: with a file that begins at 12:00:00, a position of 12:00:05 gives
    // 5'000'000.
    startUs = (position - now.fileTimes.begin) * kSecondUs;
    // When the range reaches the file's end, the finer length may raise this: an end at 10 seconds
    // and a length of 10'400'000 give 10'400'000. The larger value wins, so a shorter length never
    // cuts the range.
    endUs = (now.playTimes.end - now.fileTimes.begin) * kSecondUs;
    // Up to the file's end, the recording may know its length finer than in seconds.
    if (const auto lengthUs = fineLengthUs(now.stream.get()); lengthUs && now.playTimes.end == now.fileTimes.end)
        endUs = std::max(endUs, *lengthUs);
    return 0;
}

int CVodDataSource::getRange(ClockTime& start, ClockTime& end)
{
    const auto span = parts().playTimes;
    start = toClock(span.begin);
    end = toClock(span.end);
    return 0;
}

int CVodDataSource::getByteRange(int64_t& start, int64_t& end)
{
    const auto span = parts().playBytes;
    start = span.begin;
    end = span.end;
    STREAMSVR_LOG(Info, "startpos:%" PRId64 ", endpos:%" PRId64 "\n", start, end);
    return 0;
}

int CVodDataSource::destroy()
{
    std::unique_lock lock(m_mutex);
    // Leaves empty parts behind, so a second call finds no stream to end. The lock is released
    // before the stream is destroyed, because `onEvent` and `onFrame` take the same mutex.
    const Parts last = std::exchange(m_parts, {});
    lock.unlock();
    if (last.stream)
        last.stream->destroy();
    return 0;
}

void CVodDataSource::onEvent(int event, StreamEventInfo* info)
{
    if (event == streamEventInitSdpChange) {
        STREAMSVR_LOG(Error, "VOD data source sdp change, need close session.\n");
    } else if (event == streamEventFilePlayComplete) {
        STREAMSVR_LOG(Info, "VOD data source streamEventFilePlayComplete.\n");
        // Makes the next `start` use `playRepeat`. After a `stop` this changes nothing.
        enter(State::Ended);
    } else if (const auto stream = parts().stream; stream && event == streamEventInitSdpSuccess) {
        // The file's range is stored before the event goes on, so a procedure that calls `play`
        // from inside the event already finds it.
        Span<CTime> file;
        stream->getTimeRange(file.begin, file.end);
        store(&Parts::fileTimes, file);
        // A reply may be asked for before any range has been played.
        if (m_state == State::NotStarted)
            store(&Parts::playTimes, file);
    }
    if (announcesSdp(event) && info) {
        const std::lock_guard lock(m_mutex);
        m_description = *info;
    }
    forwardEvent(event, info);
}

void CVodDataSource::onFrame(int mediaIndex, const CMediaFrame& frame)
{
    // With `m_iFramesOnly` set, other frames are dropped here too, whatever the stream source
    // still delivers. Without a channel the frame is dropped silently.
    if (!frame.valid())
        STREAMSVR_LOG(Error, "vod stream invalid frame!\n");
    else if (const auto channel = parts().channel; channel && (!m_iFramesOnly || frame.frame_type() == FrameKind::kKey))
        channel->putFrame(mediaIndex, frame);
}

bool CVodDataSource::enter(State state)
{
    // A failed exchange loads the current state into `before`, so each round checks again for
    // `Stopped`. A plain store could overwrite a `stop` made by another thread.
    for (State before = m_state; before != State::Stopped;) {
        if (m_state.compare_exchange_weak(before, state))
            return true;
    }
    return false;
}

bool CVodDataSource::startStream(const Parts& now, SessionPacketType dstPacketType, const DataProc& proc,
                                 NetFramework::CMediaStreamSender* sender)
{
    std::unique_lock lock(m_mutex);
    const StreamEventInfo description = m_description;
    // The description has been copied, so the channel and the stream source are called without the
    // lock, which their callbacks into this class need.
    lock.unlock();
    if (now.channel->setParameter(description) < 0) {
        STREAMSVR_LOG(Error, "transformat channel , type:%d  set param failed!\n", static_cast<int>(dstPacketType));
        return false;
    }
    // The first frame is the key frame, so the consumer has to be there before it.
    if (now.channel->attach(proc, sender) < 0) {
        STREAMSVR_LOG(Error, "attach data proc failed, dstPacketType:%d.\n", static_cast<int>(dstPacketType));
        return false;
    }
    if (now.stream->start({&CVodDataSource::onFrame, this}) < 0) {
        STREAMSVR_LOG(Error, "vod start streamsource failed.\n");
        // Takes the consumer off again, as `start` goes back to `NotStarted` and a new attempt
        // attaches it afresh.
        now.channel->detach(proc, sender);
        return false;
    }
    return true;
}

int CVodDataSource::playByTime(std::optional<CTime> begin, std::optional<CTime> end, PlayOptions options)
{
    // A running recording is paused before it is moved, which leaves it in `Paused`, so the next
    // `start` resumes it from the new position. If the pause fails, nothing is moved.
    const int result = m_state != State::Playing || pause() == 0 ? positionByTime(begin, end, options) : -1;
    if (result < 0)
        STREAMSVR_LOG(Error, "process play failed!\n");
    return result;
}

int CVodDataSource::positionByTime(std::optional<CTime> begin, std::optional<CTime> end, PlayOptions options)
{
    const Parts now = parts();
    std::optional<CTime> current;
    if (!now.stream || (m_state != State::NotStarted && now.stream->getCurTime(current.emplace()) < 0)) {
        STREAMSVR_LOG(Error, "vod stream get curTime failed!\n");
        return -1;
    }
    const Span<CTime>& file = now.fileTimes;
    const auto span = chooseSpan(file, begin, end, current, options.speed);
    if (!applyOptions(*now.stream, options))
        return -1;
    STREAMSVR_LOG(Info,
                  "\nm_play_info.playBeginTime %s\nm_file_info.fileBeginTime %s\nm_play_info.playEndTime %s\n"
                  "m_file_info.fileEndTime %s\n",
                  toText(span.begin).c_str(), toText(file.begin).c_str(), toText(span.end).c_str(),
                  toText(file.end).c_str());
    STREAMSVR_LOG(Info, "curtime : %s, start_time: %s \n", toText(current.value_or(CTime())).c_str(),
                  toText(span.begin).c_str());
    if (!liesWithin(span, file))
        return kInvalidRange;
    // Stored as soon as the range is accepted, since `getCurTime` and `getRange` answer from it.
    store(&Parts::playTimes, span);
    if (now.stream->limitByTime(span.begin, span.end) < 0)
        STREAMSVR_LOG(Error, "limit Fail\n");
    // One that has ended stands behind its last second, not at the start of it.
    const CTime position = m_state == State::Ended ? CTime() : current.value_or(CTime());
    // An ended recording is compared by a default time and not by its position. If it ended at
    // 12:00:10 and is to play from 12:00:10 again, the two would match and the seek would be left
    // out.
    const auto target = seekTarget(span, position, options.speed);
    if (target && now.stream->seekByTime(*target) < 0) {
        STREAMSVR_LOG(Error, "seekByTime failed!\n");
        return -1;
    }
    return 0;
}

bool CVodDataSource::applyOptions(IVodStreamSource& stream, PlayOptions options)
{
    stream.setOption(VodOption::IFramesOnly, options.iFramesOnly);
    if (stream.setSpeed(options.speed) < 0) {
        STREAMSVR_LOG(Error, "vod stream setSpeed failed!\n");
        return false;
    }
    // Changed only once the stream source has accepted the speed, so a refused request leaves the
    // filter in `onFrame` as it was.
    m_iFramesOnly = options.iFramesOnly;
    return true;
}

} // namespace Zarvo::StreamSvr
