#include "streamapp/source/StreamSource.h"

#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/source/FrameInfoParser.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/Debugfile.h"
#include "streamsvr/util/LogPrinter.h"

#include <utility>

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

bool checkHeaderLength(const CMediaFrame& frame)
{
    const size_t length = MediaBase::parseZVAVHeader(frame.bytes()).value_or(MediaBase::ZVAVFrameHeader{}).bodyOffset();
    if (length > frame.size())
        STREAM_LOG_STATIC(Error, "header_len:%zu > media_frame.size:%zu\n", length, frame.size());
    return length <= frame.size();
}

/// The header's counters can look like a start code, so it must stay out of a search for one.
ByteView bodyOf(ByteView frame)
{
    if (const auto whole = MediaBase::parseZVAVFrame(frame))
        return whole->body;
    const auto header = checkFrameHead(frame);
    return header ? frame.subspan(header->bodyOffset()) : ByteView();
}

} // namespace

bool CStreamSource::SetWriteConfig(const char* content, const char* directory)
{
    if (!CStreamDump::setSettings(content, directory))
        return false;
    STREAM_LOG_STATIC(Info, "SetWriteConfig sm_content=[%s], sm_direct=[%s] \n", maskSecrets(content).c_str(),
                      directory);
    return true;
}

void CStreamSource::SetWriteOption(bool on)
{
    CStreamDump::switchOn(on);
    STREAM_LOG_STATIC(Info, "SetWriteOption sm_option=%d \n", on);
}

CStreamSource::CStreamSource()
{
    resetSdpSession();
}

int CStreamSource::initVideoInfo(const CMediaFrame& frame)
{
    if (!checkHeaderLength(frame))
        return -1;
    const auto format = parseVideoInfo(frame.bytes());
    if (!format) {
        STREAM_LOG(Error, "parseVideoInfo failed !\n");
        return -1;
    }
    static_cast<VideoFormat&>(m_video) = *format;
    if (parseKeyInfo(frame, format->videoCodec) < 0) {
        STREAM_LOG(Error, " parser key info failed!\n");
        return -1;
    }
    m_video.videoReady = true;
    return 0;
}

bool CStreamSource::learnFirstFormat(const CMediaFrame& frame)
{
    if (FrameKind::isKeyPicture(frame.frame_type()))
        return m_video.videoReady || initVideoInfo(frame) == 0;
    if (frame.frame_type() != FrameKind::kAudio || m_audio.audioReady)
        return true;
    m_pendingAudio.insert(0);
    return initAudioInfo(frame) == 0;
}

int CStreamSource::parseKeyInfo(const CMediaFrame& frame, ZVAVVideoCodec codec)
{
    const auto keep = [this](std::optional<KeyInfo> found, const char* complaint) {
        if (!found) {
            STREAM_LOG(Error, "%s", complaint);
            return -1;
        }
        m_video.keyInfo = std::move(*found);
        return 0;
    };
    m_video.keyInfo = {};
    const ByteView body = bodyOf(frame.bytes());
    switch (codec) {
    case ZVAVVideoCodec::H264:
        return keep(scanH264ParamSets(body, m_video.svcFlag), "cann't find h264 sps and pps info!\n");
    case ZVAVVideoCodec::Mpeg4:
        return keep(scanMpeg4Vos(body), "No VOS in I frame\n");
    case ZVAVVideoCodec::H265:
        return keep(scanH265ParamSets(body), "cann't find h265 sps, pps and vps info!\n");
    case ZVAVVideoCodec::Svac:
        return keep(scanSvacParamSets(body), "cann't find SVAC sps and pps info!\n");
    default:
        return 0;
    }
}

