#pragma once

#include "mediabase/NalUnits.h"
#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"

#include <optional>

namespace Zarvo::StreamParser {

/// Walks the NAL units of a bare stream, each once however the input is divided, and delivers the access units between
/// the cuts that a codec makes. One thread at a time.
class CAnnexBStream : public IStreamAnalzyer {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) final;

protected:
    /// A NAL unit begins at `start`, and `previous` (with its start code; empty for the first unit) has ended there.
    virtual void onUnitBoundary(ByteView previous, const MediaBase::StartCode& start) = 0;

    /// How many bytes behind a NAL unit's first one onUnitBoundary reads.
    virtual size_t lookahead() const { return 0; }

    enum class Cut { BeforePreviousUnit, BeforeNewUnit };

    /// For onUnitBoundary: ends the access unit there and gives its record, numbered, for the codec to complete.
    ParserFrameInfo cutAccessUnit(Cut cut, EncodeType encodeType);
    void deliverFrame(const ParserFrameInfo& frame) { m_sink->onFrame(frame); }

    CFrameHelper& frameHelper() { return m_frameHelper; }

private:
    /// Positions in the window, rebased at every parse.
    struct Progress {
        size_t accessUnit = 0;
        size_t previousUnit = 0;
        size_t newUnit = 0;
    };

    void visit(const MediaBase::StartCode& start);

    CLogicData* m_window = nullptr;
    IFrameCallBack* m_sink = nullptr;
    CFrameHelper m_frameHelper;

    std::optional<Progress> m_progress; ///< Nothing before the first start code.
    size_t m_searchFrom = 0;
    uint64_t m_expectedBase = 0;
};

} // namespace Zarvo::StreamParser
