#include "infra/Text.h"
#include "mediabase/RtpPacket.h"
#include "streamapp/source/SdpFormats.h"
#include "streamapp/source/StreamSource.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {
namespace {

struct VideoRow {
    ZVAVVideoCodec codec;
    int payloadType;
    const char* encoding;
    const char* svcEncoding;
    std::optional<std::string> (*makeFmtp)(const KeyInfo&);
    const char* logName;
};

constexpr VideoRow kVideoRows[] = {
    {ZVAVVideoCodec::Mpeg4, 96, "MP4V-ES", "MP4V-ES", makeMpeg4Fmtp, "MPEG4"},
    {ZVAVVideoCodec::H264, 96, "H264", "H264-SVC", makeH264Fmtp, "H264"},
    {ZVAVVideoCodec::Svac, 96, "SVAC", "H264-SVC", makeH264Fmtp, "H264"},
    {ZVAVVideoCodec::Jpeg, 26, "JPEG", "JPEG", nullptr, "JPEG"},
    {ZVAVVideoCodec::H265, 98, "H265", "H265", makeH265Fmtp, "H265"},
};

AudioChannelInfo entryAt(const AudioMediaInfo& audio, int entry)
{
    return entry >= 0 && entry < std::ssize(audio.entries) ? audio.entries[entry] : AudioChannelInfo{};
}

std::optional<AudioPayload> payloadOf(const AudioChannelInfo& audio)
{
    return audio.sampleRate != 0 ? get_audio_playload(audio.codec, audio.sampleRate) : std::nullopt;
}

std::string makeAacFmtp(int payloadType, const AudioChannelInfo& audio)
{
    return std::to_string(payloadType) +
           " streamtype=5;profile-level-id=1;mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3;config=" +
           makeAacConfig(audio.sampleRate, audio.channels);
}

} // namespace

struct CStreamSource::Medium {
    const char* type;
    int track;
    int payloadType;
    const char* encoding;
    std::optional<std::string> audioEncoding; ///< In place of the encoding at the video clock: name, clock, channels.
    std::optional<std::string> frameRate;
    std::optional<std::string> fmtp;
    const char* direction = "recvonly"; ///< As the client sees it.
};

void CStreamSource::addMedium(const Medium& medium)
{
    m_sdp.addMedia(medium.type, 0, 1, "RTP/AVP", std::to_string(medium.payloadType), medium.track);
    const int index = m_sdp.getMediaCount() - 1;
    if (medium.frameRate)
        m_sdp.addMediaAttribute(index, "framerate", *medium.frameRate);
    const std::string encoding =
        medium.audioEncoding.value_or(Infra::formatString("%s/%d", medium.encoding, MediaBase::kVideoClockRate));
    m_sdp.addMediaAttribute(index, "rtpmap", std::to_string(medium.payloadType) + " " + encoding);
    if (medium.fmtp)
        m_sdp.addMediaAttribute(index, "fmtp", *medium.fmtp);
    m_sdp.addMediaAttribute(index, medium.direction, "");
}

void CStreamSource::resetSdpSession()
{
    m_sdp = StreamSvr::CSdpParser();
    m_sdp.setSessionName("Media Server");
    m_sdp.addSessionAttribute("control", "*");
    m_sdp.addSessionAttribute("packetization-supported", "ZV");
    m_sdp.addSessionAttribute("rtppayload-supported", "ZV");
}

int CStreamSource::makeVideoSdp()
{
    const VideoRow* row = std::ranges::find(kVideoRows, m_video.videoCodec, &VideoRow::codec);
    if (row == std::end(kVideoRows)) {
        STREAM_LOG(Error, "encode_type:%d not support by rtsp \n", static_cast<int>(m_video.videoCodec));
        return -1;
    }
    const auto fmtp = row->makeFmtp ? row->makeFmtp(m_video.keyInfo) : std::nullopt;
    if (row->makeFmtp && !fmtp) {
        STREAM_LOG(Error, "%s make fmtp info fail\n", row->logName);
        return -1;
    }
    addMedium({.type = "video",
               .track = kTrackVideo,
               .payloadType = row->payloadType,
               .encoding = m_video.svcFlag ? row->svcEncoding : row->encoding,
               .frameRate = std::to_string(m_video.frameRate) + ".000000",
               .fmtp = fmtp});
    return 0;
}

int CStreamSource::makeAudioSdp(int audioChannel, int entry)
{
    const AudioChannelInfo audio = entryAt(m_audio, entry);
    const auto payload = payloadOf(audio);
    if (!payload) {
        STREAM_LOG(Error, "get_audio_playload faile\n");
        return -1;
    }
    Medium medium{"audio", kTrackAudio + audioChannel, payload->payloadType, payload->name,
                  describeAudioEncoding(*payload, audio.sampleRate, audio.channels)};
    if (audio.codec == ZVAVAudioCodec::Aac)
        medium.fmtp = makeAacFmtp(payload->payloadType, audio);
    if (audio.codec == ZVAVAudioCodec::AmrNb)
        medium.fmtp = makeAmrFmtp(payload->payloadType);
    addMedium(medium);
    return 0;
}

int CStreamSource::makeTalkAudioSdp()
{
    const AudioChannelInfo audio = entryAt(m_audio, 0);
    const auto payload = payloadOf(audio);
    if (!payload) {
        STREAM_LOG(Error, "get_audio_playload fail, freq:%d \n", audio.sampleRate);
        return -1;
    }
    Medium medium{"audio", kTrackBackAudio, payload->payloadType, payload->name,
                  describeAudioEncoding(*payload, audio.sampleRate, audio.channels)};
    medium.direction = "sendonly";
    addMedium(medium);
    return 0;
}

void CStreamSource::makeAssistSdp()
{
    addMedium({.type = "application", .track = kTrackAssist, .payloadType = 100, .encoding = "stream-assist-frame"});
}

void CStreamSource::makeMetadataSdp()
{
    addMedium({.type = "application", .track = kTrackMetadata, .payloadType = 107, .encoding = "vnd.onvif.metadata"});
}

} // namespace Zarvo::StreamApp
