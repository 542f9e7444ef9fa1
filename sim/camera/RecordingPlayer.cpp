#include "camera/RecordingPlayer.h"

#include "streamsvr/packetisation/FrameKind.h"

#include <json/value.h>

#include <algorithm>
#include <map>

namespace Zarvo::Sim {
namespace {

constexpr float kSlowestSpeed = 1.0F / 64;
/// A frame may be held up for long by a client that does not read.
constexpr std::chrono::seconds kMaxPauseWait{1};

} // namespace

RecordingPlayer::RecordingPlayer(Recording recording)
    : m_recording(std::move(recording)), m_thread(&RecordingPlayer::run, this)
{
}

RecordingPlayer::~RecordingPlayer()
{
    std::unique_lock lock(m_mutex);
    m_ending = true;
    reschedule();
    lock.unlock();
    m_thread.join();
}

Component::ComponentVersion RecordingPlayer::getVersion() const
{
    return {Stream::kLocalFileStream, 1, 0, 0, "", __DATE__};
}

bool RecordingPlayer::start(const Proc& proc)
{
    const std::lock_guard lock(m_mutex);
    m_paused = false;
    reschedule();
    return m_procs.attach(proc) > 0;
}

bool RecordingPlayer::stop(const Proc& proc)
{
    return m_procs.detach(proc) >= 0;
}

bool RecordingPlayer::pause()
{
    std::unique_lock lock(m_mutex);
    m_paused = true;
    // A frame that is on its way would otherwise be taken for the first one after a seek.
    if (std::this_thread::get_id() != m_thread.get_id())
        m_changed.wait_for(lock, kMaxPauseWait, [this] { return !m_delivering; });
    return true;
}

bool RecordingPlayer::resume()
{
    const std::lock_guard lock(m_mutex);
    m_paused = false;
    reschedule();
    return true;
}

bool RecordingPlayer::setSpeed(float speed)
{
    if (speed != 0 && !(speed >= kSlowestSpeed))
        return false;
    const std::lock_guard lock(m_mutex);
    m_speed = speed;
    reschedule();
    return true;
}

bool RecordingPlayer::getSpeed(float& speed)
{
    const std::lock_guard lock(m_mutex);
    speed = m_speed;
    return true;
}

bool RecordingPlayer::seek(int64_t bytes, Origin origin)
{
    if (bytes < 0 || (origin == Origin::End && bytes != 0))
        return false;
    const auto behind = std::ranges::upper_bound(m_frames, bytes, {}, &RecordedFrame::offset);
    const auto index = static_cast<size_t>(behind - m_frames.begin()) - 1;
    const bool toEnd = origin == Origin::End || behind == m_frames.end();
    const std::lock_guard lock(m_mutex);
    moveTo(toEnd ? m_frames.size() - 1 : m_recording.keyFrameBefore(index));
    return true;
}

bool RecordingPlayer::seekByTime(const Infra::CTime& time)
{
    const size_t index = m_recording.firstFrom(time);
    if (index == m_frames.size())
        return false;
    const std::lock_guard lock(m_mutex);
    moveTo(m_recording.keyFrameBefore(index));
    return true;
}

bool RecordingPlayer::limit(const Infra::CTime& /*begin*/, const Infra::CTime& end)
{
    const std::lock_guard lock(m_mutex);
    m_end = m_recording.firstAfter(end);
    m_finished = m_finished && m_next >= m_end;
    return true;
}

bool RecordingPlayer::getTime(Infra::CTime& time)
{
    const std::lock_guard lock(m_mutex);
    time = m_frames[std::min(m_next, m_frames.size() - 1)].time;
    return true;
}

bool RecordingPlayer::getPacketType(int& type)
{
    const std::lock_guard lock(m_mutex);
    type = m_lastPacket ? kLastPacket : 0;
    return true;
}

bool RecordingPlayer::getLength(int64_t& milliseconds)
{
    // Each kind of frame lasts until the next of its kind, and the last one as long as the one before it.
    struct Last {
        int64_t timeMs;
        int64_t stepMs = 0;
    };
    std::map<int, Last> last; // by the kind of frame
    for (const RecordedFrame& frame : m_frames) {
        const auto [kind, fresh] = last.try_emplace(frame.packet.frame_type(), Last{frame.timeMs()});
        if (!fresh)
            kind->second = {frame.timeMs(), frame.timeMs() - kind->second.timeMs};
    }
    int64_t endMs = m_frames.front().timeMs();
    for (const auto& [kind, frame] : last)
        endMs = std::max(endMs, frame.timeMs + frame.stepMs);
    milliseconds = endMs - m_frames.front().timeMs();
    return true;
}

/// Speaks only for a silent recording. Audio frames describe themselves better than this could.
bool RecordingPlayer::getEncodeFormat(Json::Value& format)
{
    format["AudioEnable"] = false;
    return std::ranges::none_of(
        m_frames, [](const RecordedFrame& frame) { return frame.packet.frame_type() == StreamSvr::FrameKind::kAudio; });
}

void RecordingPlayer::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        if (m_paused || m_finished || m_procs.count() == 0)
            m_changed.wait(lock);
        else if (const Clock::time_point due = nextDue(); due > Clock::now())
            m_changed.wait_until(lock, due);
        else
            deliverNext(lock);
    }
}

void RecordingPlayer::moveTo(size_t index)
{
    m_next = index;
    m_finished = false;
    reschedule();
}

void RecordingPlayer::reschedule()
{
    m_anchor.reset();
    m_changed.notify_all();
}

RecordingPlayer::Clock::time_point RecordingPlayer::nextDue()
{
    if (m_next >= m_end || m_speed == 0)
        return {};
    const int64_t timeMs = m_frames[m_next].timeMs();
    if (!m_anchor)
        m_anchor = {timeMs, Clock::now()};
    const std::chrono::duration<double, std::milli> since(static_cast<double>(timeMs - m_anchor->timeMs) / m_speed);
    return m_anchor->due + std::chrono::duration_cast<Clock::duration>(since);
}

void RecordingPlayer::deliverNext(std::unique_lock<std::mutex>& lock)
{
    m_finished = m_next >= m_end;
    const Stream::CMediaFrame packet = m_finished ? Stream::CMediaFrame() : m_frames[m_next++].packet;
    m_lastPacket = m_next >= m_end;
    m_delivering = true;
    lock.unlock();
    m_procs.notify(packet);
    lock.lock();
    m_delivering = false;
    m_changed.notify_all();
}

} // namespace Zarvo::Sim
