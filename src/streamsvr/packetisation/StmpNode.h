#pragma once

#include "mediabase/Bytes.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace Zarvo::StreamSvr {

/// The few bytes that a payload format puts before a piece: a start code, an FU header, an ADTS header.
class StmpSubHeader {
public:
    static constexpr size_t kCapacity = 16;

    void append(ByteView bytes);
    void append(std::initializer_list<uint8_t> bytes) { append(ByteView(bytes.begin(), bytes.size())); }
    void appendBe16(size_t value) { append({static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}); }
    void clear() { m_size = 0; }
    ByteView view() const { return {m_bytes.data(), m_size}; }

private:
    std::array<uint8_t, kCapacity> m_bytes{};
    size_t m_size = 0;
};

/// One packet of a frame being cut, or one piece of a frame being put together. It refers to the caller's bytes, so
/// they are copied only once, when it is written. Its fields are written in their order.
struct StmpNode {
    Bytes header;
    StmpSubHeader subHeader;
    std::vector<ByteView> extensions; ///< Up to the first empty one.
    ByteView payload;
    /// Where the packet's first sound comes after the frame's time: so many samples of each channel at this rate, or
    /// where the rate is 0, so many of all channels together at the clock's rate.
    uint32_t samplesLater = 0;
    uint32_t sampleRate = 0;

    size_t size() const;
    /// Fills the start of `out`, which must hold `size()` bytes, and returns the rest.
    MutableByteView write(MutableByteView out) const;
    void reset();
};

size_t totalSize(std::span<const StmpNode> nodes);

/// The nodes of one frame. Their memory serves frame after frame, so a running stream does not allocate.
class StmpNodeList {
public:
    /// Appends a node with nothing but this payload. References to earlier nodes end here.
    StmpNode& add(ByteView payload = {});
    void clear() { m_used = 0; }

    size_t size() const { return m_used; }
    bool empty() const { return m_used == 0; }
    StmpNode& front() { return m_nodes.front(); }
    std::span<const StmpNode> view() const { return {m_nodes.data(), m_used}; }

private:
    std::vector<StmpNode> m_nodes;
    size_t m_used = 0;
};

} // namespace Zarvo::StreamSvr
