/*
 * Looks a destination's name up in one table, whose rows hold a conversion for a file and one for
 * a stream. The two public functions differ only in which of the two they return.
 */
#include "streamconvertor/ConvertType.h"

namespace Zarvo::StreamConvertor {

namespace {

using enum ConvertType;

struct Destination {
    std::string_view lowerCase;
    std::string_view upperCase;
    ConvertType file = None;
    ConvertType stream = None;
};

// None in a row means that the name is known but not for that kind of output: "ts" asked for as a
// file gives None, just as an unknown name does.
constexpr Destination kDestinations[] = {
    {"mp4", "MP4", Mp4, None},
    {"mp464", "MP464", Mp464, None},
    {"mp4noseek", "MP4NOSEEK", Mp4NoSeek, None},
    {"mov", "MOV", Mov, None},
    {"mov64", "MOV64", Mov64, None},
    {"wav", "WAV", Wav, None},
    {"zav", "ZAV", ZavFile, ZavStream},
    {"asf", "ASF", AsfFile, AsfStream},
    {"flv", "FLV", FlvFile, FlvStream},
    {"avi", "AVI", AviFile, AviStream},
    {"zvps", "ZVPS", ZvPsFile, ZvPsStream},
    {"ts", "TS", None, Ts},
    {"ps", "PS", None, Ps},
    {"gdps", "GDPS", None, GdPs},
    {"gaysps", "GAYSPS", None, GaysPs},
    {"rtp", "RTP", None, Rtp},
    {"ts_new", "TS_NEW", None, TsNew},
    {"ps_new", "PS_NEW", None, PsNew},
};

Destination destinationNamed(std::string_view name)
{
    for (const Destination& destination : kDestinations) {
        if (name == destination.lowerCase || name == destination.upperCase)
            return destination;
    }
    // Both conversions of a default Destination are None, so callers need no separate test for a
    // missing row.
    return {};
}

} // namespace

ConvertType fileConvertType(std::string_view name)
{
    return destinationNamed(name).file;
}

ConvertType streamConvertType(std::string_view name)
{
    return destinationNamed(name).stream;
}

} // namespace Zarvo::StreamConvertor
