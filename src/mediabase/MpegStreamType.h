#pragma once

#include <cstdint>

namespace Zarvo::MediaBase {

/// A stream's type in a program stream map or a program map table (ISO/IEC 13818-1, table 2-34), with the values that
/// cameras use for their sound and private video above 0x7F, and AC-3's of ATSC A/52, which ffmpeg and GStreamer use.
enum class MpegStreamType : uint8_t {
    Mpeg2Video = 0x02,
    Mpeg1Audio = 0x03,
    MpegAudio = 0x04,
    Aac = 0x0F,
    Mpeg4 = 0x10,
    Latm = 0x11, ///< AAC in LOAS frames.
    H264 = 0x1B,
    H265 = 0x24,
    Svac = 0x80,
    Ac3 = 0x81,
    G711 = 0x90, ///< A-law.
    G711U = 0x91,
    G7221 = 0x92,
    G723 = 0x93,
    G729 = 0x99,
    PrivateVideo = 0xB0,
    Jpeg = 0xB1,
};

} // namespace Zarvo::MediaBase
