#pragma once

#include "streamsvr/util/MediaFrame.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Zarvo::StreamSvr {

/// The channel of a text message. Binary packets have 0 to 255.
inline constexpr int kTextChannel = -1;

struct SeparatorStatus;

/// Cuts the bytes of one TCP connection into text messages and binary packets. Receive into getBuffer(), report the
/// count to input(), take getPackets(). The packets do not depend on how the bytes were split, and each comes out as
/// soon as its last byte is in. One thread at a time.
class IStreamSeparator {
public:
    struct PacketSlot {
        CMediaFrame frame; ///< A text message has a NUL behind its size.
        int channel = kTextChannel;
        size_t length = 0;
    };

    IStreamSeparator();
    IStreamSeparator(const IStreamSeparator&) = delete;
    IStreamSeparator& operator=(const IStreamSeparator&) = delete;
    virtual ~IStreamSeparator() = default;

    /// `length` bytes were put where getBuffer() said. Returns how many packets they completed, or -1 for a stream
    /// error; getPackets() then has those that came before it.
    virtual int input(size_t length) = 0;
    /// Where the next bytes go; empty when nothing fits.
    virtual MutableByteView getBuffer();
    /// Asks for binary packets as views into the receive blocks. Only the RTSP separator heeds it.
    virtual void setRtpPacketOptimizing(bool /*on*/) {}

    /// Takes bytes that were received elsewhere, and calls `take` with each packet. False for a stream error.
    template <typename Take>
    bool feed(ByteView bytes, Take take);

    /// What the last input() separated. The list lasts until the next input(), copies of its frames for good.
    std::span<const PacketSlot> getPackets() const;

    /// A separator that takes another's status carries on with its bytes and its unfinished packet.
    std::shared_ptr<SeparatorStatus> getSeparatorStatus() const { return m_status; }
    int setSeparatorStatus(std::shared_ptr<SeparatorStatus> status);

protected:
    enum class Step { Advanced, NeedMore, Failed };

    SeparatorStatus& status() const { return *m_status; }

    /// The whole of input() for a framing whose `step` takes the next thing off the held bytes, which are not empty.
    template <typename StepFunction>
    int separate(size_t length, size_t heldLimit, StepFunction step);

    /// Opens input(): forgets the last packets and counts the new bytes in. False when over `heldLimit` are held.
    bool beginInput(size_t length, size_t heldLimit);
    /// Starts collecting a binary packet from the next `length` bytes.
    Step beginPacket(int channel, size_t length);
    /// Puts out the first `length` held bytes as a text message.
    Step takeText(size_t length);
    Step putText(std::string_view text);
    /// Whether the held bytes begin with an RTSP keyword, or may turn out to.
    bool mayBeRtspMessage() const;
    /// Puts out that message once it is whole. It is an error when it announces more than `limit` bytes.
    Step takeRtspMessage(size_t limit);
    /// The start of the held bytes for a log line: printable, and too short to reach any credentials.
    std::string heldExcerpt() const;

private:
    /// Moves held bytes into the unfinished packet. True when there is none left to finish.
    bool finishPacket();

    std::shared_ptr<SeparatorStatus> m_status;
};

/// What a separator has received and not yet put out.
struct SeparatorStatus {
    static constexpr size_t kBlockSize = 32768;

    /// Lives in a block's extension, so that a view's RTP info stays good for as long as the view.
    struct BlockMarks {
        int frameEndPosition = 0;
        int holdReason = 0;
    };

    static Memory::CPacket newBlock();

    ByteView held() const { return block.view().subspan(parsePosition, receivedLength - parsePosition); }
    void consume(size_t count) { parsePosition += count; }
    BlockMarks& marks() const;

    Memory::CPacket block = newBlock();
    size_t parsePosition = 0;
    size_t receivedLength = 0;
    bool blockIsViewed = false; ///< Packets point into the block, so what is in it must never be written over.
    IStreamSeparator::PacketSlot current; ///< The unfinished binary packet, if its frame is valid.
    std::vector<IStreamSeparator::PacketSlot> packets;
};

template <typename Take>
bool IStreamSeparator::feed(ByteView bytes, Take take)
{
    while (!bytes.empty()) {
        const MutableByteView room = getBuffer();
        const size_t length = std::min(room.size(), bytes.size());
        if (length == 0)
            return false;
        std::ranges::copy(bytes.first(length), room.begin());
        bytes = bytes.subspan(length);
        const int count = input(length);
        std::ranges::for_each(getPackets(), take);
        if (count < 0)
            return false;
    }
    return true;
}

template <typename StepFunction>
int IStreamSeparator::separate(size_t length, size_t heldLimit, StepFunction step)
{
    Step last = beginInput(length, heldLimit) ? Step::Advanced : Step::Failed;
    while (last == Step::Advanced && finishPacket() && !m_status->held().empty())
        last = step();
    return last == Step::Failed ? -1 : static_cast<int>(m_status->packets.size());
}

} // namespace Zarvo::StreamSvr
