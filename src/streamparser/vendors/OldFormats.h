// The start words of the formats that devices wrote before ZVAV.
#pragma once

#include "streamparser/core/AudioFormat.h"
#include "streamparser/core/Words.h"

namespace Zarvo::StreamParser {

constexpr uint32_t kOldDataWord = startCodeWord(0xF1);
constexpr uint32_t kHBUnitWord = startCodeWord(0xF2);
constexpr uint32_t kZVPTWord = fourCc("ZVPT");

/// May follow a frame in place of the next one.
constexpr uint32_t kOldFillerWord = 0xFFFFFFFF;

/// FA and FB begin MPEG-4 frames, FC and FD H.264 frames. Which of a pair is the key frame depends on the variant.
constexpr bool isOldVideoWord(uint32_t word)
{
    return word >= startCodeWord(0xFA) && word <= startCodeWord(0xFD);
}

} // namespace Zarvo::StreamParser
