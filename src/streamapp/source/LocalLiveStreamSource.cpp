#include "streamapp/source/LocalLiveStreamSource.h"

#include "infra/Text.h"
#include "mediabase/Zvav.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/Debugfile.h"
#include "streamsvr/util/FrameStateConfig.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr uint8_t kVideoKind = 'V';
constexpr uint8_t kExtraDataKind = 'X';
constexpr std::string_view kDataSubtypes = "WMG";
constexpr uint8_t kTopSvcLayer = 3;
constexpr int kSourceTimeSlot = 5;

bool isPredicted(int kind)
{
    return kind == FrameKind::kPredicted || kind == FrameKind::kBidirectional;
}

/// Moves `text` behind the key, and answers whether that number follows it.
bool takeParameter(std::string_view& text, std::string_view key, int expected)
{
    text = after(text, key).value_or("");
    return Infra::leadingNumber(text) == expected;
}

} // namespace

std::shared_ptr<CLocalLiveStreamSource> CLocalLiveStreamSource::create(int channel, int subtype)
{
    if (!checkStream(channel, subtype))
        return nullptr;
    return std::shared_ptr<CLocalLiveStreamSource>(new CLocalLiveStreamSource(channel, subtype));
}

bool CLocalLiveStreamSource::checkStream(int channel, int subtype)
{
    if (channel < 1) {
        STREAM_LOG_STATIC(Error, "channel:%d  invalid \n", channel);
        return false;
    }
    if (subtype < 0 || subtype >= CEncodeConfig::kSlotCount) {
        STREAM_LOG_STATIC(Error, "subtype:%d  invalid \n", subtype);
        return false;
    }
    return true;
}

CLocalLiveStreamSource::CLocalLiveStreamSource(int channel, int subtype)
    : m_channel(channel - 1),
      m_subtype(subtype),
      m_channelNo(m_channel),
      m_encoders({&CLocalLiveStreamSource::on_video_proc, this}, {&CLocalLiveStreamSource::on_audio_proc, this})
{
    STREAM_LOG(Info, "create local live streamsource: channel:%d, subtype:%d\n", channel, subtype);
    resetSdp();
}

CLocalLiveStreamSource::~CLocalLiveStreamSource()
{
    CLocalLiveStreamSource::deinit();
    STREAM_LOG(Info, "destroy local live streamsource: channel:%d, subtype:%d\n", m_channel, m_subtype);
}

int CLocalLiveStreamSource::SetChannelNo(int channelNo)
{
    return takeChannelNo(channelNo, m_channelNo);
}

int CLocalLiveStreamSource::init(const StreamEventProc& eventProc)
{
    if (!eventProc) {
        STREAM_LOG(Error, "invalid proc !\n");
        return -1;
    }
    std::unique_lock lock(m_mutex);
    m_eventProc = eventProc;
    lock.unlock();
    if (init_local_encoder() < 0) {
        STREAM_LOG(Error, "init_local_encoder failed!\n");
        return -1;
    }
    setIFrame();
    return 0;
}

int CLocalLiveStreamSource::start(const DataProc& frameProc)
{
    if (!frameProc) {
        STREAM_LOG(Error, "invalid proc !\n");
        return -1;
    }
    std::unique_lock lock(m_mutex);
    if (m_state == State::Waiting) {
        STREAM_LOG(Error, "<channel:%d subtype:%d> stream source has not inited!!\n", m_channel, m_subtype);
        return -1;
    }
    m_frameProc = frameProc;
    lock.unlock();
    setIFrame();
    return 0;
}

void CLocalLiveStreamSource::stop()
{
    m_gate.setOpen(false);
    // From inside a procedure, waiting for another encoder's thread could be waiting for each other. The closed gate
    // keeps their frames out until `deinit`.
    if (!m_gate.isThisThreadInside())
        leaveDevice();
}

void CLocalLiveStreamSource::deinit()
{
    m_gate.setOpen(false);
    leaveDevice();
    m_gate.waitUntilEmpty();
}

int CLocalLiveStreamSource::setIFrame()
{
    if (m_encoders.forceIFrame())
        return 0;
    STREAM_LOG(Error, "set I frame failed! \n");
    return -1;
}

int CLocalLiveStreamSource::enableMedia(int mediaIndex)
{
    STREAM_LOG(Info, "CLocalLiveStreamSource::enableOneMedia, mediaIndex:%d\n", mediaIndex);
    return countUse(mediaIndex, +1);
}

int CLocalLiveStreamSource::disableMedia(int mediaIndex)
{
    STREAM_LOG(Info, "CLocalLiveStreamSource::disableOneMedia, mediaIndex:%d\n", mediaIndex);
    return countUse(mediaIndex, -1);
}

int CLocalLiveStreamSource::countUse(int mediaIndex, int change)
{
    if (mediaIndex == kTrackBackAudio) {
        STREAM_LOG(Info, "%sOneMedia TrackBackAudioChan \n", change > 0 ? "enable" : "disable");
        return 0;
    }
    const std::lock_guard lock(m_mutex);
    if (mediaIndex < 0 || mediaIndex >= std::ssize(m_tracks) || !m_tracks[mediaIndex].described) {
        STREAM_LOG(Error, "<channel:%d, subtype:%d> can't find mediaIndex:%d\n", m_channel, m_subtype, mediaIndex);
        return -1;
    }
    int& count = m_tracks[mediaIndex].enableCount;
    count = std::max(count + change, 0);
    return 0;
}

