#pragma once

#include "mediabase/Bytes.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/packetisation/MuxCodec.h"

namespace Zarvo::StreamSvr {

/// What the headers of one whole picture say. Only a key picture has more than its kind.
struct PictureHeaders {
    int kind = FrameKind::kPredicted;
    int width = 0;
    int height = 0;
    bool progressive = true;
    int frameRate = 0; ///< MPEG-2 only.
};

/// Nothing for a codec other than H.264, MPEG-2 and MPEG-4 video. Any thread may call it.
std::optional<PictureHeaders> readPictureHeaders(MuxCodec codec, ByteView picture);

} // namespace Zarvo::StreamSvr
