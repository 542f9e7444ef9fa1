/*
 * Splits a bare stream into access units. For each start code, parse has visit shift the unit
 * positions and pass the finished unit to onUnitBoundary, from where the codec may call
 * cutAccessUnit and deliver the record. A unit is thus reported only when the next start code
 * arrives. Bytes before the current access unit are dropped after each parse, and the positions
 * are rebased to match.
 */
#include "streamparser/elementary/AnnexBStream.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

Result CAnnexBStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    m_window = &window;
    m_sink = &sink;
    if (window.base() != m_expectedBase || m_searchFrom > window.total()) {
        // The bytes that were to be kept have been dropped.
        m_progress.reset();
        m_searchFrom = 0;
    }

    const ByteView bytes = window.bytes();
    auto start = nextStartCode(bytes, m_searchFrom);
    for (; start && start->body.size() >= lookahead(); start = nextStartCode(bytes, m_searchFrom)) {
        visit(*start);
        m_searchFrom = start->codePosition();
    }
    const size_t lastPossibleStart = bytes.size() - std::min(bytes.size(), kShortStartCode.size());
    // A start code still short of its lookahead is found again from its own position, so it is
    // visited once, with enough bytes behind it.
    m_searchFrom = start ? start->position : std::max(m_searchFrom, lastPossibleStart);

    // Before the first start code, one more byte tells whether it is a long one.
    const size_t keep = m_progress ? m_progress->accessUnit : m_searchFrom - std::min<size_t>(m_searchFrom, 1);
    // The access unit now begins at 0, and previousUnit may be lost because visit refills it from
    // newUnit: 300 and 900 become 0 and 600.
    if (m_progress)
        m_progress = Progress{.newUnit = m_progress->newUnit - keep};
    m_searchFrom -= keep;
    m_expectedBase = window.base() + keep;
    return window.keepFrom(keep);
}

void CAnnexBStream::visit(const StartCode& start)
{
    const bool longCode = start.position > 0 && m_window->byteAt(start.position - 1) == 0;
    const size_t unit = start.position - longCode;
    if (m_progress)
        m_progress = Progress{m_progress->accessUnit, m_progress->newUnit, unit};
    else
        m_progress = Progress{unit, unit, unit};
    onUnitBoundary(m_window->span(m_progress->previousUnit, unit - m_progress->previousUnit), start);
}

ParserFrameInfo CAnnexBStream::cutAccessUnit(Cut cut, EncodeType encodeType)
{
    const size_t begin = m_progress->accessUnit;
    // With units at 0, 500 and 900, BeforeNewUnit gives a frame of 900 bytes, and
    // BeforePreviousUnit one of 500 that leaves the previous unit to the next frame.
    m_progress->accessUnit = cut == Cut::BeforeNewUnit ? m_progress->newUnit : m_progress->previousUnit;
    m_window->setFramePositions(begin, begin);

    ParserFrameInfo frame{.frameType = FrameType::Video,
                          .encodeType = encodeType,
                          .streamType = getStreamType(),
                          .sequence = m_frameHelper.nextVideoSequence(),
                          .deinterlace = kWholeFrame};
    frame.setFrameAndPayload(m_window->span(begin, m_progress->accessUnit - begin));
    return frame;
}

} // namespace Zarvo::StreamParser
