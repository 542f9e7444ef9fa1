#include "streamapp/source/LocalVodStreamSource.h"

#include "streamapp/config/ConfigValue.h"
#include "streamapp/device/Inputs.h"
#include "streamapp/source/SdpFormats.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

namespace Zarvo::StreamApp {

using namespace StreamSvr;
using Infra::CTime;

namespace {

constexpr int kDefaultSpanSeconds = 7200;
constexpr float kLearningSpeed = 8;

} // namespace

std::shared_ptr<CLocalVodStreamSource> CLocalVodStreamSource::create(const std::string& content)
{
    const auto keyInfo = parseContent(content);
    return std::shared_ptr<CLocalVodStreamSource>(keyInfo ? new CLocalVodStreamSource(content, *keyInfo) : nullptr);
}

CLocalVodStreamSource::CLocalVodStreamSource(std::string content, RtspUrlKeyInfo keyInfo)
    : CPlainVodStreamSource(std::move(content), std::move(keyInfo))
{
    STREAM_LOG(Info, "create local vod streamsource ,content:%s create!\n", m_logName.c_str());
    if (m_urlKeyInfo.end == CTime())
        m_urlKeyInfo.end = m_urlKeyInfo.start + kDefaultSpanSeconds;
}

CLocalVodStreamSource::~CLocalVodStreamSource()
{
    destroy();
    STREAM_LOG(Info, "destroy local vod streamsource ,content:%s destroy!\n", m_logName.c_str());
}

int CLocalVodStreamSource::init(const StreamEventProc& eventProc)
{
    if (!setEventProc(eventProc) || !getDataSource() || !getFileRange(RangeLog::NamesTheEnd))
        return -1;
    if (m_urlKeyInfo.kind == RtspPlaybackKind::Time)
        clipRangeToRequest();
    if (m_beginTime != CTime()) {
        STREAM_LOG(Info, "VodStreamSource init, seekbytime to find first I frame.\n");
        m_streamSource->seekByTime(m_beginTime);
    } else {
        STREAM_LOG(Warn, "VodStreamSource init, fileInfo begin time is zero, not go to seekbytime.\n");
    }
    if (!m_streamSource->setSpeed(kLearningSpeed))
        STREAM_LOG(Warn, "Vod init sdp m_streamSource->setSpeed 8.0 false! \n");
    if (!startRecording())
        return -1;
    STREAM_LOG(Info, "CLocalVodStreamSource::init success \n");
    return 0;
}

int CLocalVodStreamSource::getByteRange(int64_t& begin, int64_t& end)
{
    begin = 0;
    end = std::numeric_limits<int64_t>::max();
    return hasRecording() ? 0 : -1;
}

int CLocalVodStreamSource::getCurPos(int64_t& position)
{
    STREAM_LOG(Warn, "getPosition() has not been implemented yet, set cur_pos to 0!\n");
    position = 0;
    return hasRecording() ? 0 : -1;
}

int CLocalVodStreamSource::limitByByte(int64_t begin, int64_t end)
{
    if (!hasRecording())
        return -1;
    const auto timeAt = [this](int64_t position, CTime time) {
        if (seekByByte(position) == 0)
            m_streamSource->getTime(time);
        return time;
    };
    // The end comes first, so that the recording is left where it is to be played from.
    const CTime endTime = timeAt(end, m_endTime);
    const CTime beginTime = timeAt(begin, m_beginTime);
    STREAM_LOG(Info, "starttime:%s, endtime:%s\n", toText(beginTime).c_str(), toText(endTime).c_str());
    if (m_streamSource->limit(beginTime, endTime))
        return 0;
    STREAM_LOG(Error, "limit Fail\n");
    return -1;
}

int CLocalVodStreamSource::seekByByte(int64_t position)
{
    return hasRecording() && m_streamSource->seek(position, IStreamSource::Origin::Begin) ? 0 : -1;
}

void CLocalVodStreamSource::clipRangeToRequest()
{
    m_beginTime = std::max(m_beginTime, m_urlKeyInfo.start);
    m_endTime = std::max(std::min(m_endTime, m_urlKeyInfo.end), m_beginTime);
}

/// What the device knows about the audio saves waiting for it.
CLocalVodStreamSource::EncodeFormat CLocalVodStreamSource::readEncodeFormat()
{
    Json::Value document;
    if (!m_streamSource->getEncodeFormat(document)) {
        STREAM_LOG(Warn, "getEncodeFormat failed!\n");
        return EncodeFormat::Unknown;
    }
    STREAM_LOG(Warn, "getEncodeFormat success!\nformat:\n%s\n", document.toStyledString().c_str());
    const ConfigValue format(document);
    if (!format["AudioEnable"].asBool()) {
        STREAM_LOG(Warn, "audio unenable!\n");
        return EncodeFormat::NoAudio;
    }
    const ConfigValue audio = format["Audio"];
    const int count = std::min(audio["Channels"].size(), AudioMediaInfo::kMaxEntries);
    if (count == 0) {
        STREAM_LOG(Warn, "getEncodeFormat channel is empty!\n");
        return EncodeFormat::Unknown;
    }
    AudioChannelInfo entry{.enable = true,
                           .codec = getAudioEncodeType(audio["Compression"].text()).value_or(ZVAVAudioCodec::G711),
                           .sampleRate = audio["Frequency"].asInt(),
                           .channels = Media::countAudioInputs().value_or(0)};
    const std::lock_guard lock(m_mutex);
    for (int i = 0; i < count; ++i) {
        entry.index = audio["Channels"].at(i).asInt();
        m_audio.entries.push_back(entry);
    }
    m_audio.audioReady = true;
    return EncodeFormat::HasAudio;
}

void CLocalVodStreamSource::handle_frame(const Memory::CPacket& packet)
{
    if (m_encodeFormat == EncodeFormat::NotAsked)
        m_encodeFormat = readEncodeFormat();
    if (learnFrom(packet))
        return;
    if (!packet.valid()) {
        reportEmptyPacket();
        return;
    }
    const CMediaFrame frame(packet);
    traceFrame(frame, __FILE_NAME__, "Zarvo::StreamApp::CLocalVodStreamSource::handle_frame");
    deliver(frame, true);
    checkForEnd();
}

bool CLocalVodStreamSource::knowsEnough(const CMediaFrame& frame)
{
    if (FrameKind::isKeyPicture(frame.frame_type())) {
        if (m_video.codecParam != 0)
            m_videoFrameLimit = m_video.codecParam;
        if (m_video.frameRate != 0)
            m_frameLimit = static_cast<int>(m_video.frameRate) * 2 + kMaxFramesOfOneKind;
    }
    if (lacksVideo(m_videoFrameLimit))
        return true;
    if (m_video.videoReady && m_videoFrameCount > m_videoFrameLimit && m_audioFrameCount == 0) {
        STREAM_LOG(Warn, "No audio!url=%s \n", m_logName.c_str());
        return true;
    }
    if (m_video.videoReady && (m_audio.audioReady || m_encodeFormat == EncodeFormat::NoAudio)) {
        STREAM_LOG(Info, "videoEnc initFlag:%d, audioEnc initFlag:%d, GetEncStat:%d \n", m_video.videoReady,
                   m_audio.audioReady, static_cast<int>(m_encodeFormat));
        STREAM_LOG(Info, "content:%s local vod streamsource init success!\n", m_logName.c_str());
        return true;
    }
    return reachedFrameLimit();
}

} // namespace Zarvo::StreamApp
