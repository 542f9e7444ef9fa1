// The names of codecs as the kit's programs print them.
#pragma once

#include "streamparser/Codes.h"

#include <map>
#include <string>

namespace Zarvo::Programs {

using StreamParser::EncodeType;
using StreamParser::FrameType;

/// The codec as ffprobe names it where it knows it, else by the parser's name or, for one without, its number.
inline std::string codecName(FrameType type, EncodeType codec)
{
    using enum EncodeType;
    // Built on the first call and only searched after that, so listing a long recording does not
    // rebuild it for every frame. H264Device and H264 share the name "h264", so a printed name
    // cannot be turned back into one code.
    static const std::map<EncodeType, const char*> kVideo = {
        {Mpeg4, "mpeg4"},        {H264Device, "h264"},    {Jpeg, "mjpeg"},          {H264, "h264"},
        {Mpeg2, "mpeg2video"},   {ZVAVVideo10, "zvav10"}, {Svac, "svac"},           {H265, "hevc"},
        {ZVAVVideo13, "zvav13"}, {Mpeg4V2, "msmpeg4v2"},  {Mpeg4V3, "msmpeg4v3"},   {Wmv1, "wmv1"},
        {Wmv2, "wmv2"},          {RealVideo1, "rv10"},    {RealVideo2, "rv20"},     {RealVideo3, "rv30"},
        {RealVideo4, "rv40"},    {SorensonH263, "flv1"},  {PrivateVideo, "private"}};
    // Kept apart from the video names, so a code is named only when the frame's type picks the
    // table that holds it: Aac passed with the video type comes out as its number.
    static const std::map<EncodeType, const char*> kAudio = {{Pcm8, "pcm_u8"},
                                                             {G729, "g729"},
                                                             {Adpcm, "adpcm"},
                                                             {G721, "g721"},
                                                             {Pcm8Vwis, "pcm8_vwis"},
                                                             {MsAdpcm, "adpcm_ms"},
                                                             {G711A, "pcm_alaw"},
                                                             {Pcm16, "pcm_s16le"},
                                                             {G711U, "pcm_mulaw"},
                                                             {G723, "g723_1"},
                                                             {Aac, "aac"},
                                                             {G726At40, "g726_40k"},
                                                             {G726At32, "g726_32k"},
                                                             {G726At24, "g726_24k"},
                                                             {G726At16, "g726_16k"},
                                                             {MpegAudio, "mpeg_audio"},
                                                             {Mp3, "mp3"},
                                                             {G7221, "g722_1"},
                                                             {Audio8Bit, "audio_8bit"},
                                                             {Ac3, "ac3"}};
    // Every type but Audio is looked up among the video names, data and unknown frames included.
    const auto& names = type == FrameType::Audio ? kAudio : kVideo;
    const auto name = names.find(codec);
    // Unknown stands in neither table, so without this test it would be printed as a bare number.
    if (codec == Unknown)
        return "none";
    // The end iterator must not be dereferenced, hence the test. A code of 250 with no entry gives
    // "250", so a codec that is new to the parser still prints something that can be told apart
    // from others.
    return name != names.end() ? name->second : std::to_string(int(codec));
}

} // namespace Zarvo::Programs
