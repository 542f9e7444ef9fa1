#include "streamapp/source/OnvifFileStreamSource.h"

#include "streamapp/config/ConfigValue.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

/// After so many pictures no audio is expected any more.
constexpr int kJpegAudioWait = 15;
constexpr int kAudioWait = 25;

} // namespace

std::shared_ptr<COnvifFileStreamSource> COnvifFileStreamSource::create(const std::string& content)
{
    const auto keyInfo = parseContent(content);
    if (!keyInfo)
        return nullptr;
    STREAM_LOG_STATIC(Info, "%s: %d COnvifFileStreamSource::create end\n", __FILE_NAME__, __LINE__);
    return std::shared_ptr<COnvifFileStreamSource>(new COnvifFileStreamSource(content, *keyInfo));
}

int COnvifFileStreamSource::init(const StreamEventProc& eventProc)
{
    if (!setEventProc(eventProc) || !openToken())
        return -1;
    if (!getFileRange() || !startRecording()) {
        STREAM_LOG(Error, "init data source failed.\n");
        return -1;
    }
    STREAM_LOG(Info, "COnvifFileStreamSource init finished.\n");
    return 0;
}

void COnvifFileStreamSource::stop()
{
    STREAM_LOG(Info, "onvif playback IStreamSource stop.\n");
    stopRecording();
}

int COnvifFileStreamSource::limitByTime(const Infra::CTime& begin, const Infra::CTime& end)
{
    for (const auto& [name, time] : {std::pair("start", begin), std::pair("end", end)}) {
        STREAM_LOG(Info, "limit %sTime: %04d%02d%02dT%02d%02d%02d\n", name, time.year, time.month, time.day, time.hour,
                   time.minute, time.second);
    }
    return hasRecording() && m_streamSource->limit(begin, end) ? 0 : -1;
}

bool COnvifFileStreamSource::openToken()
{
    const ServerSettings settings = CRtspServiceLoader::instance().settings();
    if (!settings.onvifPlaybackSdpProc) {
        STREAM_LOG(Error, "onvif playback streamsource callback == 0. \n");
        return false;
    }
    Json::Value search;
    if (settings.onvifPlaybackSdpProc(m_urlKeyInfo.token.c_str(), search) != 0) {
        STREAM_LOG(Error, "callback failed, token=%s. \n", m_urlKeyInfo.token.c_str());
        return false;
    }
    for (Json::Value& part : search) {
        if (part.isObject())
            part["Channel"] = Json::Int64{ConfigValue(part)["Channel"].asInt()} + settings.startChannel - 1;
    }
    if (openRecording(search))
        return true;
    STREAM_LOG(Error, "create streamsource failed\n");
    STREAM_LOG(Error, "get data source failed!\n");
    return false;
}

void COnvifFileStreamSource::handle_frame(const Memory::CPacket& packet)
{
    if (learnFrom(packet))
        return;
    if (!packet.valid()) {
        STREAM_LOG(Error, "packet is not valid. \n");
        return;
    }
    // First, because the last frame carries the end in its RTP header extension.
    checkForEnd();
    deliver(CMediaFrame(packet), false);
}

bool COnvifFileStreamSource::knowsEnough(const CMediaFrame& frame)
{
    if (FrameKind::isKeyPicture(frame.frame_type()))
        m_frameLimit = static_cast<int>(m_video.frameRate);
    if (lacksVideo(kMaxFramesOfOneKind))
        return true;
    const int audioWait = m_video.videoCodec == ZVAVVideoCodec::Jpeg ? kJpegAudioWait : kAudioWait;
    if (m_video.videoReady && m_videoFrameCount > audioWait) {
        STREAM_LOG(Warn, "No audio!url=%s \n", m_logName.c_str());
        return true;
    }
    if (m_video.videoReady && m_audio.audioReady) {
        STREAM_LOG(Info, "content:%s onvif streamsource init success!\n", m_logName.c_str());
        return true;
    }
    return reachedFrameLimit();
}

void COnvifFileStreamSource::completeSdp()
{
    int position = 0;
    if (m_video.videoReady)
        m_sdp.addMediaAttribute(position++, "x-onvif-track", "VIDEO001");
    if (m_audio.audioReady)
        m_sdp.addMediaAttribute(position, "x-onvif-track", "AUDIO001");
}

} // namespace Zarvo::StreamApp
