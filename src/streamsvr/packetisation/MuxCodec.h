#pragma once

#include "streamsvr/protocol/EncodeType.h"

#include <cstdint>
#include <optional>

namespace Zarvo::StreamSvr {

/// The codec numbering of the TS and PS multiplexers.
enum class MuxCodec {
    None = -1,
    Mpeg4 = 1,
    H264 = 2,
    Mpeg2Video = 3,
    MpegAudio = 4,
    H265 = 5,
    OtherAudio = 6,
    Mpeg1Audio = 7,
    Aac = 8,
};

/// An encode type without a counterpart keeps its number.
MuxCodec toMuxCodec(std::optional<EncodeType> type);

/// Which range of stream ids the codec takes its own from.
constexpr bool countsAsVideo(MuxCodec codec)
{
    return codec < MuxCodec::OtherAudio;
}

/// The PES stream id of the stream at `index` in its program.
uint8_t pesStreamId(MuxCodec codec, size_t index);

/// The stream_type of ISO/IEC 13818-1, or 0.
uint8_t toStreamType(MuxCodec codec);
/// `OtherAudio` for every type that the demultiplexer does not know.
MuxCodec fromStreamType(uint8_t streamType);

} // namespace Zarvo::StreamSvr
