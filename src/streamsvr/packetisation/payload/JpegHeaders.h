// The headers of a baseline JPEG picture, as far as RFC 2435 takes them off and puts them back.
// No state: any thread may call.
#pragma once

#include "mediabase/Bytes.h"
#include "mediabase/JpegMarkers.h"

#include <array>
#include <optional>

namespace Zarvo::StreamSvr {

namespace JpegMarker = MediaBase::JpegMarker;

constexpr size_t kJpegTableSize = 64;
/// The luminance component's sampling factors in a 4:2:2 and in a 4:2:0 picture.
constexpr uint8_t kJpegSampling422 = 0x21;
constexpr uint8_t kJpegSampling420 = 0x22;

struct JpegHeaders {
    int width = 0;
    int height = 0;
    uint8_t sampling = kJpegSampling420;
    std::optional<uint16_t> restartInterval;
    std::array<ByteView, 2> tables; ///< Quantisation of luminance and of chrominance.
    ByteView frameSegment;          ///< SOF0, from its length on.
    ByteView scan;                  ///< All that follows the headers.
};

/// Nothing, and a log line, unless the headers lead to a scan. A picture's only table serves as both.
std::optional<JpegHeaders> parseJpegHeaders(ByteView picture);

/// Reads the size and sampling of a SOF0 segment, from its length on.
bool parseJpegFrameSegment(ByteView segment, JpegHeaders& out);

/// Everything from SOI to SOS, with the standard's Huffman tables.
Bytes makeJpegHeaders(const JpegHeaders& headers);

/// The two quantisation tables that a quality of 1 to 99 stands for (RFC 2435, appendix A).
Bytes makeJpegTables(int quality);

} // namespace Zarvo::StreamSvr
