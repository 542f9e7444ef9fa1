/*
 * Decides what the playing thread does next, and when, for one open stream or file. The public
 * methods lock one mutex, and the private ones expect it held. The thread loops in next, which
 * times the upcoming frame by an anchor between frame time and the clock, and returns a job or
 * sleeps until something changes; soundDecoded and pictureShown then report back. Jumps in the
 * frames go through breakFlow, whose new epoch makes the results of older jobs void, while a stop
 * also changes the run and so ends the thread's loop.
 */
#include "zvplay/Scheduler.h"

#include <utility>

namespace Zarvo::Play {

using Kind = Scheduler::Job::Kind;

namespace {

/// How often the playing thread gets to look after the window.
constexpr Milliseconds kIdleInterval{50};

/// Being later than this is not made up for by playing faster.
constexpr Milliseconds kMostLateness{500};

/// Sound between pictures keeps their pace. Only when there is more of it than this does it set its own.
constexpr Milliseconds kSoundBetweenPictures{500};

/// The time that the last frame is given to be seen and heard.
constexpr Milliseconds kLastFrameTime{120};

} // namespace

Scheduler::Input Scheduler::input() const
{
    const std::lock_guard lock(m_mutex);
    if (m_stream)
        return Input::Stream;
    return m_file ? Input::File : Input::None;
}

bool Scheduler::openStream(size_t capacity)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream || m_file)
        return false;
    m_stream.emplace();
    m_capacity = capacity;
    return true;
}

bool Scheduler::openFile(std::unique_ptr<FileSource> file)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream || m_file)
        return false;
    m_file = std::move(file);
    return true;
}

bool Scheduler::close(Input input)
{
    const std::lock_guard lock(m_mutex);
    if (input == Input::Stream ? !m_stream : !m_file)
        return false;
    m_stream.reset();
    m_file.reset();
    breakFlow();
    return true;
}

bool Scheduler::setLive(bool live)
{
    const std::lock_guard lock(m_mutex);
    m_live = live;
    return !m_file;
}

void Scheduler::setLiveDelay(Milliseconds delay, Milliseconds longest)
{
    const std::lock_guard lock(m_mutex);
    // Keeps the lower limit from passing the upper one. From 120 and 240, a delay of 100 gives 100
    // and 100, and a delay of 500 gives 120 and 500.
    m_lowBacklog = std::min(m_lowBacklog, delay);
    m_highBacklog = delay;
    m_longestDelay = longest;
}

void Scheduler::setBacklogLimits(Milliseconds low, Milliseconds high)
{
    const std::lock_guard lock(m_mutex);
    m_lowBacklog = low;
    m_highBacklog = high;
}

void Scheduler::setKey(ByteView key)
{
    const std::lock_guard lock(m_mutex);
    m_key = copyOf(key);
}

bool Scheduler::push(ByteView data)
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream)
        return false;
    m_stream->input(data);
    // A stream of sound alone has no backlog to measure.
    const Milliseconds backlog = m_stream->backlog();
    // Only a live stream drops frames, and only when it holds too many bytes and is also too late.
    // While paused, a backlog of 0 counts as late, or the sound would pile up without end.
    const bool tooLate = backlog > m_longestDelay || (m_paused && backlog.count() == 0);
    if (m_live && m_stream->bytes() > m_capacity && tooLate) {
        m_stream->skipToNewest();
        breakFlow();
    }
    // Set after breakFlow, which clears all progress. New data also takes back an earlier end of
    // input, so the decoder can be drained again later.
    m_progress.owesDrainedReport = !m_live;
    m_progress.inputEnded = m_progress.decoderDrained = false;
    m_changed.notify_all();
    return true;
}

bool Scheduler::endInput()
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream || m_live)
        return false;
    m_stream->end();
    m_progress.inputEnded = m_progress.owesDrainedReport = true;
    m_changed.notify_all();
    return true;
}

bool Scheduler::clear()
{
    const std::lock_guard lock(m_mutex);
    if (m_stream) {
        m_stream.emplace();
        breakFlow();
    }
    return m_stream || m_file;
}

size_t Scheduler::unplayedBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_stream ? waitingBytes() + m_progress.playingBytes : 0;
}

bool Scheduler::seek(float position)
{
    const std::lock_guard lock(m_mutex);
    if (!m_file || !m_file->summary().indexed)
        return false;
    // At 0.25, a file of 60 s goes to 15000 ms.
    const auto time = std::chrono::round<Milliseconds>(m_file->summary().duration * double(position));
    if (!m_file->seek(time))
        return false;
    breakFlow();
    // Set after breakFlow, which makes it 0, so that position answers with the new place before a
    // frame has played.
    m_progress.time = time;
    return true;
}

