#pragma once

#include "infra/Packet.h"

#include <array>

namespace Zarvo::Stream {

/// A packet with a frame header in its extension area: the form in which sources and the client exchange frames.
///
/// Copies share bytes and header. One thread builds a frame and then hands it on. On a packet without a header every
/// getter answers 0 and every setter does nothing.
class CMediaFrame : public Memory::CPacket {
public:
    static constexpr size_t kHeaderSize = 128;
    /// Slot 0 is the presentation time; the others are stage times, stamped while the frame timing flag is on.
    static constexpr int kTimeSlots = 6;

    struct Header {
        uint8_t kind = 0;       ///< 'A' audio, 'V' video, 'X' extra data; 0 until a frame type is set.
        bool firstPiece = true; ///< A large frame may come in several pieces.
        bool lastPiece = true;
        int8_t formatFlag = 0; ///< Not 0 when the format may have changed.
        int32_t channel = 0;
        uint8_t audioTag = 0;
        uint8_t videoTag = 0;
        uint8_t videoSubtype = 0; ///< 'I', 'P', 'B' and the producer's other frame types.
        uint8_t svcLayer = 0;
        int32_t capacity = 0; ///< The size of the whole frame, at first as asked for at construction.
        uint32_t utcSeconds = 0;
        uint16_t utcMilliseconds = 0;
        int32_t sequence = 0;
        std::array<uint64_t, kTimeSlots> times{};
    };

    CMediaFrame() = default;
    /// A new packet whose used size starts as `size`. Empty when there is no memory for it.
    explicit CMediaFrame(size_t size);
    /// Shares the packet.
    explicit CMediaFrame(Memory::CPacket packet) : CPacket(std::move(packet)) {}

    /// Null when the packet has none.
    Header* header() const;

    int getChannel() const { return fields().channel; }
    void setChannel(int channel);
    /// Stores the audio or the video tag, by the frame's kind.
    void setKindByte(uint8_t tag);
    /// 'A' for audio, else the video subtype.
    int frame_type() const;
    void setFrameType(int type);
    uint64_t getTimestamp(int slot = 0) const;
    void setTimestamp(uint64_t value, int slot = 0);
    /// Seconds since 1970, kept to the millisecond.
    double getUtcTime() const;
    void setUtcTime(double seconds);
    int getSequence() const { return fields().sequence; }
    void setSequence(int sequence);
    int getHeaderByte3() const { return fields().formatFlag; }

private:
    const Header& fields() const;
};

} // namespace Zarvo::Stream