void CLocalLiveStreamSource::on_video_proc(int /*channel*/, const Memory::CPacket& packet)
{
    const CallGate::Pass pass(m_gate);
    std::unique_lock lock(m_mutex);
    if (!pass || m_state == State::Failed)
        return;
    Stream::CMediaFrame piece(packet);
    const Stream::CMediaFrame::Header* header = piece.header();
    if (!header) {
        STREAM_LOG(Warn, "invalid frame, igored.\n");
        return;
    }
    if (getFrameTimingFlag())
        piece.setTimestamp(Infra::CTime::elapsedMs(), kSourceTimeSlot);
    if (header->kind != kVideoKind && header->kind != kExtraDataKind) {
        STREAM_LOG(Warn, "invalid video type:%c\n", header->kind);
        return;
    }
    CMediaFrame frame;
    if (isUnwantedData(*header) || assembleFrame(piece, frame) != Assembly::Complete)
        return;
    dump(frame);
    if (FrameKind::isPicture(frame.frame_type()))
        process(lock, kTrackVideo, frame);
    else
        process(lock, isMetadata(frame) ? kTrackMetadata : kTrackAssist, frame);
}

void CLocalLiveStreamSource::on_audio_proc(int channel, const Memory::CPacket& packet)
{
    const CallGate::Pass pass(m_gate);
    std::unique_lock lock(m_mutex);
    if (!pass || m_state == State::Failed)
        return;
    // Only the first video channel can have a second audio track.
    const int slot = m_channel == 0 ? channel : 0;
    if (!packet.valid() || slot < 0 || slot >= kAudioTrackCount) {
        STREAM_LOG(Warn, "invalid frame, igored\n");
        return;
    }
    CMediaFrame frame(packet);
    if (const auto header = getFrameTimingFlag() ? MediaBase::parseZVAVHeader(frame.bytes()) : std::nullopt)
        frame.setSequence(static_cast<int>(header->sequence));
    dump(frame);
    if (frame.frame_type() == FrameKind::kAudio)
        process(lock, kTrackAudio + slot, frame);
}

void CLocalLiveStreamSource::process(std::unique_lock<std::mutex>& lock, int track, CMediaFrame& frame)
{
    if (m_state == State::Running)
        checkFormat(frame);
    const bool hadSdp = m_state != State::Waiting;
    if (m_state != State::Running)
        applySdpProgress(initSdp(frame));
    raiseQueuedEvents(lock);
    if (!hadSdp || !m_frameProc || !m_tracks[track].described)
        return;

    const bool audio = frame.frame_type() == FrameKind::kAudio;
    frame.setLevel(audio ? kLevelAudio : get_video_level(*frame.getStreamFrame().header()));
    const DataProc frameProc = m_frameProc;
    lock.unlock();
    frameProc(track, frame);
}

bool CLocalLiveStreamSource::isUnwantedData(const Stream::CMediaFrame::Header& header) const
{
    if (m_tracks[kTrackAssist].enableCount > 0 || m_tracks[kTrackMetadata].enableCount > 0)
        return false;
    return header.kind == kExtraDataKind || std::ranges::count(kDataSubtypes, header.videoSubtype) != 0;
}

int CLocalLiveStreamSource::get_video_level(const Stream::CMediaFrame::Header& header) const
{
    const int kind = header.kind == kVideoKind ? header.videoSubtype : FrameKind::kUnknown;
    int level = kind == FrameKind::kMarkedPredicted ? kLevelPredicted : kLevelKey;
    if (isPredicted(kind) && m_settings.svcEnable)
        level = header.svcLayer <= kTopSvcLayer ? header.svcLayer + 1 : kLevelPredicted;
    else if (isPredicted(kind))
        level = m_video.layeredFlag ? kLevelLayeredPredicted : kLevelPredicted;
    if (Debugfile::selects(__FILE_NAME__, "Zarvo::StreamApp::CLocalLiveStreamSource::get_video_level"))
        STREAM_LOG(Info, "level=%d \n", level);
    return level;
}

void CLocalLiveStreamSource::dump(const CMediaFrame& frame)
{
    if (CStreamDump::isOn() && !m_dump.isOpen()) {
        if (const StreamDumpSettings settings = CStreamDump::settings(); isSelectedForDump(settings.content))
            m_dump.open(settings.directory, Infra::formatString("realmonitor_%d_%d_%p.zav", m_channel + 1, m_subtype,
                                                                static_cast<void*>(this)));
    }
    m_dump.write(frame.bytes());
}

bool CLocalLiveStreamSource::isSelectedForDump(std::string_view content) const
{
    return contains(content, "cam/realmonitor?") && takeParameter(content, "channel=", m_channel + 1) &&
           takeParameter(content, "subtype=", m_subtype) && contains(content, "encrypt") == m_encrypted;
}

} // namespace Zarvo::StreamApp
