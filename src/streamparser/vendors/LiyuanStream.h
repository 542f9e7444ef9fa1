#pragma once

#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/core/StreamParseBase.h"
#include "streamparser/elementary/H264ESParser.h"

namespace Zarvo::StreamParser {

/// The parameter sets and slices of `data` from `from` on, without the bytes between them. A unit's length stands in
/// the four bytes before it, which may lie before `from`. Any thread may call it.
Bytes collectNalUnits(ByteView data, size_t from = 0);

/// Parses the Liyuan format: frames between "NWJK" and "nwjk", from which the H.264 is picked out.
/// One thread at a time.
class CLiyuanStream final : public CStreamParseBase, private CFrameHelper {
public:
    StreamType getStreamType() const override { return StreamType::Liyuan; }

private:
    bool isFrameStart(uint32_t word) override { return word == fourCc("NWJK"); }
    bool isNextFrameStart(uint32_t word) override { return isFrameStart(word); }
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;
    void onParseBegin() override { m_copies.clear(); }

    CH264ESParser m_codec;
    ParserFrameCopyList m_copies;
};

} // namespace Zarvo::StreamParser
