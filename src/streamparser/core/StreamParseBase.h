#pragma once

#include "streamparser/core/FormatParser.h"
#include "streamparser/core/ScanCursor.h"
#include "streamparser/core/Words.h"

#include <optional>

namespace Zarvo::StreamParser {

/// The scanning loop that most formats share: find a start word, let the format read and check the frame there, measure
/// it up to the next start word if it is damaged, deliver it and go on behind it. One thread at a time.
class CStreamParseBase : public IStreamAnalzyer {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;

protected:
    virtual bool isFrameStart(uint32_t word) = 0;

    /// Fills the zeroed record, `frameLength` at least, for the frame at `pos`. False asks for more data; the call is
    /// then repeated after every input, so it should be cheap and change nothing (CScanCursor resumes a search).
    virtual bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) = 0;

    /// Called once for each frame that is still good; may set its status.
    virtual void checkFrame(CLogicData& /*window*/, size_t /*pos*/, ParserFrameInfo& /*frame*/) {}

    /// The words at which a damaged frame ends.
    virtual bool isNextFrameStart(uint32_t word) = 0;

    virtual void deliverFrame(ParserFrameInfo& frame);
    virtual void onParseBegin() {}
    virtual void onParseEnd() {}

    /// Sets the length of the damaged frame at `pos`, given the next start word and the position of its first byte.
    virtual void setLengthToNext(size_t pos, uint32_t word, size_t wordPos, ParserFrameInfo& frame);

    /// Measures the damaged frame at `pos`. False asks for more data; the search then resumes where it stopped.
    virtual bool findNextFrameStart(CLogicData& window, size_t pos, ParserFrameInfo& frame);

    // For formats that have a loop of their own.

    /// Remembers the sink and calls onParseBegin.
    void beginParse(IFrameCallBack& sink);

    /// Calls onParseEnd and keeps the window from `keepPos` on.
    Result endParse(CLogicData& window, size_t keepPos);

    /// Reads, checks, measures and delivers the frame at `pos`. Returns the position behind it, always beyond `pos`, or
    /// nothing when more data is needed: keep the window from `pos` then, and call again for the same frame.
    /// A format overrides it to step over what is no frame.
    virtual std::optional<size_t> processFrame(CLogicData& window, size_t pos);

    /// The first word at or after `from` that isFrameStart accepts.
    std::optional<size_t> findFrameStart(const CLogicData& window, size_t from);

    /// The word that findFrameStart found last.
    uint32_t startWord() const { return m_startWord; }

    /// Null before the first parse.
    IFrameCallBack* sink() const { return m_sink; }

private:
    /// A frame that was found damaged and waits for the next start word.
    struct Unmeasured {
        uint64_t streamOffset = 0;
        ParserFrameInfo frame;
    };

    bool readFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame);
    bool measureFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame);

    IFrameCallBack* m_sink = nullptr;
    uint32_t m_startWord = 0;
    std::optional<Unmeasured> m_unmeasured;
    CScanCursor m_nextStartSearch;
};

} // namespace Zarvo::StreamParser
