#pragma once

#include "mediabase/Bytes.h"

#include <array>
#include <optional>

/// Start codes and NAL units of Annex B byte streams. MPEG-2 and MPEG-4 video share the start code.
namespace Zarvo::MediaBase {

inline constexpr std::array<uint8_t, 3> kShortStartCode = {0, 0, 1};
inline constexpr std::array<uint8_t, 4> kLongStartCode = {0, 0, 0, 1};

/// The offset of the first 00 00 01 that begins at or after `from`, or `data.size()` when there is none.
size_t findStartCode(ByteView data, size_t from = 0);

/// Walks the NAL units of a buffer that it does not own. One thread at a time.
class NalReader {
public:
    explicit NalReader(ByteView annexB) : m_data(annexB), m_startCode(findStartCode(annexB)) {}

    /// The next unit, never empty, without its start code and without the zeros in front of the following one.
    std::optional<ByteView> next();

private:
    ByteView m_data;
    size_t m_startCode;
};

/// The unit's bytes without the 03 of each 00 00 03, ready for a BitReader.
Bytes removeEmulationPrevention(ByteView nal);

constexpr uint8_t h264NalType(uint8_t firstByte)
{
    return firstByte & 0x1F;
}

constexpr uint8_t h265NalType(uint8_t firstByte)
{
    return firstByte >> 1 & 0x3F;
}

} // namespace Zarvo::MediaBase
