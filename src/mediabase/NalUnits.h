#pragma once

#include "mediabase/Bytes.h"

#include <array>
#include <optional>

/// Start codes and NAL units of Annex B byte streams. MPEG-2 and MPEG-4 video share the start code.
namespace Zarvo::MediaBase {

inline constexpr std::array<uint8_t, 3> kShortStartCode = {0, 0, 1};
inline constexpr std::array<uint8_t, 4> kLongStartCode = {0, 0, 0, 1};

/// 00 00 01 `code`, read as one big-endian word.
constexpr uint32_t startCodeWord(uint8_t code)
{
    return 0x100U | code;
}

constexpr bool isStartCodeWord(uint32_t word)
{
    return word >> 8 == 1;
}

/// The offset of the first 00 00 01 that begins at or after `from`, or `data.size()` when there is none.
size_t findStartCode(ByteView data, size_t from = 0);

/// The units without the zeros behind the last of them: no unit ends in 00, so they belong to a start code that
/// follows, as where a muxer splits the stream just before the 00 00 01 of the next picture.
ByteView withoutTrailingZeros(ByteView annexB);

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

/// A start code and what follows it, for readers that have no use for the end of the unit.
struct StartCode {
    size_t position = 0; ///< Of its first zero.
    uint8_t code = 0;    ///< The byte behind 00 00 01.
    ByteView body;       ///< Everything behind that byte, to the end of the data.

    /// Where to look for the next one: a code byte of 0 may already be its first zero.
    size_t codePosition() const { return position + kShortStartCode.size(); }
};

/// The first start code that begins at or after `from` and whose code byte is there too.
std::optional<StartCode> nextStartCode(ByteView data, size_t from = 0);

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

constexpr int svacNalType(uint8_t firstByte)
{
    return firstByte >> 2 & 0x0F;
}

namespace SvacNal {
constexpr int kSlice = 1;
constexpr int kIdrSlice = 2;
constexpr int kEnhancementIdrSlice = 4;
constexpr int kSei = 6;
constexpr int kSps = 7;
constexpr int kPps = 8;
constexpr int kSecurityParameters = 9;

constexpr bool isSlice(int type)
{
    return type >= kSlice && type <= kEnhancementIdrSlice;
}
} // namespace SvacNal

} // namespace Zarvo::MediaBase
