/*
 * Picks picture size, frame rate, coding type and reordering facts out of MPEG-1 and MPEG-2 video
 * headers, bit by bit. The parse functions take one header body that the caller has already
 * located; isMpeg1Sequence walks the start codes itself and lets the sequence extension reader
 * judge what follows. That reader alone checks for a body that ends early, and parseMpeg2LowDelay
 * passes its verdict on.
 */
#include "mediabase/Mpeg2Headers.h"

#include "mediabase/BitReader.h"
#include "mediabase/NalUnits.h"

#include <array>

namespace Zarvo::MediaBase {

Mpeg2SequenceHeader parseMpeg2SequenceHeader(ByteView body)
{
    // The index has four bits, so it stays within the 16 entries; codes above 8 meet the zeros
    // that fill the array. The bytes 2D 02 40 33 give 720 by 576, aspect code 3 and rate code 3,
    // hence 25.
    constexpr std::array<int, 16> kFrameRates = {0, 24, 24, 25, 30, 30, 50, 60, 60};

    BitReader in(body);
    Mpeg2SequenceHeader header;
    header.width = static_cast<int>(in.bits(12));
    header.height = static_cast<int>(in.bits(12));
    header.aspectRatioCode = static_cast<int>(in.bits(4));
    header.frameRateCode = static_cast<int>(in.bits(4));
    header.frameRate = kFrameRates[header.frameRateCode];
    return header;
}

PictureKind parseMpeg2PictureKind(ByteView body)
{
    constexpr std::array kKinds = {PictureKind::Unknown, PictureKind::I, PictureKind::P, PictureKind::B};

    BitReader in(body);
    in.skip(10); // temporal_reference
    const uint32_t codingType = in.bits(3);
    // Three bits reach 7, past the table's four entries, so types 4 to 7 must be caught here.
    return codingType < kKinds.size() ? kKinds[codingType] : PictureKind::Unknown;
}

uint32_t parseMpeg2TemporalReference(ByteView body)
{
    BitReader in(body);
    return in.bits(10);
}

std::optional<Mpeg2SequenceExtension> parseMpeg2SequenceExtension(ByteView body)
{
    constexpr uint32_t kSequenceExtension = 1;
    // Profile and level, progressive_sequence, chroma_format, the size and bit rate extensions, a marker and the
    // buffer size extension.
    constexpr int kBitsBeforeLowDelay = 8 + 1 + 2 + 2 + 2 + 12 + 1 + 8;

    BitReader in(body);
    if (in.bits(4) != kSequenceExtension)
        return std::nullopt;
    // 36 bits: with the four of the identifier, low_delay is the top bit of the sixth byte.
    in.skip(kBitsBeforeLowDelay);
    Mpeg2SequenceExtension extension;
    extension.lowDelay = in.flag();
    extension.frameRateExtensionN = static_cast<int>(in.bits(2));
    extension.frameRateExtensionD = static_cast<int>(in.bits(5));
    return in.ok() ? std::optional(extension) : std::nullopt;
}

std::optional<bool> parseMpeg2LowDelay(ByteView body)
{
    const auto extension = parseMpeg2SequenceExtension(body);
    return extension ? std::optional(extension->lowDelay) : std::nullopt;
}

std::optional<bool> isMpeg1Sequence(ByteView picture)
{
    // MPEG-2 puts its sequence extension right behind the sequence header; MPEG-1 has none.
    for (auto start = nextStartCode(picture); start; start = nextStartCode(picture, start->codePosition())) {
        if (start->code != Mpeg2Code::kSequenceHeader)
            continue;
        const auto next = nextStartCode(picture, start->codePosition());
        // A header with no start code after it counts as MPEG-1, as does one followed by a
        // different or truncated extension.
        return !next || next->code != Mpeg2Code::kExtension || !parseMpeg2SequenceExtension(next->body);
    }
    return std::nullopt;
}

} // namespace Zarvo::MediaBase
