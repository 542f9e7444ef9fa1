#include "streamparser/elementary/RawH265Stream.h"

#include <utility>

namespace Zarvo::StreamParser {

using namespace MediaBase;

void CRawH265Stream::onUnitBoundary(ByteView previous, const StartCode& start)
{
    if (previous.empty())
        m_pictureSeen = false;

    const int type = h265NalType(start.code);
    const bool newPicture = H265Nal::isSlice(type) && CH265ESParser::isFirstSegment(start);
    // An access unit delimiter, where there is one, is the first unit of the next picture.
    if (!newPicture && !H265Nal::isParameterSet(type) && type != H265Nal::kAccessUnitDelimiter)
        return;
    if (!std::exchange(m_pictureSeen, newPicture))
        return;

    ParserFrameInfo frame = cutAccessUnit(Cut::BeforeNewUnit, EncodeType::H265);
    m_codec.fill(frame.payloadBytes(), frame);
    frameHelper().applyKeyFrameProperties(frame);
    deliverFrame(frame);
}

} // namespace Zarvo::StreamParser
