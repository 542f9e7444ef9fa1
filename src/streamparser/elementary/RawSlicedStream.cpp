/*
 * Turns the boundaries between NAL units into access units. At each boundary the unit that has
 * just ended is judged: a first slice opens a picture or completes the held field, and a unit that
 * is no slice ends the picture. What m_pending holds then leaves as a frame with the size and rate
 * of the last SPS.
 */
#include "streamparser/elementary/RawSlicedStream.h"

#include <utility>

namespace Zarvo::StreamParser {

using MediaBase::PictureStructure;
using UnitKind = CSlicedESParser::UnitKind;

void CRawSlicedStream::onUnitBoundary(ByteView previous, const MediaBase::StartCode& start)
{
    const UnitKind kind = std::exchange(m_unitKind, m_codec->unitKind(start.code));
    if (previous.empty()) {
        m_pending.reset();
    } else if (kind == UnitKind::Slice) {
        const auto slice = m_codec->parseSliceHeader(previous);
        if (slice && slice->firstMacroblock == 0)
            onPicture(*slice);
    } else {
        // The held picture must leave before a new SPS is read, or it would carry the size and
        // rate of the next sequence.
        endAccessUnit(FrameStatus::Good);
        if (kind == UnitKind::Sps)
            m_sequence = m_codec->parseSps(previous);
    }
}

void CRawSlicedStream::onPicture(const CSlicedESParser::Slice& firstSlice)
{
    if (m_pending) {
        const PictureStructure held = m_pending->structure;
        // A top field and then a bottom field make one frame of the first field's type; a second
        // top field instead sends the first away as Incomplete.
        if (held == PictureStructure::TopField && firstSlice.structure != held) {
            m_pending->structure = PictureStructure::Frame;
            return;
        }
        endAccessUnit(held == PictureStructure::Frame ? FrameStatus::Good : FrameStatus::Incomplete);
    }
    m_pending = Pending{firstSlice.frameType, firstSlice.structure};
}

void CRawSlicedStream::endAccessUnit(FrameStatus status)
{
    if (!m_pending)
        return;
    // The unit that has just ended belongs to what comes next, so the cut lies before it.
    ParserFrameInfo frame = cutAccessUnit(Cut::BeforePreviousUnit, m_codec->encodeType());
    frame.frameSubType = m_pending->frameType;
    frame.width = m_sequence.width;
    frame.height = m_sequence.height;
    frame.frameRate = m_sequence.frameRate;
    frame.frameDuration = m_sequence.frameDuration;
    frame.frameStatus = status;
    m_pending.reset();
    deliverFrame(frame);
}

} // namespace Zarvo::StreamParser
