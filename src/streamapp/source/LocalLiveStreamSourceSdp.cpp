// How a local live source builds its SDP, and notices that it no longer holds.
#include "streamapp/source/FrameInfoParser.h"
#include "streamapp/source/LocalLiveStreamSource.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"

#define LOG_STREAM(level, format, ...)                                                                                 \
    STREAM_LOG(level, "<channel:%d subtype:%d> " format, m_channel, m_subtype __VA_OPT__(, ) __VA_ARGS__)

namespace Zarvo::StreamApp {

using namespace StreamSvr;

void CLocalLiveStreamSource::resetSdp()
{
    resetSdpSession();
    m_sdp.addSessionAttribute("range", "npt=now-");
    m_pendingAudio.clear();
    for (int channel = 0; channel < kAudioTrackCount; ++channel) {
        if (m_encodersInUse[kTrackAudio + channel])
            m_pendingAudio.insert(channel);
    }
}

CStreamSource::SdpProgress CLocalLiveStreamSource::initSdp(const CMediaFrame& frame)
{
    if (!learnFrom(frame))
        return SdpProgress::Failed;
    const bool awaitsVideo = m_settings.videoEnable && !m_video.videoReady;
    const bool awaitsAudio = !m_pendingAudio.empty() && !m_audio.audioReady;
    if (awaitsVideo || awaitsAudio)
        return SdpProgress::NotYet;

    if ((m_settings.videoEnable && !describeVideo()) || (m_settings.audioEnable && !describeAudio()))
        return SdpProgress::Failed;
    makeAssistSdp();
    makeMetadataSdp();
    m_tracks[kTrackAssist].described = m_tracks[kTrackMetadata].described = true;
    makeTalkAudioSdp();
    STREAM_LOG(Info, "init sdp success.  \n");
    return SdpProgress::Built;
}

bool CLocalLiveStreamSource::learnFrom(const CMediaFrame& frame)
{
    const bool audio = frame.frame_type() == FrameKind::kAudio;
    if (!audio && !FrameKind::isKeyPicture(frame.frame_type()))
        return true;
    const char* medium = audio ? "audio" : "video";
    if (!(audio ? m_settings.audioEnable : m_settings.videoEnable)) {
        LOG_STREAM(Warn, "%s enable false!\n", medium);
        return false;
    }
    const bool known = audio ? m_audio.audioReady : m_video.videoReady;
    if (!known && (audio ? initAudioInfo(frame) : initVideoInfo(frame)) < 0) {
        LOG_STREAM(Error, "init %s failed!\n", medium);
        return false;
    }
    return true;
}

bool CLocalLiveStreamSource::describeVideo()
{
    if (makeVideoSdp() < 0) {
        LOG_STREAM(Error, "init video sdp failed!\n");
        return false;
    }
    m_tracks[kTrackVideo].described = true;
    return true;
}

bool CLocalLiveStreamSource::describeAudio()
{
    for (int i = 0; i < std::ssize(m_audio.entries); ++i) {
        const AudioChannelInfo& entry = m_audio.entries[i];
        STREAM_LOG(Info, "Audio>>[i--%d]enable:%d audioChannelNO:%d\n", i, entry.enable, entry.index);
        if (!entry.enable || entry.index < 0 || entry.index >= kAudioTrackCount || i >= kAudioTrackCount) {
            LOG_STREAM(Warn, "init audio sdp warning !, audiochannel=%d, i=%d \n", entry.index, i);
            continue;
        }
        if (makeAudioSdp(entry.index, i) < 0) {
            LOG_STREAM(Error, "init audio sdp failed!\n");
            return false;
        }
        m_tracks[kTrackAudio + entry.index].described = true;
        STREAM_LOG(Info, "<m_audioInfo[%d].meidaIndex:%d > \n", entry.index, kTrackAudio + entry.index);
    }
    return true;
}

/// The encoder marks the frames that may have a new format; the others are not looked into.
void CLocalLiveStreamSource::checkFormat(const CMediaFrame& frame)
{
    const bool audio = frame.frame_type() == FrameKind::kAudio;
    if (frame.getHeaderByte3() == 0 || !(audio ? audioFormatChanged(frame) : videoFormatChanged(frame)))
        return;
    resetSdp();
    m_state = State::Rebuilding;
    (audio ? m_audio.audioReady : m_video.videoReady) = false;
    queueEvent(streamEventSdpWillChange, {m_sdp.getSdp(), 0});
    STREAM_LOG(Warn, "%s encode format exchange!\n", audio ? "audio" : "video");
}

bool CLocalLiveStreamSource::audioFormatChanged(const CMediaFrame& frame) const
{
    const auto parsed = parseAudioInfo(frame.bytes());
    if (!parsed) {
        STREAM_LOG(Warn, "<channel:%d, subtype:%d> parser audio failed!\n", m_channel, m_subtype);
        return true;
    }
    const AudioChannelInfo& now = parsed->channel;
    const auto known = std::ranges::find(m_audio.entries, now.index, &AudioChannelInfo::index);
    if (known == m_audio.entries.end() || (known->codec == now.codec && known->sampleRate == now.sampleRate))
        return false;
    STREAM_LOG(Error, " <channel:%d, subtype:%d> audio encode exchange!\n", m_channel, m_subtype);
    return true;
}

bool CLocalLiveStreamSource::videoFormatChanged(const CMediaFrame& frame) const
{
    const auto now = parseVideoInfo(frame.bytes());
    if (now && now->videoCodec == m_video.videoCodec && now->width == m_video.width && now->height == m_video.height)
        return false;
    STREAM_LOG(Error, "<channel:%d, subtype:%d> %s!\n", m_channel, m_subtype,
               now ? "video encode exchange" : "parser video failed");
    return true;
}

} // namespace Zarvo::StreamApp
