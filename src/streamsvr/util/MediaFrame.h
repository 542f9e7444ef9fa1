#pragma once

#include "netframework/MediaPacket.h"
#include "streamsvr/util/StreamFrame.h"

namespace Zarvo::StreamSvr {

enum class MemoryType {
    Packet = 0,   ///< The bytes are a packet, with a frame header, that the frame shares.
    External = 1, ///< The frame views bytes that lie elsewhere, and has no header.
};

/// What a separator attaches to a view of its receive block, for the RTP decoder to say which bytes it still needs.
struct IntTriple {
    int* frameEndPosition = nullptr;
    int* holdReason = nullptr;
    int parsePosition = 0; ///< Just behind this packet.
};

/// The frame that the network, streaming and application layers pass to each other.
///
/// A copy shares bytes and header, and allocates nothing; level and extra data belong to each copy. One thread builds a
/// frame and then hands it on.
class CMediaFrame : public NetFramework::CMediaPacket {
public:
    CMediaFrame() = default;
    /// A packet's size starts as `size`, so call setSize(0) before filling it with putBuffer.
    explicit CMediaFrame(size_t size, MemoryType memoryType = MemoryType::Packet);
    explicit CMediaFrame(Memory::CPacket packet) : m_frame(std::move(packet)) {}

    /// A new packet with these bytes. Not valid when there is no memory for it.
    static CMediaFrame copyOf(ByteView bytes);
    /// An external frame of bytes inside `block`, which stays alive as long as the frame or a copy does.
    static CMediaFrame viewOf(Memory::CPacket block, ByteView bytes);

    /// Deletes a frame that was made with new and given to a media sender.
    void release() override { delete this; }
    /// Null for an external frame.
    const uint8_t* getData() const override { return m_frame.data(); }

    MemoryType getMemoryType() const { return m_memoryType; }
    bool valid() const { return isExternal() || m_frame.valid(); }
    /// Do not write through an external frame: its bytes are someone else's.
    uint8_t* getBuffer() const { return isExternal() ? const_cast<uint8_t*>(m_external.data()) : m_frame.data(); }
    size_t size() const { return isExternal() ? m_external.size() : m_frame.usedSize(); }
    ByteView bytes() const { return {getBuffer(), size()}; }
    /// Appends as much as fits to a packet; points an external frame at the bytes. Returns how many were taken.
    size_t putBuffer(ByteView data);
    /// Fails beyond a packet's capacity.
    bool setSize(size_t size);
    /// Empty for an external frame.
    Stream::CMediaFrame getStreamFrame() const { return m_frame; }

    // The frame header. An external frame ignores the setters and answers -1, or 0 for frame type and time slots.
    int getChannel() const { return isPacket() ? m_frame.getChannel() : -1; }
    void setChannel(int channel) { m_frame.setChannel(channel); }
    int frame_type() const { return m_frame.frame_type(); }
    void setFrameType(int type) { m_frame.setFrameType(type); }
    uint64_t getTimestamp(int slot = 0) const { return m_frame.getTimestamp(slot); }
    void setTimestamp(uint64_t value, int slot = 0) { m_frame.setTimestamp(value, slot); }
    double getUtcTime() const { return isPacket() ? m_frame.getUtcTime() : -1.0; }
    void setUtcTime(double seconds) { m_frame.setUtcTime(seconds); }
    int getSequence() const { return isPacket() ? m_frame.getSequence() : -1; }
    void setSequence(int sequence) { m_frame.setSequence(sequence); }
    int getHeaderByte3() const { return isPacket() ? m_frame.getHeaderByte3() : -1; }

    /// For a frame converted from `source`: takes its type, level and presentation time and, while the frame timing
    /// flag is on, its sequence number and stage times.
    void copyAttributes(const CMediaFrame& source);

    /// The priority by which adaptive sending drops frames.
    int getLevel() const { return m_level; }
    void setLevel(int level) { m_level = level; }

    /// Bytes that a channel sends ahead of the frame's own.
    const Stream::CMediaFrame& getExtraData() const { return m_extraData; }
    void setExtraData(Memory::CPacket packet) { m_extraData = Stream::CMediaFrame(std::move(packet)); }

    /// Null unless the frame is external.
    const IntTriple* getRtpInfo() const { return isExternal() ? &m_rtpInfo : nullptr; }
    void setRtpInfo(const IntTriple& info) { m_rtpInfo = info; }

private:
    bool isPacket() const { return m_memoryType == MemoryType::Packet; }
    bool isExternal() const { return m_memoryType == MemoryType::External; }

    MemoryType m_memoryType = MemoryType::Packet;
    int m_level = 0;
    Stream::CMediaFrame m_frame; ///< Empty unless the memory type is Packet.
    Stream::CMediaFrame m_extraData;
    ByteView m_external;
    Memory::CPacket m_viewedBlock;
    IntTriple m_rtpInfo;
};

} // namespace Zarvo::StreamSvr
