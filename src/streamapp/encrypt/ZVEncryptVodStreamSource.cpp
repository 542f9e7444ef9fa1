#include "streamapp/encrypt/ZVEncryptVodStreamSource.h"

#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr int kYearOfNoEnd = 2099;

} // namespace

std::shared_ptr<CZVEncryptVodStreamSource> CZVEncryptVodStreamSource::create(const std::string& content)
{
    const auto keyInfo = parseContent(content);
    if (!keyInfo)
        return nullptr;
    if (keyInfo->kind == RtspPlaybackKind::Token) {
        STREAM_LOG_STATIC(Error, "%s %d, LocalVodStreamSource don't implement Onvif Playback!\n", __FILE_NAME__,
                          __LINE__);
        return nullptr;
    }
    return std::shared_ptr<CZVEncryptVodStreamSource>(new CZVEncryptVodStreamSource(content, *keyInfo));
}

CZVEncryptVodStreamSource::CZVEncryptVodStreamSource(std::string content, RtspUrlKeyInfo keyInfo)
    : CVodStreamSource(std::move(content), std::move(keyInfo))
{
    STREAM_LOG(Info, "create encrypt vod streamsource ,content:%s create!\n", m_logName.c_str());
    m_urlKeyInfo.countFlag = false;
    if (m_urlKeyInfo.end == Infra::CTime())
        m_urlKeyInfo.end = Infra::CTime(kYearOfNoEnd, 0, 0, 0, 0, 0);
}

CZVEncryptVodStreamSource::~CZVEncryptVodStreamSource()
{
    destroy();
    STREAM_LOG(Info, "destroy encrypt vod streamsource ,content:%s destroy!\n", m_logName.c_str());
}

int CZVEncryptVodStreamSource::init(const StreamEventProc& eventProc)
{
    if (!setEventProc(eventProc) || !getDataSource() || !getFileRange())
        return -1;
    std::unique_lock lock(m_mutex);
    addRangeToSdp();
    m_sdp.addMedia("video", 0, 1, "RTP/AVP", "96", kTrackVideo);
    m_sdp.addMediaAttribute(0, "recvonly", "");
    const bool keyed = m_keys.addToSdp(m_sdp);
    STREAM_LOG(Info, "init sdp, sdpInitFlag: %d \n", !keyed);
    applySdpProgress(keyed ? SdpProgress::Built : SdpProgress::Failed);
    raiseQueuedEvents(lock);
    return 0;
}

int CZVEncryptVodStreamSource::start(const DataProc& frameProc)
{
    std::unique_lock lock(m_mutex);
    if (!m_keys.ready()) {
        STREAM_LOG(Error, "generateTEK failed!\n");
        return -1;
    }
    m_frameProc = frameProc;
    openDump();
    lock.unlock();
    return startRecording() ? 0 : -1;
}

void CZVEncryptVodStreamSource::stop()
{
    STREAM_LOG(Info, "CZVEncryptVodStreamSource::stop \n");
    stopRecording();
}

int CZVEncryptVodStreamSource::enableMedia(int /*mediaIndex*/)
{
    STREAM_LOG(Info, "content:%s enable media is not implemenet!\n", m_logName.c_str());
    return 0;
}

int CZVEncryptVodStreamSource::disableMedia(int /*mediaIndex*/)
{
    STREAM_LOG(Info, "content:%s disable media is not implemenet!\n", m_logName.c_str());
    return 0;
}

void CZVEncryptVodStreamSource::handle_frame(const Memory::CPacket& packet)
{
    if (!packet.valid()) {
        reportEmptyPacket();
        return;
    }
    std::unique_lock lock(m_mutex);
    m_dump.write(packet.view());
    const DataProc frameProc = m_frameProc;
    lock.unlock();
    m_keys.deliver(kTrackVideo, CMediaFrame(packet), frameProc);
    checkForEnd();
}

} // namespace Zarvo::StreamApp
