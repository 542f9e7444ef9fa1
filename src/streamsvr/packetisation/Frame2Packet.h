#pragma once

#include "mediabase/Bytes.h"
#include "mediabase/Zvav.h"
#include "streamsvr/protocol/EncodeType.h"

#include <vector>

namespace Zarvo::StreamSvr {

/// A packetiser: a frame goes in, and its packets come out one by one. One thread at a time.
class IFrame2Packet {
public:
    virtual ~IFrame2Packet() = default;

    /// Drops the packets of the frame before. `data` must live until the last packet has been written.
    virtual bool PutFrame(ByteView data, EncodeType encodeType, uint64_t timeMs, int frameKind) = 0;

    /// Of the whole frame, taken or not.
    virtual size_t packetCount() const = 0;
    /// 0 when none is left.
    virtual size_t nextSize() const = 0;
    /// Writes the next packet into `out`, which holds at least `nextSize()` bytes, and returns that size.
    virtual size_t write(MutableByteView out) = 0;
    /// Steps over the next packet. False when none was left.
    virtual bool advance() = 0;
    /// In all the packets not yet stepped over.
    virtual size_t bytesLeft() const = 0;
};

/// A packetiser that multiplexes each frame into a buffer, whose pieces are its packets.
class CBufferedFrame2Packet : public IFrame2Packet {
public:
    /// A frame that would come to more is refused. There is room for one as large as the ZVAV framing allows, with
    /// the headers of its packets.
    static constexpr size_t kCapacity = MediaBase::kZVAVFrameSizeLimit / 16 * 17;

    size_t packetCount() const override { return m_pieceEnds.size(); }
    size_t nextSize() const override { return m_next < m_pieceEnds.size() ? m_pieceEnds[m_next] - readOffset() : 0; }
    size_t write(MutableByteView out) override;
    bool advance() override;
    size_t bytesLeft() const override { return m_buffer.size() - readOffset(); }

    /// All the packets of the latest frame, until the next.
    ByteView contents() const { return m_buffer; }

protected:
    void clear();
    Bytes& buffer() { return m_buffer; }
    void endPieceAt(size_t offset) { m_pieceEnds.push_back(offset); }

private:
    size_t readOffset() const { return m_next == 0 ? 0 : m_pieceEnds[m_next - 1]; }

    Bytes m_buffer;
    std::vector<size_t> m_pieceEnds;
    size_t m_next = 0;
};

} // namespace Zarvo::StreamSvr
