#include "streamapp/source/RemoteLiveStreamSource.h"

#include "mediabase/Zvav.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"

#define LOG_STREAM(level, text) STREAM_LOG(level, "<channel:%d, stream:%d> " text, m_channel, m_subtype)

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr int kSnapshotSubtype = 4;

} // namespace

std::shared_ptr<CRemoteLiveStreamSource> CRemoteLiveStreamSource::create(int channel, int subtype)
{
    if (!checkStream(channel, subtype))
        return nullptr;
    return std::shared_ptr<CRemoteLiveStreamSource>(new CRemoteLiveStreamSource(channel, subtype));
}

/// Which subtypes exist is for the other device to say.
bool CRemoteLiveStreamSource::checkStream(int channel, int /*subtype*/)
{
    if (channel < 1)
        STREAM_LOG_STATIC(Error, "channel:%d  invalid \n", channel);
    return channel >= 1;
}

CRemoteLiveStreamSource::CRemoteLiveStreamSource(int channel, int subtype) : m_channel(channel - 1), m_subtype(subtype)
{
    STREAM_LOG(Info, "create remote live streamsource, channel=%d, stream=%d\n", m_channel, m_subtype);
}

CRemoteLiveStreamSource::~CRemoteLiveStreamSource()
{
    CRemoteLiveStreamSource::deinit();
    STREAM_LOG(Info, "destroy remote live streamsource, chanel=%d, stream=%d\n", m_channel, m_subtype);
}

int CRemoteLiveStreamSource::SetChannelNo(int channelNo)
{
    return takeChannelNo(channelNo, m_channelNo);
}

int CRemoteLiveStreamSource::init(const StreamEventProc& eventProc)
{
    if (!eventProc) {
        LOG_STREAM(Error, "invalid param!\n");
        return -1;
    }
    const StreamPtr source = openStream();
    if (!source) {
        STREAM_LOG(Error, "get streamsource failed!\n");
        return -1;
    }
    std::unique_lock lock(m_mutex);
    m_eventProc = eventProc;
    m_streamSource = source;
    lock.unlock();
    if (!source->start(m_packetProc)) {
        STREAM_LOG(Error, "IStreamSource start failed\n");
        return -1;
    }
    return 0;
}

int CRemoteLiveStreamSource::start(const DataProc& frameProc)
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Waiting || !m_streamSource) {
        LOG_STREAM(Warn, "has not init!\n");
        return -1;
    }
    m_frameProc = frameProc;
    lock.unlock();
    setIFrame();
    STREAM_LOG(Info, "CRemoteLiveStreamSource::start\n");
    return 0;
}

void CRemoteLiveStreamSource::stop()
{
    m_gate.setOpen(false);
    if (const StreamPtr source = stream())
        source->stop(m_packetProc);
}

void CRemoteLiveStreamSource::deinit()
{
    stop();
    m_configSupplier.reset();
    m_gate.waitUntilEmpty();
}

int CRemoteLiveStreamSource::setIFrame()
{
    if (const StreamPtr source = stream(); !source || source->forceIFrame())
        return 0;
    STREAM_LOG(Error, "set I frame failed! \n");
    return -1;
}

int CRemoteLiveStreamSource::enableMedia(int mediaIndex)
{
    LOG_STREAM(Info, "enable media is not implemenet!\n");
    countUse(mediaIndex, +1);
    return 0;
}

int CRemoteLiveStreamSource::disableMedia(int mediaIndex)
{
    LOG_STREAM(Info, "disable media is not implemenet!\n");
    countUse(mediaIndex, -1);
    return 0;
}

void CRemoteLiveStreamSource::countUse(int mediaIndex, int change)
{
    const std::lock_guard lock(m_mutex);
    if (mediaIndex == kTrackAssist)
        m_assistEnableCount += change;
}

CRemoteLiveStreamSource::StreamPtr CRemoteLiveStreamSource::stream()
{
    const std::lock_guard lock(m_mutex);
    return m_streamSource;
}

void CRemoteLiveStreamSource::handle_frame(const Memory::CPacket& packet)
{
    const CallGate::Pass pass(m_gate);
    std::unique_lock lock(m_mutex);
    if (!pass || m_state == State::Failed)
        return;
    if (!packet.valid()) {
        STREAM_LOG(Error, "maybe remote streamsource disconnect!\n");
        queueEvent(m_state == State::Waiting ? streamEventInitSdpFailed : streamEventException);
        raiseQueuedEvents(lock);
        return;
    }
    CMediaFrame frame(packet);
    traceFrame(frame, __FILE_NAME__, "Zarvo::StreamApp::CRemoteLiveStreamSource::handle_frame");
    if (m_state == State::Waiting) {
        announce(initSdp(frame));
        raiseQueuedEvents(lock);
        return;
    }
    const auto track = trackOf(frame);
    if (!track || !m_frameProc)
        return;
    frame.setLevel(get_frame_level(frame));
    const DataProc frameProc = m_frameProc;
    lock.unlock();
    frameProc(*track, frame);
}

CStreamSource::SdpProgress CRemoteLiveStreamSource::initSdp(const CMediaFrame& frame)
{
    if (!learnFrom(frame))
        return SdpProgress::Failed;
    if (!knowsEnough())
        return SdpProgress::NotYet;
    STREAM_LOG(Info, "remote live streamsource init success! m_initInfo.video_count=%d,m_initInfo.audio_count=%d \n",
               m_initInfo.videoCount, m_initInfo.audioCount);
    if (m_video.videoReady && makeVideoSdp() < 0) {
        LOG_STREAM(Error, "init video sdp failed!\n");
        return SdpProgress::Failed;
    }
    if (m_audio.audioReady && makeAudioSdp(0, 0) < 0) {
        LOG_STREAM(Error, "init audio sdp failed!\n");
        return SdpProgress::Failed;
    }
    makeAssistSdp();
    makeTalkAudioSdp();
    return SdpProgress::Built;
}

bool CRemoteLiveStreamSource::learnFrom(const CMediaFrame& frame)
{
    const int kind = frame.frame_type();
    if (!learnFirstFormat(frame)) {
        if (kind == FrameKind::kAudio)
            LOG_STREAM(Error, "init audio failed!\n");
        else
            LOG_STREAM(Error, "init video failed!\n");
        return false;
    }
    if (FrameKind::isKeyPicture(kind))
        m_initInfo.videoWait = static_cast<int>(m_video.frameRate);
    m_initInfo.videoCount += FrameKind::isPicture(kind);
    m_initInfo.audioCount += kind == FrameKind::kAudio;
    return true;
}

bool CRemoteLiveStreamSource::knowsEnough() const
{
    if (m_video.videoReady)
        return m_audio.audioReady || m_subtype == kSnapshotSubtype || m_initInfo.videoCount > m_initInfo.videoWait;
    return m_audio.audioReady && m_initInfo.audioCount > m_initInfo.audioWait && m_initInfo.videoCount == 0;
}

/// Nothing for a frame that has no track, as ONVIF metadata has none here.
std::optional<int> CRemoteLiveStreamSource::trackOf(const CMediaFrame& frame) const
{
    const auto ifWanted = [](bool wanted, int track) { return wanted ? std::optional(track) : std::nullopt; };
    if (frame.frame_type() == FrameKind::kAudio)
        return ifWanted(m_audio.audioReady, kTrackAudio);
    if (FrameKind::isPicture(frame.frame_type()))
        return ifWanted(m_video.videoReady, kTrackVideo);
    return ifWanted(m_assistEnableCount > 0 && !isMetadata(frame), kTrackAssist);
}

} // namespace Zarvo::StreamApp
