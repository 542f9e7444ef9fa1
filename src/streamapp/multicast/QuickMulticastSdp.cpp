#include "streamapp/multicast/QuickMulticastSdp.h"

#include "infra/Text.h"
#include "streamapp/source/SdpFormats.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

using enum ZVAVAudioCodec;

struct VideoRow {
    std::string_view compression;
    int payloadType;
    const char* name;
};

constexpr VideoRow kVideoRows[] = {
    {"H.264", 96, "H264"}, {"MPEG4", 96, "MP4V-ES"}, {"MJPG", 26, "JPEG"}, {"JPEG", 26, "JPEG"}};

struct AudioRow {
    ZVAVAudioCodec codec;
    int rate;
    int payloadType;
    const char* name;
};

/// Not the RTSP server's table: receivers have these in their own description files.
constexpr AudioRow kAudioRows[] = {
    {G711, 8000, 8, "PCMA"},
    {G729, 8000, 18, "G729"},
    {Adpcm, 8000, 5, "DVI4"},
    {Adpcm, 16000, 6, "DVI4"},
    {G711U, 8000, 0, "PCMU"},
    {G721, 8000, 2, "G721"},
    {Pcm8Vwis, 8000, 97, "PCM8_VWIS"},
    {MsAdpcm, 8000, 5, "MS_ADPCM"},
    {G711A, 8000, 8, "PCMA"},
    {AmrNb, 8000, 97, "AMR-NB"},
    {Pcm16, 16000, 97, "L16"},
    {G7231, 8000, 97, "G723.1"},
    {Aac, 8000, 97, "AAC"},
};

std::string describeVideo(ConfigValue video)
{
    const std::string compression = video["Compression"].text();
    const auto* row = std::ranges::find(kVideoRows, compression, &VideoRow::compression);
    if (row == std::end(kVideoRows)) {
        STREAM_LOG_STATIC(Error, "%s:%d video encode type unsurpport[%s]\n", __FILE_NAME__, __LINE__,
                          compression.c_str());
        return {};
    }
    return Infra::formatString("m=video 0 RTP/AVP %d\r\na=framerate:%u.000000\r\na=rtpmap:%d %s/90000\r\n",
                               row->payloadType, static_cast<unsigned>(video["FPS"].asInt()), row->payloadType,
                               row->name);
}

std::string describeAudio(ConfigValue audio)
{
    const ZVAVAudioCodec codec = getAudioEncodeType(audio["Compression"].text()).value_or(G711);
    const int rate = audio["Frequency"].asInt();
    const auto* row = std::ranges::find_if(
        kAudioRows, [&](const AudioRow& each) { return each.codec == codec && each.rate == rate; });
    if (row == std::end(kAudioRows))
        row = std::ranges::find(kAudioRows, codec, &AudioRow::codec);
    if (row == std::end(kAudioRows)) {
        STREAM_LOG_STATIC(Error, "%s:%d get_audio_playload faile\n", __FILE_NAME__, __LINE__);
        return {};
    }
    return Infra::formatString("m=audio 0 RTP/AVP %d\r\na=rtpmap:%d %s/%d\r\n\r\n", row->payloadType, row->payloadType,
                               row->name, row->rate);
}

} // namespace

QuickMulticastSdp QuickMulticastSdp::describe(ConfigValue encode, int channel, int stream)
{
    const ConfigValue formats = encode.at(channel);
    const ConfigValue format = stream > 0 ? formats["ExtraFormat"].at(stream - 1) : formats["MainFormat"].at(stream);
    QuickMulticastSdp sdp;
    sdp.video = describeVideo(format["Video"]);
    if (!sdp.video.empty())
        sdp.audio = describeAudio(format["Audio"]);
    return sdp;
}

} // namespace Zarvo::StreamApp
