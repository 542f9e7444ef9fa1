#pragma once

#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"

#include <memory>

namespace Zarvo::StreamParser {

/// Stands for all the formats that devices wrote before ZVAV. It reads their audio frames itself until the first video
/// frame shows which format it is, and leaves the stream to that one's parser from then on. One thread at a time.
class CZVOldStream final : public IStreamAnalzyer {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;

    /// Unknown before the first video frame.
    StreamType getStreamType() const override { return m_parser ? m_parser->getStreamType() : StreamType::Unknown; }

private:
    /// Both give false until enough bytes are there. A word that begins no video frame leaves m_parser null.
    bool chooseParser(const CLogicData& window, size_t pos, uint32_t word);
    bool readAudio(const CLogicData& window, size_t pos, ParserFrameInfo& frame);

    std::unique_ptr<IStreamAnalzyer> m_parser;
    std::optional<size_t> m_audioHeaderSize;
    CFrameHelper m_counters;
};

} // namespace Zarvo::StreamParser
