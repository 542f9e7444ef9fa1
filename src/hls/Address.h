#pragma once

// Where the bytes of a segment are fetched from.

#include "hls/HlsApi.h"
#include "hls/HttpStream.h"

namespace Zarvo::HLS {

/// Both ends are included. Without `last` the range reaches to the end of the file.
struct ByteRange {
    int64_t first = 0;
    std::optional<int64_t> last = {};

    /// As in a Range header: "0-" or "100-199".
    std::string text() const;
};

/// What goes before the segment lines of the playlist at `m3uUrl`.
std::string makeUrlPrefix(HlsMode mode, std::string_view m3uUrl, std::string_view slicePrefix);

std::string segmentUrl(const std::string& urlPrefix, const std::string& line);

/// The bytes of a key frame. When the playlist gives no length, all up to the segment's next key position.
ByteRange keyFrameRange(const SeekPoint& keyFrame);

} // namespace Zarvo::HLS
