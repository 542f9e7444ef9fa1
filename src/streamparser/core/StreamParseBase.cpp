/*
 * Drives the scan that formats share. A parse looks for a start word, reads and delivers the frame
 * there and goes on behind it; when a step needs more data, the window is kept from that frame's
 * start and the next parse meets the same frame again. A frame left without a usable length is
 * measured up to the next start word, and its record is stored meanwhile under its stream offset,
 * because window positions shift between inputs.
 */
#include "streamparser/core/StreamParseBase.h"

#include <algorithm>

namespace Zarvo::StreamParser {

namespace {

/// A damaged frame may wait through many inputs for its end, and nothing that it pointed to lives that long.
void dropPointers(ParserFrameInfo& frame)
{
    frame.frameData = frame.payload = frame.codecData = nullptr;
    frame.ext9CData = frame.extB0Data = frame.extB1Text = nullptr;
    frame.payloadLength = frame.codecDataLength = 0;
    frame.ext9CLength = frame.extB0Length = frame.extB1Length = 0;
}

/// 0 for a payload that was assembled outside the frame.
size_t payloadOffset(const ParserFrameInfo& frame)
{
    // A payload that lies before the frame makes the unsigned difference wrap to a huge number, so
    // one comparison covers both sides: 20 bytes into a frame of 100 gives 20, 8 bytes before it
    // gives 0.
    const uintptr_t offset = uintptr_t(frame.payload) - uintptr_t(frame.frameData);
    return offset <= uintptr_t(frame.frameLength) ? offset : 0;
}

} // namespace

Result CStreamParseBase::parse(CLogicData& window, IFrameCallBack& sink)
{
    beginParse(sink);
    size_t pos = 0;
    while (const auto start = findFrameStart(window, pos)) {
        const auto end = processFrame(window, *start);
        if (!end)
            return endParse(window, *start);
        pos = *end;
    }
    return endParse(window, startOfCutWord(window, pos));
}

void CStreamParseBase::beginParse(IFrameCallBack& sink)
{
    m_sink = &sink;
    onParseBegin();
}

Result CStreamParseBase::endParse(CLogicData& window, size_t keepPos)
{
    onParseEnd();
    return window.keepFrom(keepPos);
}

std::optional<size_t> CStreamParseBase::findFrameStart(const CLogicData& window, size_t from)
{
    const auto found = findWord(window.bytes(), from, [this](uint32_t word) { return isFrameStart(word); });
    if (!found)
        return std::nullopt;
    m_startWord = found->word;
    return found->pos;
}

// The end is at least one byte behind the start, even for a length of 0, and not beyond the
// window, so the loop in parse moves on with every frame.
std::optional<size_t> CStreamParseBase::processFrame(CLogicData& window, size_t pos)
{
    ParserFrameInfo frame;
    if (!readFrame(window, pos, frame))
        return std::nullopt;
    if (frame.frameStatus == FrameStatus::NoFrame && !measureFrame(window, pos, frame))
        return std::nullopt;

    // Taken first: a format's deliverFrame may rewrite the record.
    const size_t end = std::min(pos + size_t(std::max(frame.frameLength, 1)), window.total());
    window.setFramePositions(pos + payloadOffset(frame), pos);
    deliverFrame(frame);
    return end;
}

bool CStreamParseBase::readFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    // Reading the frame again would repeat the side effects of its check.
    if (m_unmeasured && m_unmeasured->streamOffset == window.base() + pos) {
        // The stored record still has the status NoFrame, so processFrame goes straight back to
        // measuring it.
        frame = m_unmeasured->frame;
        return true;
    }
    if (!parseFrameHeader(window, pos, frame))
        return false;
    if (frame.frameStatus == FrameStatus::Good)
        checkFrame(window, pos, frame);
    if (frame.frameLength < 1)
        frame.frameStatus = FrameStatus::NoFrame;
    return true;
}

bool CStreamParseBase::measureFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    // The pointers go before the record is stored; setFrameAndPayload sets the frame's and the
    // payload's again once the length is known.
    dropPointers(frame);
    m_unmeasured = {window.base() + pos, frame};
    // An overridden setLengthToNext may give a length that reaches past the window. The frame then
    // stays stored and waits as well.
    if (!findNextFrameStart(window, pos, frame) || !window.has(pos, size_t(std::max(frame.frameLength, 0))))
        return false;
    m_unmeasured.reset();
    frame.setFrameAndPayload(window.span(pos, size_t(frame.frameLength)));
    return true;
}

bool CStreamParseBase::findNextFrameStart(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    // A fresh search begins one word behind the frame's start, or the frame's own start word could
    // be taken for its end.
    const size_t from = m_nextStartSearch.resume(window, pos).value_or(pos + kWordSize);
    const auto next = findWord(window.bytes(), from, [this](uint32_t word) { return isNextFrameStart(word); });
    // A word already found is where the next search resumes, so a frame that still waits for bytes
    // meets it again at once.
    m_nextStartSearch.suspend(window, pos, next ? next->pos : startOfCutWord(window, from));
    if (next)
        setLengthToNext(pos, next->word, next->pos, frame);
    return next.has_value();
}

void CStreamParseBase::setLengthToNext(size_t pos, uint32_t /*word*/, size_t wordPos, ParserFrameInfo& frame)
{
    frame.frameLength = int32_t(wordPos - pos);
}

void CStreamParseBase::deliverFrame(ParserFrameInfo& frame)
{
    if (m_sink)
        m_sink->onFrame(frame);
}

} // namespace Zarvo::StreamParser
