/*
 * Walks the start codes of an access unit and derives the frame's properties from its slice
 * headers and the SPS last parsed. That SPS is state shared by the methods: fill and parseSps
 * replace it, and parseSliceHeader decodes against it. The const methods therefore depend on an
 * SPS that an earlier call has stored; they do not pick up one from their own data.
 */
#include "streamparser/elementary/H264ESParser.h"

#include "streamparser/elementary/StartCodes.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

bool isSlice(uint8_t nalHeader)
{
    return H264Nal::isSlice(h264NalType(nalHeader));
}

} // namespace

int CH264ESParser::fill(ByteView data, ParserFrameInfo& frame)
{
    constexpr auto kBothFields = int32_t(PictureStructure::Frame);

    std::optional<FrameSubType> firstType;
    int32_t fields = 0;
    // Units are taken in stream order because an SPS has to be stored before the slices after it
    // are parsed. Each search resumes at the code byte of the unit just handled, so the same start
    // code is not found twice.
    for (auto start = nextStartCode(data); start; start = nextStartCode(data, start->codePosition())) {
        const ByteView unit = data.subspan(start->position);
        const UnitKind kind = unitKind(start->code);
        if (kind == UnitKind::Sps)
            parseSps(unit);
        if (const auto slice = kind == UnitKind::Slice ? parseSliceHeader(unit) : std::nullopt) {
            firstType = firstType.value_or(slice->frameType);
            fields |= int32_t(slice->structure);
        }
        // One frame slice ends the loop at once. After a field slice the search goes on until the
        // other field turns up or the data ends.
        if (fields == kBothFields)
            break;
    }

    frame.frameSubType = firstType.value_or(FrameSubType::Unclassified);
    // An SPS found on the way stays stored even when this returns -1, so a later call with only
    // slices can use it.
    if (!firstType)
        return -1;
    frame.width = m_sps.width;
    frame.height = m_sps.height;
    frame.frameRate = rateOrDefault(m_sps.frameRate);
    frame.frameDuration = m_sps.frameDuration;
    frame.reorderFrames = m_sps.reorderFrames;
    frame.esParserValue = fields;
    return 0;
}

FrameSubType CH264ESParser::frameType(ByteView data) const
{
    // Only the first slice counts: if its header does not parse, the result is Unclassified, even
    // if a later one would.
    const auto start = findCode(data, isSlice);
    const auto slice = start ? parseSliceHeader(data.subspan(start->position)) : std::nullopt;
    return slice ? slice->frameType : FrameSubType::Unclassified;
}

bool CH264ESParser::hasPicture(ByteView data) const
{
    return findCode(data, isSlice).has_value();
}

bool CH264ESParser::startsPicture(ByteView data) const
{
    for (auto start = nextStartCode(data); start; start = nextStartCode(data, start->codePosition())) {
        const int type = h264NalType(start->code);
        // In the standard's numbering this range holds SEI, SPS, PPS and the access unit
        // delimiter, which precede a picture's slices. Otherwise a slice must begin at macroblock
        // 0, which is also true of a second field.
        if (type >= H264Nal::kSei && type <= H264Nal::kAccessUnitDelimiter)
            return true;
        const auto slice = H264Nal::isSlice(type) ? parseSliceHeader(data.subspan(start->position)) : std::nullopt;
        if (slice && slice->firstMacroblock == 0)
            return true;
    }
    return false;
}

CSlicedESParser::UnitKind CH264ESParser::unitKind(uint8_t nalHeader) const
{
    if (isSlice(nalHeader))
        return UnitKind::Slice;
    return h264NalType(nalHeader) == H264Nal::kSps ? UnitKind::Sps : UnitKind::Other;
}

CSlicedESParser::Sequence CH264ESParser::parseSps(ByteView data)
{
    const auto start = nextStartCode(data);
    const auto sps = start ? parseH264Sps(wholeUnit(data, *start)) : std::nullopt;
    // A failed parse leaves m_sps as it was, so slices are still read with the previous one; the
    // caller gets the default rate and no size.
    if (!sps)
        return {.frameRate = kDefaultFrameRate};
    m_sps = *sps;
    return {sps->width, sps->height, rateOrDefault(sps->frameRate), !sps->frameMbsOnly, sps->frameDuration};
}

std::optional<CSlicedESParser::Slice> CH264ESParser::parseSliceHeader(ByteView data) const
{
    // Only the first start code is looked at, so `data` has to begin with the slice's own unit.
    const auto start = nextStartCode(data);
    const auto slice = start ? parseH264SliceHeader(openUnit(data, *start), m_sps) : std::nullopt;
    if (!slice)
        return std::nullopt;
    return Slice{subTypeOf(slice->kind), slice->firstMbInSlice, slice->sliceType, slice->frameNum, slice->structure};
}

PictureStructure CH264ESParser::pictureStructure(ByteView data) const
{
    PictureStructure structure = PictureStructure::Frame;
    for (auto start = findCode(data, isSlice); start; start = findCode(data, isSlice, start->codePosition())) {
        // A slice that does not parse is passed over and keeps the structure found before it.
        if (const auto slice = parseSliceHeader(data.subspan(start->position)))
            structure = slice->structure;
    }
    return structure;
}

} // namespace Zarvo::StreamParser
