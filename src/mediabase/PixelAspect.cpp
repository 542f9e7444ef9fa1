#include "mediabase/PixelAspect.h"

#include "mediabase/H264Headers.h"
#include "mediabase/H265Headers.h"
#include "mediabase/SpsSyntax.h"

#include <bit>
#include <numeric>

namespace Zarvo::MediaBase {

namespace {

constexpr uint32_t kExtendedSar = 255;
constexpr size_t kNalHeaderSize = 1;

/// H.264 and H.265, Table E-1, from index 1 on.
constexpr PixelAspect kSampleAspects[] = {{1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11},
                                          {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33},
                                          {160, 99}, {4, 3},   {3, 2},   {2, 1}};

/// MPEG-4 Visual's pixel aspect ratios, from index 1 on; index 15 states the shape in two bytes.
constexpr PixelAspect kMpeg4PixelAspects[] = {{1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};
constexpr uint32_t kMpeg4ExtendedPar = 15;

/// MPEG-2's display aspects, from index 2 on; index 1 means square pixels.
constexpr PixelAspect kMpeg2DisplayAspects[] = {{4, 3}, {16, 9}, {221, 100}};
constexpr uint32_t kMpeg2SquarePixels = 1;

/// MPEG-1's pel aspect ratios, a pixel's height to its width, that are a ratio of small numbers: 0.7031 and 0.8437,
/// those of 16:9 pictures of 625 and 525 lines. Players round the table's other values each their own way.
struct Mpeg1PelAspect {
    uint32_t code = 0;
    PixelAspect aspect;
};
constexpr Mpeg1PelAspect kMpeg1PelAspects[] = {{1, {1, 1}}, {3, {64, 45}}, {6, {32, 27}}};

/// The sequence header with its aspect code, the four bits after the picture's size, made `code`.
Bytes withAspectCode(ByteView header, uint32_t code)
{
    constexpr size_t kAspectByte = 4;
    Bytes rewritten(header.begin(), header.end());
    rewritten[kAspectByte] = static_cast<uint8_t>(code << 4 | (rewritten[kAspectByte] & 0x0F));
    return rewritten;
}

template <size_t N>
std::optional<uint32_t> indexIn(const PixelAspect (&table)[N], PixelAspect aspect)
{
    for (size_t i = 0; i < N; ++i) {
        if (table[i].sameShape(aspect))
            return static_cast<uint32_t>(i + 1);
    }
    return std::nullopt;
}

/// Where the rbsp_stop_one_bit stands, in bits; nothing where the payload has none.
std::optional<size_t> stopBitOf(ByteView payload)
{
    for (size_t byte = payload.size(); byte-- > 0;) {
        if (payload[byte] != 0)
            return 8 * byte + 7 - static_cast<size_t>(std::countr_zero(payload[byte]));
    }
    return std::nullopt;
}

} // namespace

bool PixelAspect::sameShape(const PixelAspect& other) const
{
    if (square() || other.square())
        return square() == other.square();
    return uint64_t{width} * other.height == uint64_t{height} * other.width;
}

PixelAspect PixelAspect::of(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        return {};
    const uint64_t common = std::gcd(width, height);
    width /= common;
    height /= common;
    if (width > UINT32_MAX || height > UINT32_MAX)
        return {};
    return {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

PixelAspect sampleAspectOfIdc(uint32_t idc)
{
    return idc >= 1 && idc <= std::size(kSampleAspects) ? kSampleAspects[idc - 1] : PixelAspect{};
}

PixelAspect readSampleAspect(BitReader& in)
{
    if (!in.flag())
        return {};
    const uint32_t idc = in.bits(8);
    if (idc != kExtendedSar)
        return sampleAspectOfIdc(idc);
    const uint32_t width = in.bits(16);
    return PixelAspect::of(width, in.bits(16));
}

bool writeSampleAspect(BitWriter& out, PixelAspect aspect)
{
    constexpr uint32_t kLargestSide = 0xFFFF;

    out.flag(true);
    if (const auto idc = indexIn(kSampleAspects, aspect)) {
        out.bits(*idc, 8);
        return true;
    }
    if (aspect.width > kLargestSide || aspect.height > kLargestSide)
        return false;
    out.bits(kExtendedSar, 8);
    out.bits(aspect.width, 16);
    out.bits(aspect.height, 16);
    return true;
}

namespace {

constexpr size_t kH265NalHeaderSize = 2;
/// The VUI's parts besides the shape. Of H.264: overscan, video signal type, chroma location, timing, the two HRDs,
/// picture structure and bitstream restriction. Of H.265: overscan, video signal type, chroma location, neutral
/// chroma, field sequence, frame-field information, default display window, timing and bitstream restriction.
constexpr unsigned kH264VuiParts = 8;
constexpr unsigned kH265VuiParts = 9;

/// Where an SPS of H.264 or H.265 states its VUI, and what follows it.
struct SpsVuiPlace {
    size_t headerSize = 0;
    size_t vuiFlagBit = 0; ///< 0 where the SPS could not be read so far.
    PixelAspect stated;
    /// The flags of the VUI's other parts, each 0 in a VUI that states the shape alone.
    unsigned absentParts = 0;
    bool spsEndsWithVui = false; ///< H.264's; H.265's extensions follow it.
};

ReshapedHeader reshapeSps(ByteView nalUnit, const SpsVuiPlace& sps, PixelAspect aspect)
{
    if (sps.vuiFlagBit == 0)
        return {};
    if (sps.stated.sameShape(aspect))
        return {.carried = true};
    const Bytes payload = nalPayload(nalUnit, sps.headerSize);
    const auto stopBit = stopBitOf(payload);
    if (!stopBit || *stopBit <= sps.vuiFlagBit)
        return {};

    BitReader in(payload);
    BitWriter out;
    out.copy(in, sps.vuiFlagBit);
    const bool hadVui = in.flag();
    out.flag(true);
    if (hadVui)
        readSampleAspect(in);
    if (!writeSampleAspect(out, aspect))
        return {};
    if (!hadVui) {
        if (sps.spsEndsWithVui && in.position() != *stopBit)
            return {};
        out.bits(0, sps.absentParts);
    }
    out.copy(in, *stopBit - in.position());
    out.flag(true); // rbsp_stop_one_bit
    out.alignToByte();
    if (!in.ok())
        return {};
    Bytes unit(nalUnit.begin(), nalUnit.begin() + static_cast<std::ptrdiff_t>(sps.headerSize));
    append(unit, addEmulationPrevention(out.take()));
    return {.carried = true, .rewritten = std::move(unit)};
}

} // namespace

ReshapedHeader reshapeH264Sps(ByteView nalUnit, PixelAspect aspect)
{
    const auto sps = parseH264Sps(nalUnit);
    return sps ? reshapeSps(nalUnit, {kNalHeaderSize, sps->vuiFlagBit, sps->pixelAspect, kH264VuiParts, true}, aspect)
               : ReshapedHeader{};
}

ReshapedHeader reshapeH265Sps(ByteView nalUnit, PixelAspect aspect)
{
    const auto sps = parseH265Sps(nalUnit);
    return sps ? reshapeSps(nalUnit, {kH265NalHeaderSize, sps->vuiFlagBit, sps->pixelAspect, kH265VuiParts, false},
                            aspect)
               : ReshapedHeader{};
}

ReshapedHeader reshapeMpeg4Vol(ByteView header, PixelAspect aspect)
{
    constexpr unsigned kParSide = 8;
    constexpr uint32_t kLargestSide = 0xFF;

    BitReader in(header);
    in.skip(8 + 1 + 8); // the start code's byte, random_accessible_vol, video_object_type_indication
    if (in.flag())
        in.skip(4 + 3); // video_object_layer_verid, video_object_layer_priority
    const size_t fieldAt = in.position();
    const uint32_t info = in.bits(4);
    PixelAspect stated;
    if (info == kMpeg4ExtendedPar) {
        const uint32_t width = in.bits(kParSide);
        stated = PixelAspect::of(width, in.bits(kParSide));
    } else if (info >= 1 && info <= std::size(kMpeg4PixelAspects)) {
        stated = kMpeg4PixelAspects[info - 1];
    }
    if (!in.ok())
        return {};
    if (stated.sameShape(aspect))
        return {.carried = true};

    BitWriter out;
    BitReader again(header);
    out.copy(again, fieldAt);
    if (const auto index = indexIn(kMpeg4PixelAspects, aspect)) {
        out.bits(*index, 4);
    } else if (aspect.width <= kLargestSide && aspect.height <= kLargestSide) {
        out.bits(kMpeg4ExtendedPar, 4);
        out.bits(aspect.width, kParSide);
        out.bits(aspect.height, kParSide);
    } else {
        return {};
    }
    // The field grows or shrinks by whole bytes, so the rest keeps its stuffing to the next start code.
    out.copy(in, in.remaining());
    return {.carried = true, .rewritten = out.take()};
}

ReshapedHeader reshapeMpeg2Sequence(ByteView header, PixelAspect aspect, bool displayExtension)
{
    BitReader in(header);
    in.skip(8); // the start code's byte
    const uint32_t width = in.bits(12);
    const uint32_t height = in.bits(12);
    const uint32_t code = in.bits(4);
    if (!in.ok() || width == 0 || height == 0 || displayExtension)
        return {};
    const auto pixelsOfDisplay = [&](PixelAspect display) {
        return PixelAspect::of(uint64_t{display.width} * height, uint64_t{display.height} * width);
    };
    const PixelAspect stated = code == kMpeg2SquarePixels ? PixelAspect{1, 1}
                               : code >= 2 && code < 2 + std::size(kMpeg2DisplayAspects)
                                   ? pixelsOfDisplay(kMpeg2DisplayAspects[code - 2])
                                   : PixelAspect{};
    if (stated.stated() && stated.sameShape(aspect))
        return {.carried = true};

    std::optional<uint32_t> wanted;
    if (aspect.square()) {
        wanted = kMpeg2SquarePixels;
    } else {
        for (uint32_t i = 0; i < std::size(kMpeg2DisplayAspects) && !wanted; ++i) {
            if (pixelsOfDisplay(kMpeg2DisplayAspects[i]).sameShape(aspect))
                wanted = i + 2;
        }
    }
    if (!wanted)
        return {};
    return {.carried = true, .rewritten = withAspectCode(header, *wanted)};
}

ReshapedHeader reshapeMpeg1Sequence(ByteView header, PixelAspect aspect)
{
    BitReader in(header);
    in.skip(8 + 12 + 12); // the start code's byte, the width and the height
    const uint32_t code = in.bits(4);
    if (!in.ok())
        return {};
    for (const auto& [each, shape] : kMpeg1PelAspects) {
        if (shape.sameShape(aspect))
            return each == code ? ReshapedHeader{.carried = true}
                                : ReshapedHeader{.carried = true, .rewritten = withAspectCode(header, each)};
    }
    return {};
}

Bytes addEmulationPrevention(ByteView raw)
{
    constexpr uint8_t kEmulationPreventionByte = 3;

    Bytes escaped;
    escaped.reserve(raw.size() + raw.size() / 64);
    size_t zeros = 0;
    for (const uint8_t byte : raw) {
        if (zeros >= 2 && byte <= kEmulationPreventionByte) {
            escaped.push_back(kEmulationPreventionByte);
            zeros = 0;
        }
        escaped.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return escaped;
}

} // namespace Zarvo::MediaBase
