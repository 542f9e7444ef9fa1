// What transport and program streams (ISO/IEC 13818-1) have in common, with the stream types that cameras add to the
// standard's. No state: any thread may call.
#pragma once

#include "mediabase/Pes.h"
#include "streamparser/ParserFrameInfo.h"

#include <optional>
#include <vector>

namespace Zarvo::StreamParser {

namespace StreamId = MediaBase::StreamId;

/// The encode type of audio that no table has described.
constexpr EncodeType kUndescribedAudio{-1};

std::optional<EncodeType> audioCodecOf(uint8_t streamType);

/// An audio record with the properties that are assumed for `codec`, since the tables state none.
ParserFrameInfo assumedAudioFrame(EncodeType codec);

/// Replaces what `assumedAudioFrame` assumed with what the data says of itself: the header of AAC in ADTS, of MPEG
/// audio or of AC-3. Other codecs keep their assumptions.
void readStatedAudioFormat(ParserFrameInfo& frame);

/// The low 32 bits of a PTS, taken as a signed number, in milliseconds.
int32_t millisecondsOf(uint32_t pts);

struct StreamMapEntry {
    uint8_t streamType = 0;
    uint8_t streamId = 0;
    ByteView info;
};

/// The whole entries of the program stream map whose start code `map` begins with.
std::vector<StreamMapEntry> parseStreamMap(ByteView map);

} // namespace Zarvo::StreamParser
