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

/// Receivers have the payload types of these in their own description files, where they differ from the RTSP
/// server's; the names and the clocks are the server's.
constexpr std::pair<ZVAVAudioCodec, int> kOwnPayloadTypes[] = {{G7231, 97}};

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
    auto payload = get_audio_playload(codec, rate);
    if (!payload) {
        STREAM_LOG_STATIC(Error, "%s:%d get_audio_playload faile\n", __FILE_NAME__, __LINE__);
        return {};
    }
    if (const auto* own = std::ranges::find(kOwnPayloadTypes, codec, &std::pair<ZVAVAudioCodec, int>::first);
        own != std::end(kOwnPayloadTypes))
        payload->payloadType = own->second;
    std::string block = Infra::formatString("m=audio 0 RTP/AVP %d\r\na=rtpmap:%d %s\r\n", payload->payloadType,
                                            payload->payloadType, describeAudioEncoding(*payload, rate, 1).c_str());
    if (codec == AmrNb)
        block += "a=fmtp:" + makeAmrFmtp(payload->payloadType) + "\r\n";
    return block + "\r\n";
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
