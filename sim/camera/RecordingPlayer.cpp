/*
 * Delivers a recording's packets to a listener at the pace of their times. The thread in run()
 * waits until nextDue() and hands out one packet through deliverNext(), while the control methods
 * change the position, speed or pause under the mutex. Pacing counts from an anchor that
 * reschedule() drops, so after a seek, a resume or a change of speed the next frame is due at
 * once. The recording is const and is read without the lock. After the last frame one empty packet
 * goes out.
 */
#include "camera/RecordingPlayer.h"

#include "mediabase/Adts.h"
#include "mediabase/MpegAudio.h"
#include "mediabase/Zvav.h"
#include "streamsvr/packetisation/FrameKind.h"

#include <json/value.h>

#include <algorithm>
#include <map>

namespace Zarvo::Sim {
namespace {

// nextDue() divides by the speed: at 1/64 a gap of 40 ms becomes 2560 ms.
constexpr float kSlowestSpeed = 1.0F / 64;
/// A frame may be held up for long by a client that does not read.
constexpr std::chrono::seconds kMaxPauseWait{1};
constexpr uint32_t kAacFrameSamples = 1024;

/// The samples of a frame of MPEG audio or of AAC in ADTS, and their rate, which their own headers give.
std::optional<std::pair<uint64_t, uint32_t>> samplesOf(ByteView sound)
{
    using namespace MediaBase;
    uint64_t samples = 0;
    uint32_t rate = 0;
    while (!sound.empty()) {
        size_t size = 0;
        if (const auto mpeg = parseMpegAudioHeader(sound)) {
            samples += mpeg->samples;
            rate = mpeg->sampleRate;
            size = mpeg->frameSize;
        } else if (const auto adts = parseAdtsHeader(sound)) {
            samples += kAacFrameSamples;
            rate = static_cast<uint32_t>(aacSampleRate(adts->config.samplingFrequencyIndex));
            size = adts->frameSize;
        }
        // Sound without such headers ends here, as does a frame cut short. A size of 0 would keep
        // the loop from advancing.
        if (size == 0 || size > sound.size() || rate == 0)
            return std::nullopt;
        sound = sound.subspan(size);
    }
    return rate == 0 ? std::nullopt : std::optional(std::pair(samples, rate));
}

/// How long the last frame of a kind lasts. Sound of a steady bit rate, as every other codec of ours has, lasts as
/// long for each byte as the frame before; a picture lasts as long as the one before.
int64_t lastLengthMs(const RecordedFrame& last, const RecordedFrame* before)
{
    const int64_t stepMs = before ? last.timeMs() - before->timeMs() : 0;
    if (last.packet.frame_type() != StreamSvr::FrameKind::kAudio)
        return stepMs;
    const auto frame = MediaBase::parseZVAVFrame(last.packet.view());
    if (!frame)
        return stepMs;
    // Two AAC frames at 16000 Hz are 2048 samples, or 128 ms.
    if (const auto samples = samplesOf(frame->body))
        return static_cast<int64_t>(samples->first * 1000 / samples->second);
    const auto earlier = before ? MediaBase::parseZVAVFrame(before->packet.view()) : std::nullopt;
    if (!earlier || earlier->body.empty())
        return stepMs;
    // If 160 bytes lasted 40 ms, 320 bytes last 80 ms.
    return stepMs * std::ssize(frame->body) / std::ssize(earlier->body);
}

} // namespace

// The thread starts in the initializer list, so m_thread has to stay the last member: run() uses
// the ones before it.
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
    // Attached under the mutex, so that the woken thread finds the listener counted; otherwise it
    // could go back to waiting with nobody to wake it.
    return m_procs.attach(proc) > 0;
}

bool RecordingPlayer::stop(const Proc& proc)
{
    return m_procs.detach(proc) >= 0;
}

bool RecordingPlayer::pause()
{
    std::unique_lock lock(m_mutex);
    // Set before the wait, which releases the mutex, so that run() begins no further frame. On the
    // player's own thread, inside a listener's call, the wait would be for itself and is left out.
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
    // The negated comparison also refuses NaN, besides negative speeds and those too slow.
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
    // With offsets 0, 500 and 900, byte 600 finds the frame at 900, and the one before it holds
    // the byte. The subtraction needs a first offset of 0, which load() gives, and append() to an
    // empty recording.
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
    // Each kind of frame lasts until the next of its kind.
    struct Last {
        const RecordedFrame* frame;
        const RecordedFrame* before = nullptr;
    };
    std::map<int, Last> last; // by the kind of frame
    for (const RecordedFrame& frame : m_frames) {
        const auto [kind, fresh] = last.try_emplace(frame.packet.frame_type(), Last{&frame});
        if (!fresh)
            kind->second = {&frame, kind->second.frame};
    }
    // With a first frame at 5000, a last picture at 9960 lasting 40 ms and a last sound at 9980
    // lasting 64 ms, the length is 5044 ms.
    int64_t endMs = m_frames.front().timeMs();
    for (const auto& [kind, frame] : last)
        endMs = std::max(endMs, frame.frame->timeMs() + lastLengthMs(*frame.frame, frame.before));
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

// With the old anchor, time spent paused would count as delay, and the frames after it would come
// in a burst.
void RecordingPlayer::reschedule()
{
    m_anchor.reset();
    m_changed.notify_all();
}

RecordingPlayer::Clock::time_point RecordingPlayer::nextDue()
{
    // The clock's epoch lies in the past, so this means due at once.
    if (m_next >= m_end || m_speed == 0)
        return {};
    const int64_t timeMs = m_frames[m_next].timeMs();
    if (!m_anchor)
        m_anchor = {timeMs, Clock::now()};
    // Measured from the anchor and not from the frame before, so lateness does not add up: at
    // speed 2, a frame 400 ms behind the anchor is due 200 ms after it.
    const std::chrono::duration<double, std::milli> since(static_cast<double>(timeMs - m_anchor->timeMs) / m_speed);
    return m_anchor->due + std::chrono::duration_cast<Clock::duration>(since);
}

void RecordingPlayer::deliverNext(std::unique_lock<std::mutex>& lock)
{
    m_finished = m_next >= m_end;
    // m_next advances before the unlock, so that a seek during the call is not overwritten.
    const Stream::CMediaFrame packet = m_finished ? Stream::CMediaFrame() : m_frames[m_next++].packet;
    // Set before the call, so that a listener asking getPacketType() in it hears about this
    // packet: true for the last frame and for the empty one.
    m_lastPacket = m_next >= m_end;
    m_delivering = true;
    // The listener runs without the mutex and may call the player; meanwhile m_delivering tells
    // pause() that a frame is on its way.
    lock.unlock();
    m_procs.notify(packet);
    lock.lock();
    m_delivering = false;
    m_changed.notify_all();
}

} // namespace Zarvo::Sim
