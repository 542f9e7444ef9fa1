#pragma once

#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/StreamParseBase.h"
#include "streamparser/vendors/OldFormats.h"

namespace Zarvo::StreamParser {

/// Parses the older format whose MPEG-4 frames begin with "ZVPT" and their length. One thread at a time.
class CZVPTStream final : public CStreamParseBase, private CFrameHelper {
public:
    StreamType getStreamType() const override { return StreamType::ZVPT; }

private:
    bool isFrameStart(uint32_t word) override { return word == kOldAudioWord || word == kZVPTWord; }
    bool isNextFrameStart(uint32_t word) override { return isFrameStart(word) || word == kOldFillerWord; }
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;

    bool parseVideo(const CLogicData& window, size_t pos, ParserFrameInfo& frame);
};

} // namespace Zarvo::StreamParser
