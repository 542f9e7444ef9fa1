// The audio descriptions that ZVAV and the older formats share. Any thread may call these functions.
#pragma once

#include "streamparser/ParserFrameInfo.h"
#include "streamparser/core/LogicData.h"

namespace Zarvo::StreamParser {

constexpr int32_t bitsPerSampleOf(EncodeType type)
{
    return type == EncodeType::Pcm8 || type == EncodeType::Audio8Bit ? 8 : 16;
}

/// The audio frames of the older formats begin with 00 00 01 F0 and a header of one of two sizes.
constexpr uint32_t kOldAudioWord = 0x1F0;
constexpr size_t kShortAudioHeaderSize = 8;
constexpr size_t kLongAudioHeaderSize = 16;

/// Fills in all of such a frame but its stream type and sequence. False until the frame and the word behind it are in
/// the window.
bool readOldAudioFrame(const CLogicData& window, size_t pos, size_t headerSize, ParserFrameInfo& frame);

} // namespace Zarvo::StreamParser
