// The extension records of a ZVAV frame, as the packer writes them. Any thread may call these.
#pragma once

#include "mediabase/ByteWriter.h"
#include "streampackage/PackageRecords.h"

namespace Zarvo::StreamPackage {

/// What the latest key picture said about the video.
struct ZavVideoFormat {
    EncodeType encodeType{};
    uint32_t deinterlace = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
};

/// All records for `frame`, whose payload leaves as `body`.
void writeZavExtensions(MediaBase::ByteWriter& out, const PackageFrameInfo& frame, const ZavVideoFormat& video,
                        ByteView body, bool encrypted);

} // namespace Zarvo::StreamPackage
