#pragma once

#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/StreamParseBase.h"

namespace Zarvo::StreamParser {

/// What bare MPEG-2 and MPEG-4 video have in common: a frame is some headers and one picture, and ends at the next
/// start word behind that. One thread at a time.
class CRawMpegStream : public CStreamParseBase, protected CFrameHelper {
protected:
    /// No frame is read before so many bytes from its start are there.
    static constexpr size_t kHeadSize = 100;

    /// Finds the end of the frame at `pos` and makes `frame` its record, numbered. A start word ends it once the
    /// `pictureCode`, or `maxHeaderSize` bytes, have been passed. False asks for more data.
    bool cutVideoFrame(const CLogicData& window, size_t pos, uint8_t pictureCode, size_t maxHeaderSize,
                       ParserFrameInfo& frame);

private:
    bool isNextFrameStart(uint32_t word) final { return isFrameStart(word); }

    CScanCursor m_endSearch;
    bool m_pictureSeen = false; ///< In the bytes that m_endSearch has passed.
};

} // namespace Zarvo::StreamParser
