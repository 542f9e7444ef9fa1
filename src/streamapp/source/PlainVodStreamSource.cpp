#include "streamapp/source/PlainVodStreamSource.h"

#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

int CPlainVodStreamSource::start(const DataProc& frameProc)
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Waiting) {
        STREAM_LOG(Error, "content:%s stream source has not inited!!\n", m_logName.c_str());
        return -1;
    }
    m_frameProc = frameProc;
    openDump();
    lock.unlock();
    return startRecording() ? 0 : -1;
}

int CPlainVodStreamSource::switchMedia(int mediaIndex, bool on)
{
    if (!isMediaIndex(mediaIndex))
        return -1;
    const std::lock_guard lock(m_mutex);
    m_mediaEnable[mediaIndex] = on;
    return 0;
}

bool CPlainVodStreamSource::lacksVideo(int videoFrameLimit) const
{
    if (m_videoFrameCount == 0 && m_audioFrameCount > kMaxFramesOfOneKind) {
        STREAM_LOG(Warn, "No video!url=%s \n", m_logName.c_str());
        return true;
    }
    if (!m_video.videoReady && m_videoFrameCount > videoFrameLimit) {
        STREAM_LOG(Warn, "No video, acount=%d, ainitflag=%d,url=%s \n", m_audioFrameCount, m_audio.audioReady,
                   m_logName.c_str());
        return true;
    }
    return false;
}

bool CPlainVodStreamSource::reachedFrameLimit() const
{
    if (m_videoFrameCount + m_audioFrameCount <= m_frameLimit)
        return false;
    STREAM_LOG(Error, "content:%s frame count reach max[%d], we think init finished!\n", m_logName.c_str(),
               m_frameLimit);
    return true;
}

bool CPlainVodStreamSource::learnFrom(const Memory::CPacket& packet)
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Failed)
        STREAM_LOG(Error, "m_initFlag failed!\n");
    if (m_state != State::Waiting)
        return m_state == State::Failed;
    const SdpProgress progress = initMediaInfo(CMediaFrame(packet));
    if (progress == SdpProgress::NotYet)
        return true;
    lock.unlock();

    // Both come before the events, at which a PLAY may begin. One at full speed does not seek.
    stopRecording();
    if (m_beginTime == Infra::CTime() || !m_streamSource->seekByTime(m_beginTime))
        m_streamSource->seek(0, IStreamSource::Origin::Begin);

    lock.lock();
    announce(progress);
    raiseQueuedEvents(lock);
    return true;
}

CStreamSource::SdpProgress CPlainVodStreamSource::initMediaInfo(const CMediaFrame& frame)
{
    // A short recording ends before any of the limits is reached.
    if (!frame.valid())
        return m_video.videoReady || m_audio.audioReady ? init_sdp() : SdpProgress::Failed;

    const bool audio = frame.frame_type() == FrameKind::kAudio;
    if (!learnFirstFormat(frame)) {
        STREAM_LOG(Error, "content:%s init %s failed!\n", m_logName.c_str(), audio ? "audio" : "video");
        return SdpProgress::Failed;
    }
    m_videoFrameCount += FrameKind::isPicture(frame.frame_type());
    m_audioFrameCount += audio;
    return knowsEnough(frame) ? init_sdp() : SdpProgress::NotYet;
}

CStreamSource::SdpProgress CPlainVodStreamSource::init_sdp()
{
    if (m_video.videoReady && makeVideoSdp() < 0) {
        STREAM_LOG(Error, "content:%s init video sdp failed!\n", m_logName.c_str());
        return SdpProgress::Failed;
    }
    if (m_audio.audioReady && makeAudioSdp(0, 0) < 0) {
        STREAM_LOG(Error, "content:%s init audio sdp failed!\n", m_logName.c_str());
        return SdpProgress::Failed;
    }
    makeAssistSdp();
    completeSdp();
    return SdpProgress::Built;
}

void CPlainVodStreamSource::deliver(const CMediaFrame& frame, bool withAssistFrames)
{
    using namespace FrameKind;
    const int kind = frame.frame_type();
    std::unique_lock lock(m_mutex);
    int track = kNoMedia;
    if (isPicture(kind) && m_video.videoReady)
        track = kTrackVideo;
    else if (kind == kAudio && m_audio.audioReady)
        track = kTrackAudio;
    else if ((kind == kData || kind == kAssist || kind == kExtraData) && withAssistFrames)
        track = kTrackAssist;
    if (track == kNoMedia || !m_mediaEnable[track] || !m_frameProc)
        return;
    m_dump.write(frame.bytes());
    const DataProc frameProc = m_frameProc;
    lock.unlock();
    frameProc(track, frame);
}

} // namespace Zarvo::StreamApp