std::optional<float> Scheduler::position() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_file)
        return std::nullopt;
    const Milliseconds duration = std::max(m_file->summary().duration, Milliseconds(1));
    // The last frame's time may lie short of the duration, so a reported end counts as 1.
    return m_progress.endReported ? 1 : std::min(float(m_progress.time.count()) / float(duration.count()), 1.0F);
}

int Scheduler::fileSeconds() const
{
    const std::lock_guard lock(m_mutex);
    return m_file ? m_file->summary().seconds() : 0;
}

std::optional<Scheduler::Run> Scheduler::start()
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream && !m_file)
        return std::nullopt;
    m_playing = true;
    m_paused = m_stepping = false;
    m_anchor.reset();
    m_changed.notify_all();
    return m_run;
}

void Scheduler::stop()
{
    const std::lock_guard lock(m_mutex);
    ++m_run;
    m_playing = false;
    if (m_stream)
        m_stream.emplace();
    if (m_file)
        m_file->seek({});
    breakFlow();
}

bool Scheduler::pause(bool paused)
{
    const std::lock_guard lock(m_mutex);
    // The clock runs on during a pause. With the old anchor, frames after a pause of 300 ms would
    // count as 300 ms late and be hurried.
    if (std::exchange(m_paused, paused) != paused)
        m_anchor.reset();
    m_stepping = false;
    m_changed.notify_all();
    return m_playing;
}

bool Scheduler::step()
{
    const std::lock_guard lock(m_mutex);
    // Frames flow until pictureShown ends the step, so sound and hidden frames before the picture
    // pass too; then the pause holds again.
    m_paused = m_stepping = m_playing;
    m_changed.notify_all();
    return m_playing;
}

void Scheduler::setSpeed(float speed)
{
    const std::lock_guard lock(m_mutex);
    // The whole distance from the anchor is divided by the speed. With an anchor 10 s old, a
    // change from 1 to 2 would make the current frame 5 s late.
    if (std::exchange(m_speed, speed) != speed)
        m_anchor.reset();
    m_changed.notify_all();
}

Scheduler::Job Scheduler::next(Run run)
{
    std::unique_lock lock(m_mutex);
    // Fixed once per call, so that wake-ups by other threads do not put off the idle job.
    const Clock::time_point idleAt = Clock::now() + kIdleInterval;
    while (run == m_run) {
        m_progress.playingBytes = 0;
        Clock::time_point wakeUp = idleAt;
        if (auto job = dueJob(wakeUp))
            return std::move(*job);
        if (Clock::now() >= idleAt)
            return {Kind::Idle, m_epoch};
        m_changed.wait_until(lock, wakeUp);
    }
    return {Kind::Quit, m_epoch};
}

bool Scheduler::isCurrent(Epoch epoch) const
{
    const std::lock_guard lock(m_mutex);
    return epoch == m_epoch;
}

void Scheduler::soundDecoded(Epoch epoch, std::chrono::microseconds duration)
{
    const std::lock_guard lock(m_mutex);
    if (epoch == m_epoch)
        m_progress.soundSincePicture += duration;
}

std::optional<size_t> Scheduler::pictureShown(Epoch epoch)
{
    const std::lock_guard lock(m_mutex);
    if (epoch != m_epoch)
        return std::nullopt;
    m_stepping = false;
    m_progress.playingBytes = 0;
    const size_t waiting = m_stream ? waitingBytes() : 0;
    // A picture reported with 0 bytes waiting already tells of the end, so no separate report is
    // owed.
    if (waiting == 0)
        m_progress.owesDrainedReport = false;
    return waiting;
}

/// Not 0 while the decoder may still hold pictures of an ended stream, because 0 is taken as the end of playing.
size_t Scheduler::waitingBytes() const
{
    return std::max<size_t>(m_stream->bytes(), m_progress.inputEnded ? 1 : 0);
}

void Scheduler::breakFlow()
{
    ++m_epoch;
    m_fileFrame.reset();
    m_progress = {};
    m_anchor.reset();
    m_changed.notify_all();
}

