#pragma once

#include "netframework/Frame.h"

#include <array>
#include <mutex>
#include <optional>
#include <vector>

namespace Zarvo::NetFramework {

class CMediaStreamSender;

/// Collects packets into frames and fans each frame out to the attached senders, on the thread that puts it. A slow
/// sender loses whole frames, the less important first, and resumes at a key frame; it never holds the others up.
/// Any thread may call it.
class CMediaBuffer {
public:
    /// The `frameType` of the packet that completes a frame.
    static constexpr int kLastPacket = 1;

    /// The `channelLevel` of a packet: its channel (0 to 7) and its level (1, the most important, to 10). The most
    /// important level seen on a channel marks its key frames. A level below 1, as audio frames have, counts as 1.
    static constexpr int ChannelLevel(int channel, int level) { return channel << 24 | (level & 0xFFFFFF); }

    CMediaBuffer();
    ~CMediaBuffer();

    /// The sender starts at the next key frame. It must be detached before it is closed.
    void attach_sender(CMediaStreamSender* sender);
    /// From now on a sender starts at the next key frame of the channel with the most important frames, so that no
    /// other channel's frames come before it.
    void beginAtTheMostImportantChannel();
    /// Does nothing for a sender that is not attached, such as one that was dropped when its socket failed.
    void detach_sender(CMediaStreamSender* sender);

    /// Adds a packet and, when that completes a frame, sends. Without a packet it only sends what is waiting.
    void PutPacket(MediaPacketPtr packet, size_t length, int frameType, int channelLevel);
    /// Forgets all senders and frames.
    void Clear();

private:
    /// How far a sender has come.
    struct Reader {
        CMediaStreamSender* sender;
        std::optional<uint64_t> next = {}; ///< the number of its next frame; none until a key frame comes
        unsigned keyWaitMask = 0;          ///< channels on which it lost a frame and waits for a key frame
    };

    void completeFrame(int channelLevel);
    void SendAll();
    bool sendTo(Reader& reader);
    bool NextFrame(uint64_t& next, unsigned& keyWaitMask) const;
    void del_sender(const CMediaStreamSender* sender);
    void dropFrames(const char* operation);
    void traceBacklog() const;

    std::mutex m_mutex;
    std::vector<Reader> m_readers;
    CFrame m_filling;
    FrameWindow m_window;
    std::array<int, CFrame::kChannels> m_keyLevels;
    bool m_beginsAtTheMostImportant = false;
};

} // namespace Zarvo::NetFramework