int CStreamSource::initAudioInfo(const CMediaFrame& frame)
{
    if (!checkHeaderLength(frame))
        return -1;
    const auto parsed = parseAudioInfo(frame.bytes());
    if (!parsed) {
        STREAM_LOG(Error, "parser audio info failed!\n");
        return -1;
    }
    const int channel = parsed->channel.index;
    if (channel >= parsed->audioCount)
        return 0;
    if (!m_pendingAudio.contains(channel)) {
        STREAM_LOG(Info, "can`t find this channel or have been erase:[%d]\n", channel);
        return 0;
    }
    if (m_audio.entries.empty())
        m_audio.entries.push_back({.index = channel});
    const auto entry = std::ranges::find(m_audio.entries, channel, &AudioChannelInfo::index);
    if (entry == m_audio.entries.end())
        return 0;
    *entry = parsed->channel;
    m_pendingAudio.erase(channel);
    STREAM_LOG(Debug, "channel init finish erase:[%d]\n", channel);
    if (m_pendingAudio.empty())
        m_audio.audioReady = true;
    return 0;
}

int CStreamSource::get_frame_level(const CMediaFrame& frame) const
{
    const int kind = frame.frame_type();
    int level = kLevelKey;
    if (kind == FrameKind::kPredicted || kind == FrameKind::kBidirectional)
        level = m_video.layeredFlag ? kLevelLayeredPredicted : kLevelPredicted;
    else if (kind == FrameKind::kMarkedPredicted)
        level = kLevelPredicted;
    else if (kind == FrameKind::kAudio)
        level = kLevelAudio;
    if (Debugfile::selects(__FILE_NAME__, "Zarvo::StreamApp::CStreamSource::get_frame_level"))
        STREAM_LOG(Info, "level=%d \n", level);
    return level;
}

bool CStreamSource::isMetadata(const CMediaFrame& frame)
{
    constexpr uint8_t kMetadataSubtype = 0x0D;
    const auto header = MediaBase::parseZVAVHeader(frame.bytes());
    return header && header->subtype == kMetadataSubtype;
}

void CStreamSource::traceFrame(const CMediaFrame& frame, std::string_view file, std::string_view function) const
{
    if (Debugfile::selects(file, function)) {
        STREAM_LOG(Info, "frame_type=%d, size=%zu, pts=%llu, sequence=%d \n", frame.frame_type(), frame.size(),
                   static_cast<unsigned long long>(frame.getTimestamp()), frame.getSequence());
    }
}

int CStreamSource::takeChannelNo(int channelNo, int& stored) const
{
    if (channelNo < 1) {
        STREAM_LOG(Error, "ChannelNo maybe too small, ChannelNo:%d.\n", channelNo);
        return -1;
    }
    STREAM_LOG(Info, "SetChannelNo:%d.\n", channelNo);
    stored = channelNo - 1;
    return 0;
}

void CStreamSource::announce(SdpProgress progress)
{
    if (progress == SdpProgress::Failed)
        STREAM_LOG(Warn, "init sdp failed\n");
    else if (progress == SdpProgress::Built)
        STREAM_LOG(Info, "init sdp success\n");
    applySdpProgress(progress);
}

void CStreamSource::applySdpProgress(SdpProgress progress)
{
    if (progress == SdpProgress::NotYet)
        return;
    if (progress == SdpProgress::Failed) {
        if (std::exchange(m_state, State::Failed) == State::Rebuilding)
            STREAM_LOG(Error, "update sdp error !\n");
        queueEvent(streamEventInitSdpFailed);
        return;
    }
    StreamEventInfo description(m_sdp.getSdp(), 0);
    description.extra = m_video.layeredFlag;
    if (std::exchange(m_state, State::Running) == State::Rebuilding) {
        queueEvent(streamEventInitSdpChange, description);
    } else {
        queueEvent(streamEventInitSdpSuccess, description);
        queueEvent(streamEventSourceReady, description);
    }
}

void CStreamSource::queueEvent(StreamEvent event, StreamEventInfo info)
{
    m_events.emplace_back(event, std::move(info));
}

void CStreamSource::raiseQueuedEvents(std::unique_lock<std::mutex>& lock)
{
    if (std::exchange(m_raisingEvents, true))
        return;
    while (!m_events.empty()) {
        auto [event, info] = std::move(m_events.front());
        m_events.pop_front();
        const StreamEventProc proc = m_eventProc;
        lock.unlock();
        if (proc)
            proc(event, &info);
        lock.lock();
    }
    m_raisingEvents = false;
}

} // namespace Zarvo::StreamApp
