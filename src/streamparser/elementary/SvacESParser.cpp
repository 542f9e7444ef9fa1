/*
 * Reads the sequence and slice headers of SVAC in two ways. The fill method describes a whole
 * access unit from its own bytes and stores nothing, while parseSps and parseSliceHeader serve a
 * caller that meets the units one by one. There the order matters: the layout of a slice header
 * depends on m_frameOnly, which parseSps sets.
 */
#include "streamparser/elementary/SvacESParser.h"

#include "mediabase/SpsSyntax.h"
#include "streamparser/elementary/StartCodes.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

/// Headers are looked for, and read, only this far.
constexpr size_t kHeadSize = 256;

ByteView headOf(ByteView data)
{
    return data.first(std::min(data.size(), kHeadSize));
}

bool isSlice(uint8_t nalHeader)
{
    return SvacNal::isSlice(svacNalType(nalHeader));
}

bool isIdr(int type)
{
    return type == SvacNal::kIdrSlice || type == SvacNal::kEnhancementIdrSlice;
}

struct SequenceFields {
    int32_t width = 0;
    int32_t height = 0;
    bool frameOnly = true;
    bool doubled = false;
    int32_t frameRate = 0;
};

SequenceFields readSequenceFields(ByteView nalUnit, size_t headerSize)
{
    const Bytes payload = nalPayload(nalUnit, headerSize, kHeadSize);
    BitReader in(payload);
    const auto readSide = [&in] {
        constexpr int32_t kMacroblockSide = 16;
        // The stream holds the number of macroblocks less one: 119 gives 120 * 16 = 1920. The
        // bound keeps the side within kMaxPictureSide, and a failed read gives 0.
        const int32_t macroblocks = readBoundedUe(in, kMaxPictureSide / kMacroblockSide - 1) + 1;
        return in.ok() ? macroblocks * kMacroblockSide : 0;
    };

    SequenceFields fields;
    in.skip(16);    // profile, level
    in.ue();        // the set's id
    in.skip(2);     // chroma format
    skipUes(in, 2); // bit depths
    fields.width = readSide();
    fields.height = readSide();
    fields.frameOnly = in.flag();
    in.skip(1);
    fields.doubled = in.flag();
    const bool hasVui = in.flag();
    // The timing flag is there only behind a set VUI flag, so the short circuit also keeps a bit
    // from being read that does not exist. Without timing, rateOrDefault gets 0.
    fields.frameRate = rateOrDefault(hasVui && in.flag() ? readVideoTiming(in, 1).frameRate : 0);
    return fields;
}

/// Encoders round these two sizes to whole macroblocks, and the stream has no cropping to say so.
int32_t displayHeight(const SequenceFields& fields)
{
    if (fields.width == 1920 && fields.height == 1072)
        return 1080;
    return fields.width == 1280 && fields.height == 736 ? 720 : fields.height;
}

} // namespace

int CSvacESParser::fill(ByteView data, ParserFrameInfo& frame)
{
    const auto slice = findCode(data, isSlice);
    frame.frameSubType = slice ? frameType(data.subspan(slice->position)) : FrameSubType::Unclassified;

    // The sequence header is looked for only before the first slice, which spares a scan of the
    // picture data.
    const ByteView headers = slice ? data.first(slice->position) : data;
    const auto sps = findCode(headers, [](uint8_t code) { return svacNalType(code) == SvacNal::kSps; });
    const ByteView unit = sps ? openUnit(data, *sps) : data;
    // The lowest bit of the unit's first byte tells that its header has two bytes, not one.
    const bool longHeader = !unit.empty() && unit[0] & 1;
    const SequenceFields fields = readSequenceFields(unit, longHeader ? 2 : 1);
    const int32_t scale = fields.doubled ? 2 : 1;
    frame.width = fields.width * scale;
    // The height is corrected before it is doubled: 1920 x 1072 with the doubled flag gives 3840 x
    // 2160.
    frame.height = displayHeight(fields) * scale;
    frame.frameRate = fields.frameRate;
    return slice ? 0 : -1;
}

FrameSubType CSvacESParser::frameType(ByteView data) const
{
    const auto slice = findCode(data, isSlice);
    // Data without a slice counts as P here, whereas fill calls it Unclassified.
    return slice && isIdr(svacNalType(slice->code)) ? FrameSubType::I : FrameSubType::P;
}

bool CSvacESParser::hasPicture(ByteView data) const
{
    // A slice that begins behind the first 256 bytes is not found.
    return findCode(headOf(data), isSlice).has_value();
}

bool CSvacESParser::startsPicture(ByteView data) const
{
    const auto opensPicture = [](uint8_t code) {
        const int type = svacNalType(code);
        return SvacNal::isSlice(type) || (type >= SvacNal::kSei && type <= SvacNal::kSecurityParameters);
    };
    return findCode(headOf(data), opensPicture).has_value();
}

CSlicedESParser::UnitKind CSvacESParser::unitKind(uint8_t nalHeader) const
{
    if (isSlice(nalHeader))
        return UnitKind::Slice;
    return svacNalType(nalHeader) == SvacNal::kSps ? UnitKind::Sps : UnitKind::Other;
}

CSlicedESParser::Sequence CSvacESParser::parseSps(ByteView data)
{
    const auto start = nextStartCode(data);
    const SequenceFields fields = readSequenceFields(start ? openUnit(data, *start) : ByteView(), 1);
    m_frameOnly = fields.frameOnly;
    return {fields.width, fields.height, fields.frameRate, !fields.frameOnly};
}

std::optional<CSlicedESParser::Slice> CSvacESParser::parseSliceHeader(ByteView data) const
{
    // Indexed by slice type: 2 and 5 give I, while 6 and more are Unclassified.
    constexpr FrameSubType kTypes[] = {FrameSubType::P, FrameSubType::B, FrameSubType::I,
                                       FrameSubType::P, FrameSubType::B, FrameSubType::I};

    const auto start = nextStartCode(data);
    if (!start)
        return std::nullopt;
    const Bytes payload = nalPayload(openUnit(data, *start), 1, kSliceHeaderBytes);
    BitReader in(payload);
    Slice slice;
    in.ue(); // the PPS's id
    slice.frameNumber = in.bits(8);
    // This id and the field flags below are present only in some slices. Reading one that is
    // absent, or missing one that is present, would shift firstMacroblock and sliceType.
    if (isIdr(svacNalType(start->code)))
        in.ue(); // the IDR picture's id
    if (!m_frameOnly && in.flag())
        slice.structure = in.flag() ? PictureStructure::BottomField : PictureStructure::TopField;
    slice.firstMacroblock = in.ue();
    slice.sliceType = in.ue();
    slice.frameType = slice.sliceType < std::size(kTypes) ? kTypes[slice.sliceType] : FrameSubType::Unclassified;
    // The reader is asked once, after the last field, so a header cut short yields no slice.
    return in.ok() ? std::optional(slice) : std::nullopt;
}

} // namespace Zarvo::StreamParser
