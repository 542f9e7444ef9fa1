#pragma once

#include "camera/Recording.h"
#include "infra/CallbackList.h"
#include "streamapp/device/StreamSource.h"

#include <chrono>
#include <optional>

namespace Zarvo::Sim {

/// Plays one recording, paced by its frames' times, on a thread of its own. Seeks go to the key frame at or before
/// their target. The speed 0 is as fast as the frames are taken; it does not play backward. Any thread may call it.
class RecordingPlayer final : public Stream::IStreamSource {
public:
    /// The recording must have a frame.
    explicit RecordingPlayer(Recording recording);
    ~RecordingPlayer() override;

    void destroy() override { delete this; }
    Component::ComponentVersion getVersion() const override;

    bool start(const Proc& proc) override;
    bool stop(const Proc& proc) override;
    bool pause() override;
    bool resume() override;
    bool playRepeat() override { return resume(); }
    bool setSpeed(float speed) override;
    bool getSpeed(float& speed) override;
    bool seek(int64_t bytes, Origin origin) override;
    bool seekByTime(const Infra::CTime& time) override;
    bool limit(const Infra::CTime& begin, const Infra::CTime& end) override;
    bool getTime(Infra::CTime& time) override;
    bool getLength(int64_t& milliseconds) override;
    bool getPacketType(int& type) override;
    bool getEncodeFormat(Json::Value& format) override;

private:
    using Clock = std::chrono::steady_clock;

    /// A frame's time and when it was due, from which those that follow are paced.
    struct Anchor {
        int64_t timeMs;
        Clock::time_point due;
    };

    void run();
    // These need the mutex.
    void moveTo(size_t index);
    void reschedule();
    Clock::time_point nextDue();
    void deliverNext(std::unique_lock<std::mutex>& lock);

    const Recording m_recording;
    const std::vector<RecordedFrame>& m_frames = m_recording.frames();
    Infra::CallbackList<Proc> m_procs{1};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_next = 0;
    size_t m_end = m_frames.size();
    float m_speed = 1;
    std::optional<Anchor> m_anchor;
    bool m_paused = false;
    bool m_finished = false; ///< The empty packet has been sent.
    bool m_delivering = false;
    bool m_lastPacket = false;
    bool m_ending = false;

    std::thread m_thread;
};

} // namespace Zarvo::Sim
