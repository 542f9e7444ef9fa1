/*
 * Finds where a video frame ends by walking the start codes behind its first word. When the data
 * runs out, the scan position and the picture flag are kept together, so that the next call goes
 * on from there.
 */
#include "streamparser/elementary/RawMpegStream.h"

#include "mediabase/NalUnits.h"

namespace Zarvo::StreamParser {

using MediaBase::nextStartCode;

bool CRawMpegStream::cutVideoFrame(const CLogicData& window, size_t pos, uint8_t pictureCode, size_t maxHeaderSize,
                                   ParserFrameInfo& frame)
{
    if (!window.has(pos, kHeadSize))
        return false;
    const auto resumed = m_endSearch.resume(window, pos);
    // The scan begins behind the frame's own start word, so a frame that opens with the picture
    // itself is noticed here.
    if (!resumed)
        m_pictureSeen = startWord() == startCodeWord(pictureCode);

    size_t from = resumed.value_or(pos + kWordSize);
    while (const auto start = nextStartCode(window.bytes(), from)) {
        const size_t length = start->position - pos;
        if ((m_pictureSeen || length + kWordSize > maxHeaderSize) && isFrameStart(startCodeWord(start->code))) {
            frame.frameType = FrameType::Video;
            frame.streamType = getStreamType();
            frame.sequence = nextVideoSequence();
            frame.deinterlace = kWholeFrame;
            frame.setFrameAndPayload(window.span(pos, length));
            m_endSearch = {};
            return true;
        }
        m_pictureSeen |= start->code == pictureCode;
        from = start->position + kWordSize;
    }
    m_endSearch.suspend(window, pos, startOfCutWord(window, from));
    return false;
}

} // namespace Zarvo::StreamParser
