#pragma once

#include "camera/Clip.h"
#include "infra/CallbackList.h"
#include "streamapp/device/Encoders.h"
#include "streamsvr/util/StreamFrame.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Zarvo::Sim {

/// Stands in for an encoder: loops a clip as ZVAV frames while anybody listens, from its start for the first listener.
/// Any thread may call it.
class ClipPlayer {
public:
    /// When `paced`, a thread of its own plays in real time; otherwise frames come only from `step`.
    ClipPlayer(Clip clip, bool paced);
    ~ClipPlayer();

    bool attach(const Media::EncoderProc& proc);
    bool detach(const Media::EncoderProc& proc);
    int listeners() const { return m_procs.count(); }

    /// Leaves out the pictures up to the clip's next key frame. Times and sequence numbers run on without a gap.
    void skipToKeyFrame();
    /// Goes on with another clip, whose first frame is marked as one of a new format.
    void replaceClip(Clip clip);

    /// Plays the next frames on the calling thread.
    void step(int frames = 1);
    /// Hands the listeners a packet that is not the clip's.
    void publish(int channel, const Memory::CPacket& packet) { m_procs.notify(channel, packet); }

private:
    void run();
    uint64_t nextTimeMs() const;
    Stream::CMediaFrame takeFrame();

    Infra::CallbackList<Media::EncoderProc> m_procs;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Clip m_clip;
    size_t m_next = 0;
    uint64_t m_startMs = 0;
    uint64_t m_ticks = 0; ///< Since `m_startMs`.
    uint32_t m_sequence = 0;
    bool m_newFormat = false;
    bool m_ending = false;

    std::thread m_thread;
};

} // namespace Zarvo::Sim
