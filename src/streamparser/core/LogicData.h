#pragma once

#include "mediabase/Bytes.h"
#include "streamparser/Codes.h"

#include <cstdint>
#include <optional>

namespace Zarvo::StreamParser {

/// A parser's window on its stream: the bytes kept from earlier inputs, then the latest input, in one contiguous block.
/// Views into it are valid until the next input. Every read is checked. One thread at a time.
class CLogicData {
public:
    struct FramePositions {
        uint64_t payload = 0;
        uint64_t frame = 0;
    };

    /// Drops what the last parse did not keep (everything, if it never called keepFrom) and appends a copy of `data`,
    /// or, when `data` is what was written to the room just given, takes it where it lies.
    void input(ByteView data);

    /// Drops what the last parse did not keep and gives room for `size` bytes behind what is kept, so that a reader can
    /// put its next input there instead of having it copied. Views into the window end here, as at an input.
    MutableByteView room(size_t size);

    /// Adds `data` to the window as it stands, dropping nothing.
    void append(ByteView data);

    /// The bytes from `pos` on start the next window. kBadArgument beyond the end.
    Result keepFrom(size_t pos);

    /// How many bytes the next window will start with.
    size_t kept() const { return total() - m_consumed; }

    /// Drops everything. Stream offsets run on, so what a parser remembers of the old bytes never fits the new ones.
    void reset();

    size_t total() const { return m_end - m_begin; }

    /// The offset of position 0 in the stream. State that outlives a parse is best kept as stream offsets.
    uint64_t base() const { return m_base; }

    ByteView bytes() const { return ByteView(m_storage).subspan(m_begin, total()); }

    bool has(size_t pos, size_t length) const { return pos <= total() && length <= total() - pos; }

    /// Empty unless the whole range is there.
    ByteView span(size_t pos, size_t length) const
    {
        return has(pos, length) ? bytes().subspan(pos, length) : ByteView();
    }

    /// From `pos` to the end.
    ByteView from(size_t pos) const { return pos <= total() ? bytes().subspan(pos) : ByteView(); }

    /// 0 outside the window.
    uint8_t byteAt(size_t pos) const { return pos < total() ? m_storage[m_begin + pos] : 0; }

    std::optional<uint16_t> readU16BE(size_t pos) const;
    std::optional<uint16_t> readU16LE(size_t pos) const;
    std::optional<uint32_t> readU32BE(size_t pos) const;
    std::optional<uint32_t> readU32LE(size_t pos) const;

    /// Notes where the frame being delivered lies in the window; the getter answers in stream offsets.
    void setFramePositions(size_t payloadPos, size_t framePos);
    FramePositions getFramePositions() const { return m_framePositions; }

private:
    static constexpr size_t kAlignment = 64;

    void dropConsumed();
    bool roomIsAligned() const;
    void moveTo(size_t start);

    Bytes m_storage;       ///< Its bytes from the end on are spare.
    size_t m_begin = 0;    ///< Where position 0 lies in the storage.
    size_t m_end = 0;      ///< Where the window ends in the storage.
    size_t m_consumed = 0; ///< The first position that survives the next input.
    uint64_t m_base = 0;
    FramePositions m_framePositions;
};

} // namespace Zarvo::StreamParser
