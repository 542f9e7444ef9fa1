#pragma once

#include "streamparser/ParserFrameInfo.h"

#include <cstdint>

namespace Zarvo::StreamParser {

/// Gives `frame` the codec, size, rate and interlacing of `keyFrame`.
void copyVideoProperties(const ParserFrameInfo& keyFrame, ParserFrameInfo& frame);

/// Numbers a parser's frames and carries a key frame's properties over to the frames that follow it.
/// One thread at a time.
class CFrameHelper {
public:
    /// Each kind counts from 1.
    int32_t nextVideoSequence() { return int32_t(++m_videoCount); }
    int32_t nextAudioSequence() { return int32_t(++m_audioCount); }
    int32_t nextDataSequence() { return int32_t(++m_dataCount); }

    /// Remembers a video I frame; any other record takes the properties of the last one (zeros before the first).
    void carryKeyFrameProperties(ParserFrameInfo& frame);

    /// The same, but an I frame without a rate gets the default one first.
    void applyKeyFrameProperties(ParserFrameInfo& frame);

    /// Its pointers are stale.
    const ParserFrameInfo& lastKeyFrame() const { return m_lastKeyFrame; }

private:
    uint32_t m_videoCount = 0;
    uint32_t m_audioCount = 0;
    uint32_t m_dataCount = 0;
    ParserFrameInfo m_lastKeyFrame;
};

} // namespace Zarvo::StreamParser
