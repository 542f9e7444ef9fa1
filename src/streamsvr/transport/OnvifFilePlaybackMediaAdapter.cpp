#include "streamsvr/transport/OnvifFilePlaybackMediaAdapter.h"

#include "infra/Text.h"
#include "infra/Time.h"
#include "mediabase/Zvav.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/packetisation/RtpPacket.h"
#include "streamsvr/protocol/SdpHelper.h"
#include "streamsvr/transport/FramePacketiser.h"
#include "streamsvr/util/Debugfile.h"
#include "streamsvr/util/LogPrinter.h"
#include "streamsvr/util/NtpTime.h"

#include <cmath>

namespace Zarvo::StreamSvr {

namespace {

constexpr uint16_t kExtensionWords = 3;
constexpr uint8_t kCleanPointBit = 0x80;
constexpr uint8_t kEndBit = 0x40;
constexpr uint8_t kDiscontinuityBit = 0x20;

constexpr double kMaxGapSeconds = 1;

constexpr int kDefaultTimeZone = 13;
/// Minutes east of Greenwich.
constexpr int kTimeZones[] = {0,    60,   120,  180,  210,  240,  270,  300,  330,  345,  360,
                              390,  420,  480,  540,  570,  600,  660,  720,  780,  -60,  -120,
                              -180, -210, -240, -300, -360, -420, -480, -540, -600, -660, -720};

bool isPicture(int kind)
{
    using namespace FrameKind;
    return kind == kKey || kind == kPredicted || kind == kBidirectional || kind == kJpeg;
}

std::string timeText(double seconds)
{
    return Infra::CTime(static_cast<uint64_t>(std::max(seconds, 0.0))).format("yyyy-MM-dd HH:mm:ss");
}

} // namespace

MediaAdapterPtr createMediaAdapter(std::string_view url)
{
    if (url.find("token=") != std::string_view::npos)
        return MediaAdapterPtr(new COnvifFilePlaybackMediaAdapter);
    STREAMSVR_LOG_STATIC(Info, "this url [%s] is not support. \n", Infra::maskCredentialsAndQuery(url).c_str());
    return nullptr;
}

COnvifFilePlaybackMediaAdapter::~COnvifFilePlaybackMediaAdapter()
{
    STREAMSVR_LOG(Info, "%s :%d ~COnvifFilePlaybackMediaAdapter\n", __FILE_NAME__, __LINE__);
}

void COnvifFilePlaybackMediaAdapter::destroy()
{
    STREAMSVR_LOG(Info, "destroy onvifFilePlaybackMediaAdapter..\n");
    if (const Disposer dispose = m_disposer)
        dispose(this);
    else
        delete this;
}

int COnvifFilePlaybackMediaAdapter::setParameter(IMediaAdapterParameter* parameter)
{
    const auto* playback = dynamic_cast<const COnvifFilePlaybackMediaAdapterParameter*>(parameter);
    if (!playback) {
        STREAMSVR_LOG(Error, "invalid parameter\n");
        return -1;
    }
    const std::lock_guard lock(m_mutex);
    m_parameter = *playback;
    if (m_parameter.timeZone < 0 || m_parameter.timeZone >= std::ssize(kTimeZones)) {
        STREAMSVR_LOG(Info, "m_time_zone frame config is [%d] .\n", m_parameter.timeZone);
        m_parameter.timeZone = kDefaultTimeZone;
    }
    return m_configured ? 0 : configure();
}

int COnvifFilePlaybackMediaAdapter::configure()
{
    CSdpParser sdp;
    if (sdp.attach(m_parameter.sdp) != 0) {
        STREAMSVR_LOG(Error, "attach sdp failed, sdp len=%zu\n", m_parameter.sdp.size());
        return -1;
    }
    const int count = sdp.getMediaCount();
    if (count <= 0) {
        STREAMSVR_LOG(Error, "get total medianum is 0. \n");
        return -1;
    }
    STREAMSVR_LOG(Info, "total medianum is %d. \n", count);
    for (int position = 0; position < count; ++position) {
        if (!configureTrack(sdp, position))
            return -1;
    }
    m_configured = true;
    return 0;
}

bool COnvifFilePlaybackMediaAdapter::configureTrack(const CSdpParser& sdp, int position)
{
    const int trackId = sdp.getTrackIdByControl(sdp.getMediaControl(position).value_or(""));
    if (trackId < 0 || trackId >= kTrackCount) {
        STREAMSVR_LOG(Error, "track id error! trackid=%d \n", trackId);
        return false;
    }
    CSdpHelper helper;
    helper.setParser(&sdp);
    Track& track = m_tracks[trackId];
    const SdpEncoding encoding = helper.getEncodeType(position).value_or(SdpEncoding{});
    track.sender.encodeType = encoding.encodeType;
    track.sender.bitsPerSample = encoding.bitsPerSample;
    track.sender.payloadType = static_cast<uint8_t>(helper.getPayloadType(position));
    track.sender.clockRate = helper.getSample(position);
    return preparePacketiser(track.parser, track.sender, 2 * trackId);
}

bool COnvifFilePlaybackMediaAdapter::checkIndex(int mediaIndex) const
{
    if (mediaIndex >= 0 && mediaIndex < kTrackCount)
        return true;
    STREAMSVR_LOG(Error, "media index[%d] out of range[%d]\n", mediaIndex, kTrackCount);
    return false;
}

int COnvifFilePlaybackMediaAdapter::input(int mediaIndex, const CMediaFrame& in)
{
    if (!checkIndex(mediaIndex))
        return kFailed;
    if (!in.valid()) {
        STREAMSVR_LOG(Error, "inData frame is not valid. \n");
        return kFailed;
    }
    const std::lock_guard lock(m_mutex);
    Track& track = m_tracks[mediaIndex];
    if (!startsWith(in.bytes(), MediaBase::kZVAVMagic)) {
        STREAMSVR_LOG(Info, "not media frame, may be rtcp data. mediaIndex:%d \n", mediaIndex);
        track.pending = in;
        return kOutputReady;
    }
    if (!track.parser) {
        STREAMSVR_LOG(Error, "this mediaIndex:[%d] stream parser is not create \n", mediaIndex);
        return kFailed;
    }

    updateFlags(mediaIndex, in);
    RtpSenderState sender = track.sender;
    sender.extension = replayExtension(track, in);
    track.parser->SetParam(sender);
    track.pending = packetiseFrame(*track.parser, in);
    if (!track.pending.valid())
        return kFailed;
    m_playing = true;
    return kOutputReady;
}

void COnvifFilePlaybackMediaAdapter::updateFlags(int mediaIndex, const CMediaFrame& frame)
{
    Track& track = m_tracks[mediaIndex];
    const int kind = frame.frame_type();
    if (isPicture(kind))
        track.discontinuity = followsGap(m_previousVideoTime, frame.getUtcTime(), "video");
    else if (kind == FrameKind::kAudio)
        track.discontinuity = followsGap(m_previousAudioTime, frame.getUtcTime(), "audio");

    const auto cseq = static_cast<uint8_t>(m_parameter.playCSeq);
    if (std::exchange(track.cseq, cseq) != cseq && m_playing)
        track.discontinuity = true;
    if (m_parameter.endFlag == 0 || m_parameter.endFlag == 1)
        track.end = m_parameter.endFlag == 1;

    if (track.discontinuity || track.end) {
        STREAMSVR_LOG(Info,
                      " \nframeType:[%c]\n \t\t\t\t\t\t\tmediaIndex :[%d]\n \t\t\t\t\t\t\tm_RtpOnvifExtra[%d].d :[%d]\n"
                      " \t\t\t\t\t\t\tm_RtpOnvifExtra[%d].e :[%d] \n",
                      kind, mediaIndex, mediaIndex, track.discontinuity, mediaIndex, track.end);
    }
}

/// Also makes `time` the previous one.
bool COnvifFilePlaybackMediaAdapter::followsGap(double& previous, double time, const char* kind) const
{
    if (Debugfile::selects(__FILE__)) {
        STREAMSVR_LOG(Info, "indata.getUtc():[%s] - m_preframe_%s_utctime is [%s] \n", timeText(time).c_str(), kind,
                      timeText(previous).c_str());
    }
    return std::abs(time - std::exchange(previous, time)) > kMaxGapSeconds;
}

/// ONVIF Streaming Specification, section 6.3.
RtpExtensionBlock COnvifFilePlaybackMediaAdapter::replayExtension(const Track& track, const CMediaFrame& frame) const
{
    // A frame's time is what the device's clock showed, which is local time.
    const double seconds = std::floor(frame.getUtcTime());
    const int64_t zoneOffset = kTimeZones[m_parameter.timeZone] * int64_t{60};
    const bool cleanPoint = frame.frame_type() == FrameKind::kKey || frame.frame_type() == FrameKind::kJpeg;

    RtpExtensionBlock block{};
    MediaBase::ByteWriter out{MutableByteView(block)};
    out.be16(kReplayExtensionProfile);
    out.be16(kExtensionWords);
    out.be32(static_cast<uint32_t>(static_cast<int64_t>(seconds) + kNtpSecondsBefore1970 - zoneOffset));
    out.be32(static_cast<uint32_t>(std::ldexp(frame.getUtcTime() - seconds, 32)));
    out.u8((cleanPoint ? kCleanPointBit : 0) | (track.end ? kEndBit : 0) |
           (track.discontinuity ? kDiscontinuityBit : 0));
    out.u8(track.cseq);
    return block;
}

int COnvifFilePlaybackMediaAdapter::output(int mediaIndex, CMediaFrame& out)
{
    if (!checkIndex(mediaIndex))
        return -1;
    const std::lock_guard lock(m_mutex);
    CMediaFrame& pending = m_tracks[mediaIndex].pending;
    if (!pending.valid())
        return -1;
    out = std::exchange(pending, {});
    return 1;
}

void COnvifFilePlaybackMediaAdapter::syncRtpInfo(int mediaIndex, uint16_t& sequence, uint32_t& rtpTime, uint32_t ssrc)
{
    if (mediaIndex < 0 || mediaIndex >= kTrackCount) {
        STREAMSVR_LOG(Error, "index[%d] is valid.\n", mediaIndex);
        return;
    }
    const std::lock_guard lock(m_mutex);
    Track& track = m_tracks[mediaIndex];
    if (!track.parser) {
        if (!m_playing)
            STREAMSVR_LOG(Error, "stream parser [%d] is not create.\n", mediaIndex);
        return;
    }
    if (m_playing) {
        RtpSenderState running;
        track.parser->GetParam(running);
        sequence = running.sequence;
        rtpTime = running.timestamp;
    } else {
        track.sender.ssrc = ssrc;
    }
    track.sender.sequence = sequence;
    track.sender.timestamp = rtpTime;
    track.parser->SetParam(track.sender);
}

} // namespace Zarvo::StreamSvr