const Frame* Scheduler::upcoming()
{
    if (m_stream)
        return m_stream->front();
    // One frame is read ahead and kept until playJob takes it. Once the end is reached, which
    // decoderDrained marks, the file is not read again until a break.
    if (m_file && !m_fileFrame && !m_progress.decoderDrained)
        m_fileFrame = m_file->read();
    return m_fileFrame ? &*m_fileFrame : nullptr;
}

std::optional<Scheduler::Job> Scheduler::dueJob(Clock::time_point& wakeUp)
{
    if (m_paused && !m_stepping)
        return std::nullopt;
    const Frame* frame = upcoming();
    if (!frame)
        return jobWithoutFrame(wakeUp);
    if (mustWait(*frame) && !hasCome(timeOf(*frame), wakeUp))
        return std::nullopt;
    return playJob();
}

std::optional<Scheduler::Job> Scheduler::jobWithoutFrame(Clock::time_point& wakeUp)
{
    // The decoder gives up what it holds first, and once only; the end is reported by a later
    // call, after those pictures.
    if ((m_file || m_progress.inputEnded) && !std::exchange(m_progress.decoderDrained, true))
        return Job{Kind::DrainDecoder, m_epoch};
    if (!m_file) {
        m_progress.starved = true;
        // The drained pictures have been dealt with by now, so waitingBytes may fall to 0.
        m_progress.inputEnded = false;
        if (std::exchange(m_progress.owesDrainedReport, false))
            return Job{Kind::ReportDrained, m_epoch};
    } else if (!m_progress.endReported && hasCome(m_progress.time + kLastFrameTime, wakeUp)) {
        m_progress.endReported = true;
        return Job{Kind::ReportFileEnd, m_epoch};
    }
    return std::nullopt;
}

Scheduler::Job Scheduler::playJob()
{
    // Measured before the frame is taken out. Far behind, frames are decoded but not drawn or
    // heard; only the first picture after a break is drawn regardless.
    const bool farBehind = isLive() && m_stream->backlog() > m_longestDelay;
    Job job{Kind::Play, m_epoch, m_stream ? m_stream->take() : *std::exchange(m_fileFrame, std::nullopt), m_key};
    const Frame& frame = job.frame;
    job.drawn = !farBehind || !m_progress.sawPicture;
    job.heard = !farBehind && !m_stepping && m_speed == 1;

    m_progress.playingBytes = frame.whole.size();
    if (!frame.hidden)
        m_progress.time = std::max(m_progress.time, timeOf(frame));
    if (frame.isPicture()) {
        m_progress.sawPicture = true;
        m_progress.soundSincePicture = {};
    }
    return job;
}

Milliseconds Scheduler::timeOf(const Frame& frame) const
{
    if (frame.timed)
        return frame.time;
    const auto sound = std::chrono::floor<Milliseconds>(m_progress.soundSincePicture);
    // With 800 ms of sound since a picture at 4000, the next sound is due at 4300, and with 400 ms
    // at 4000. Before the first picture, all sound counts.
    return frame.time + (m_progress.sawPicture ? std::max(sound - kSoundBetweenPictures, Milliseconds(0)) : sound);
}

bool Scheduler::mustWait(const Frame& frame)
{
    if (frame.hidden || m_stepping)
        return false;
    if (!isLive())
        return true;
    // Two limits keep the pace from flickering: with 120 and 240, hurrying starts above 240 and
    // lasts until the backlog is 120 or less. Without an anchor, hasCome lets each frame go at
    // once.
    m_progress.hurrying = m_stream->backlog() > (m_progress.hurrying ? m_lowBacklog : m_highBacklog);
    if (m_progress.hurrying)
        m_anchor.reset();
    return frame.timed;
}

bool Scheduler::hasCome(Milliseconds time, Clock::time_point& wakeUp)
{
    const Clock::time_point now = Clock::now();
    // Cleared by the first frame after the gap, even an early one, so that later lateness is not
    // put down to the gap.
    const bool starved = std::exchange(m_progress.starved, false);
    if (m_anchor) {
        // With an anchor at 1000 ms and speed 2, a frame at 1080 is due 40 ms after the anchor's
        // moment.
        const std::chrono::duration<double> ahead = (time - m_anchor->time) / double(m_speed);
        const auto due = m_anchor->moment + std::chrono::round<Clock::duration>(ahead);
        if (due > now) {
            wakeUp = std::min(wakeUp, due);
            return false;
        }
        if (!starved && now - due < kMostLateness)
            return true;
    }
    // A frame that arrived late delays those after it, which leaves them room to be as late.
    m_anchor = {now, time};
    return true;
}

} // namespace Zarvo::Play
