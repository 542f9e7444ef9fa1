// Readers of the MPEG-1 and MPEG-2 video headers (ISO/IEC 13818-2, 6.2). Each takes the bytes that follow the four of
// the start code; missing bytes read as zero. They keep no state: any thread may call them.
#pragma once

#include "mediabase/Bytes.h"
#include "mediabase/PictureKind.h"

#include <cstdint>
#include <optional>

namespace Zarvo::MediaBase {

/// The byte that follows 00 00 01.
namespace Mpeg2Code {
constexpr uint8_t kPicture = 0x00;
constexpr uint8_t kFirstSlice = 0x01;
constexpr uint8_t kLastSlice = 0xAF;
constexpr uint8_t kUserData = 0xB2;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr uint8_t kGroup = 0xB8;

constexpr bool isSlice(uint8_t code)
{
    return code >= kFirstSlice && code <= kLastSlice;
}
} // namespace Mpeg2Code

struct Mpeg2SequenceHeader {
    int width = 0;
    int height = 0;
    int aspectRatioCode = 0;
    int frameRateCode = 0;
    int frameRate = 0; ///< Rounded to the nearest for the standard's codes 1 to 8, else 0.
};

Mpeg2SequenceHeader parseMpeg2SequenceHeader(ByteView body);

/// The picture_coding_type of a picture header.
PictureKind parseMpeg2PictureKind(ByteView body);

/// The temporal_reference of a picture header: its place in the order shown, counted from its group's first picture.
uint32_t parseMpeg2TemporalReference(ByteView body);

struct Mpeg2SequenceExtension {
    bool lowDelay = false; ///< No picture is held back for B pictures.
    /// The sequence header's rate times (n + 1) / (d + 1), for rates that its codes do not name, such as 15 for 25.
    int frameRateExtensionN = 0;
    int frameRateExtensionD = 0;
};

/// Of a sequence extension; nothing for another extension.
std::optional<Mpeg2SequenceExtension> parseMpeg2SequenceExtension(ByteView body);

/// The low_delay flag of a sequence extension; nothing for another extension.
std::optional<bool> parseMpeg2LowDelay(ByteView body);

/// Of a picture with its start codes: whether its sequence header is MPEG-1's, which no sequence extension follows.
/// Nothing for a picture without a sequence header.
std::optional<bool> isMpeg1Sequence(ByteView picture);

} // namespace Zarvo::MediaBase
