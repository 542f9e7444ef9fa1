/*
 * Reads parameter sets up to the first slice, then decodes that slice's kind with them. The SPS,
 * the PPS and the subtype outlive the call, so an access unit without parameter sets uses those of
 * an earlier one. CRawH265Stream shares the first-segment test to find where pictures begin.
 */
#include "streamparser/elementary/H265ESParser.h"

#include "streamparser/elementary/StartCodes.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

bool isSlice(uint8_t nalHeader)
{
    return H265Nal::isSlice(h265NalType(nalHeader));
}

} // namespace

int CH265ESParser::fill(ByteView data, ParserFrameInfo& frame)
{
    m_frameType = subTypeOf(readUpToFirstSlice(data));
    frame.frameSubType = m_frameType;
    // These are set even when the result is -1, from whichever SPS was stored last.
    frame.width = m_sps.width;
    frame.height = m_sps.height;
    frame.frameRate = rateOrDefault(m_sps.frameRate);
    frame.frameDuration = m_sps.frameDuration;
    frame.reorderFrames = m_sps.reorderPictures;
    return m_frameType == FrameSubType::Unclassified ? -1 : 0;
}

PictureKind CH265ESParser::readUpToFirstSlice(ByteView data)
{
    for (auto start = nextStartCode(data); start; start = nextStartCode(data, start->codePosition())) {
        const int type = h265NalType(start->code);
        // A parameter set that does not parse leaves the former one in force. Those behind the
        // first slice are not read, as the loop returns there.
        if (type == H265Nal::kSps)
            m_sps = parseH265Sps(wholeUnit(data, *start)).value_or(m_sps);
        else if (type == H265Nal::kPps)
            m_pps = parseH265Pps(wholeUnit(data, *start)).value_or(m_pps);
        else if (H265Nal::isSlice(type))
            return parseH265SliceKind(openUnit(data, *start), m_sps, m_pps);
    }
    return PictureKind::Unknown;
}

bool CH265ESParser::hasPicture(ByteView data) const
{
    return findCode(data, isSlice).has_value();
}

bool CH265ESParser::startsPicture(ByteView data) const
{
    // An access unit delimiter is the first unit of its picture wherever there is one.
    const auto start = findCode(data, [](uint8_t code) {
        const int type = h265NalType(code);
        return isSlice(code) || H265Nal::isParameterSet(type) || type == H265Nal::kAccessUnitDelimiter;
    });
    // The first matching unit decides. A later segment of a picture already begun has the flag
    // clear and gives false.
    return start && (!isSlice(start->code) || isFirstSegment(*start));
}

bool CH265ESParser::isFirstSegment(const StartCode& start)
{
    // The body begins with the second byte of the NAL header.
    return start.body.size() > 1 && start.body[1] & 0x80;
}

} // namespace Zarvo::StreamParser
