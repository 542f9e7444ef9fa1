// Learns a stream's media from its ZVAV frames. These keep no state, so any thread may call them. A malformed frame
// gives nothing and a log line.
#pragma once

#include "mediabase/Zvav.h"
#include "streamapp/source/MediaInfo.h"

#include <optional>

namespace Zarvo::StreamApp {

/// The header, if it and its extension records are there.
std::optional<MediaBase::ZVAVFrameHeader> checkFrameHead(ByteView frame);

/// From the extension records of a key frame.
std::optional<VideoFormat> parseVideoInfo(ByteView frame);

struct AudioFrameInfo {
    int audioCount = 1;       ///< The number of audio channels in the stream.
    AudioChannelInfo channel; ///< The one that this frame belongs to.
};

std::optional<AudioFrameInfo> parseAudioInfo(ByteView frame);

// These search the body of a key frame. A set in front of a four-byte start code keeps that code's first zero.

/// While `svcFlag` is set a subset SPS serves as the SPS. A plain SPS clears it.
std::optional<KeyInfo> scanH264ParamSets(ByteView body, bool& svcFlag);
std::optional<KeyInfo> scanH265ParamSets(ByteView body);
/// Logs nothing.
std::optional<KeyInfo> scanSvacParamSets(ByteView body);
std::optional<KeyInfo> scanMpeg4Vos(ByteView body);

} // namespace Zarvo::StreamApp
