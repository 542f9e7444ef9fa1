#pragma once

#include <string_view>

namespace Zarvo::StreamConvertor {

enum class ConvertType : int {
    None = -1,
    Ts = 0,
    Ps = 1,
    Rtp = 2,
    Mp4 = 3,
    GdPs = 4,
    GaysPs = 5,
    FlvFile = 6,
    AsfFile = 7,
    AsfStream = 8,
    FlvStream = 9,
    Mp4NoSeek = 10,
    ZavFile = 11,
    ZavStream = 12,
    AviFile = 13,
    AviStream = 14,
    TsNew = 15,
    PsNew = 16,
    Mov = 17,
    Mp464 = 18,
    Mov64 = 19,
    Wav = 20,
    ZvPsFile = 21,
    ZvPsStream = 22,
};

/// The conversion for a destination's name, all in lower or all in upper case. None for any other name.
ConvertType fileConvertType(std::string_view name);
ConvertType streamConvertType(std::string_view name);

} // namespace Zarvo::StreamConvertor
