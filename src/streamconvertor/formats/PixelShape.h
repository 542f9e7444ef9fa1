#pragma once

#include "mediabase/Bytes.h"
#include "streamparser/ParserFrameInfo.h"

namespace Zarvo::StreamConvertor {

/// For the destinations whose container has no place for the pixels' shape: where the source's container states
/// another shape than the pictures' own headers, it writes the container's into those headers, all else bit for bit as
/// it was. One thread at a time.
class CPixelShapeInHeaders {
public:
    /// `frame`, or a copy whose headers state the shape. The copy's bytes last until the next call.
    StreamParser::ParserFrameInfo shaped(const StreamParser::ParserFrameInfo& frame);

    /// Whether pictures went out whose shape their headers could not state, as a display aspect that MPEG-2 or a
    /// pixels' shape that MPEG-1 has no value for, or an SPS that could not be read: players show them as those
    /// headers say.
    bool leftOut() const { return m_leftOut; }

private:
    Bytes m_bytes;
    bool m_leftOut = false;
};

} // namespace Zarvo::StreamConvertor
