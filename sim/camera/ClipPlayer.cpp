/*
 * Turns a clip into an endless run of timed frames for the attached listeners. The thread in `run`
 * and the callers of `step` both go through `takeFrame`, which picks and stamps a frame and moves
 * on under the mutex; the frame is published after the mutex is released. Times are counted in
 * ticks from a starting point that moves when a first listener comes or the clip is replaced.
 */
#include "camera/ClipPlayer.h"

#include "infra/Time.h"
#include "streamsvr/packetisation/FrameKind.h"

#include <chrono>
#include <utility>

namespace Zarvo::Sim {
namespace {

using namespace MediaBase;
using Infra::CTime;

constexpr int kMaxListeners = 64;

int kindOf(ZVAVFrameType type)
{
    using namespace StreamSvr::FrameKind;
    return type == ZVAVFrameType::Audio ? kAudio : type == ZVAVFrameType::IFrame ? kKey : kPredicted;
}

uint32_t packedNow()
{
    const CTime now = CTime::now();
    return ZVAVDateTime{now.year, now.month, now.day, now.hour, now.minute, now.second}.pack();
}

double utcNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

ClipPlayer::ClipPlayer(Clip clip, bool paced) : m_procs(kMaxListeners), m_clip(std::move(clip))
{
    if (paced)
        m_thread = std::thread(&ClipPlayer::run, this);
}

ClipPlayer::~ClipPlayer()
{
    std::unique_lock lock(m_mutex);
    m_ending = true;
    m_changed.notify_all();
    // The thread needs the mutex to leave its wait, so joining with it held would hang.
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join();
}

bool ClipPlayer::attach(const Media::EncoderProc& proc)
{
    const std::lock_guard lock(m_mutex);
    const int count = m_procs.attach(proc);
    if (count == 1) {
        // The maximum keeps times from running backwards. If `step` has played ahead to 5000 ms
        // while the clock shows 4000, the new listener starts at 5000. This must precede the reset
        // of the ticks, which the old time depends on.
        m_startMs = std::max(CTime::elapsedMs(), nextTimeMs());
        m_ticks = 0;
        m_next = 0;
        m_changed.notify_all();
    }
    return count > 0;
}

bool ClipPlayer::detach(const Media::EncoderProc& proc)
{
    return m_procs.detach(proc) >= 0;
}

void ClipPlayer::skipToKeyFrame()
{
    const std::lock_guard lock(m_mutex);
    // Index 0 stops the search, so it ends even if no other key frame follows. In I P P I P,
    // position 1 moves to 3 and position 4 to 0.
    while (m_next != 0 && m_clip.frames[m_next].type == ZVAVFrameType::PFrame)
        m_next = (m_next + 1) % m_clip.frames.size();
}

void ClipPlayer::replaceClip(Clip clip)
{
    const std::lock_guard lock(m_mutex);
    // Worked out with the old clip's ticks and rate, so it has to come before both are replaced.
    m_startMs = nextTimeMs();
    m_ticks = 0;
    m_clip = std::move(clip);
    m_next = 0;
    m_newFormat = true;
}

void ClipPlayer::step(int frames)
{
    for (int i = 0; i < frames; ++i) {
        if (const Stream::CMediaFrame frame = takeFrame(); frame.valid())
            publish(0, frame);
    }
}

void ClipPlayer::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        // The unsigned difference turns negative by the cast: due at 1000 with the clock at 1040
        // gives -40, and the frame plays at once.
        const auto earlyMs = static_cast<int64_t>(nextTimeMs() - CTime::elapsedMs());
        if (listeners() == 0) {
            m_changed.wait(lock);
        } else if (earlyMs > 0) {
            m_changed.wait_for(lock, std::chrono::milliseconds(earlyMs));
        } else {
            // `step` takes this mutex itself, and it is not recursive.
            lock.unlock();
            step();
            lock.lock();
        }
    }
}

uint64_t ClipPlayer::nextTimeMs() const
{
    // Counting from the start keeps rounding errors from adding up: AAC frames at 48000 Hz fall at
    // 21, 42 and 64 ms.
    return m_startMs + m_ticks * 1000 / m_clip.ticksPerSecond;
}

Stream::CMediaFrame ClipPlayer::takeFrame()
{
    const std::lock_guard lock(m_mutex);
    const ClipFrame& source = m_clip.frames[m_next];
    const uint64_t timeMs = nextTimeMs();
    const uint32_t sequence = m_sequence++;
    m_next = (m_next + 1) % m_clip.frames.size();
    m_ticks += source.ticks;

    Stream::CMediaFrame frame(kZVAVHeaderSize + source.extensions.size() + source.body.size() + kZVAVTrailerSize);
    if (!frame.valid())
        return frame;
    ByteWriter out(MutableByteView(frame.data(), frame.usedSize()));
    // The ZVAV timestamp holds the low 16 bits, so 70000 ms becomes 4464; the frame's own
    // timestamp below gets the full value.
    writeZVAVFrame(out,
                   {.type = source.type,
                    .sequence = sequence,
                    .dateTime = packedNow(),
                    .timestamp = static_cast<uint16_t>(timeMs)},
                   source.extensions, source.body);
    frame.setFrameType(kindOf(source.type));
    frame.setTimestamp(timeMs);
    frame.setUtcTime(utcNow());
    frame.setSequence(static_cast<int>(sequence));
    // Marks a single frame. If the allocation above failed, the mark stays for the next one.
    frame.header()->formatFlag = std::exchange(m_newFormat, false);
    return frame;
}

} // namespace Zarvo::Sim
