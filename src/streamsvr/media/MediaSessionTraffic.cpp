// What flows through a session: received packets, frames to send, events and RTCP.
#include "infra/Time.h"
#include "netframework/MediaStreamSender.h"
#include "streamsvr/media/MediaSessionImpl.h"
#include "streamsvr/media/SessionTimer.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/packetisation/RtpPacket.h"
#include "streamsvr/protocol/InterleaveHeader.h"
#include "streamsvr/transport/TransportChannel.h"
#include "streamsvr/util/LogPrinter.h"

#include <cmath>

namespace Zarvo::StreamSvr {
namespace {

constexpr int kReportPeriodSeconds = 5;
constexpr size_t kReportFrameSize = 1500;
constexpr int kReportLevel = 1;
/// A start is held back for a moment only, so this is never reached on an ordinary stream.
constexpr size_t kMaxHeldFrames = 512;
constexpr std::string_view kByeReason = "End of Stream";

/// Its frames need no picture before them.
constexpr int kMetadataIndex = 4;
constexpr int kPictureIndex = 0;
/// The pictures and the sound come all the time; from here on, assist frames and metadata may never come, and
/// nothing of theirs is skipped, so the stream's next packet is the viewer's first.
constexpr int kFirstUnsteadyIndex = 3;

/// The instant of the media that sender reports describe, in the frames' milliseconds: where the most timely track
/// stands, from its last frame on at the pace at which the media is sent. The tracks of a stream are sent neither
/// together nor all on time (a muxer's sound may lag the pictures by a frame of its own), so each track's last frame
/// would give an instant of its own. None while no track has put a frame into packets.
std::optional<double> mediaInstantMs(const std::array<std::optional<TrackInfo>, kMaxMediaCount>& tracks, double pace,
                                     uint64_t nowMs)
{
    std::optional<double> instant;
    for (const auto& info : tracks) {
        if (!info || info->clockRate == 0 || info->rtpTimestampAtMs == 0)
            continue;
        const auto sinceMs = static_cast<double>(static_cast<int64_t>(nowMs - info->rtpTimestampAtMs));
        const double at = static_cast<double>(info->mediaTimeMs) + pace * sinceMs;
        instant = std::max(instant.value_or(at), at);
    }
    return instant;
}

/// A sender report gives the RTP time of its own instant (RFC 3550 section 6.4.1), which is that of the media at that
/// instant on every track, so that a player keeps them in step through every report.
uint32_t rtpTimeAt(const TrackInfo& info, std::optional<double> instantMs)
{
    if (!instantMs || info.clockRate == 0 || info.rtpTimestampAtMs == 0)
        return info.rtpTimestamp;
    const double ticks = (*instantMs - static_cast<double>(info.mediaTimeMs)) * info.clockRate / 1000;
    return info.rtpTimestamp + static_cast<uint32_t>(std::llround(ticks));
}

} // namespace

int CMediaSessionImpl::onPacket(int channel, const CMediaFrame& packet)
{
    const CallGate::Pass pass(m_gate);
    if (!pass)
        return 0;
    if (m_observer)
        m_observer->onEvent(streamEventPacketArrived, static_cast<EventParameter*>(nullptr));

    const Setup now = setup();
    const auto indexOf = [&](int Track::*field) {
        const auto claims = [&](const Track& track) { return track.configured && track.*field == channel; };
        return static_cast<int>(std::ranges::find_if(now.tracks, claims) - now.tracks.begin());
    };
    if (const int index = indexOf(&Track::rtpChannel); isMediaIndex(index)) {
        if (now.sink && now.sink->putPacket(index, packet) < 0)
            STREAMSVR_LOG(Error, "put packet failed, media index=%d \n", index);
    } else if (const int rtcpIndex = indexOf(&Track::rtcpChannel); isMediaIndex(rtcpIndex)) {
        onRtcp(rtcpIndex, packet.bytes());
    } else {
        STREAMSVR_LOG(Error, "sendChannel:%d, frame leak!\n", channel);
    }
    return 0;
}

void CMediaSessionImpl::onFrame(int index, const CMediaFrame& frame)
{
    const CallGate::Pass pass(m_gate);
    std::unique_lock lock(m_mutex);
    if (!pass || !admitFrame(index, frame))
        return;
    if (m_hold != Hold::None) {
        const StartNotice begun = holdFrame(index, frame);
        lock.unlock();
        if (begun)
            begun();
        return;
    }
    const Outgoing out = outgoing(index, frame);
    lock.unlock();
    send(out, index, frame);
}

void CMediaSessionImpl::releaseFrames()
{
    const CallGate::Pass pass(m_gate);
    std::unique_lock lock(m_mutex);
    if (!pass || m_hold == Hold::None)
        return;
    m_hold = Hold::Begun;
    lock.unlock();
    // As a start that is not held does: players time the packets that come before the first report by their own.
    sendReports(false);
    lock.lock();
    // Frames that come meanwhile join the held ones, so that all go in the order in which they came. A pause that
    // comes meanwhile ends the release: nothing more goes out once it is answered.
    while (m_hold == Hold::Begun) {
        const auto held = std::exchange(m_heldFrames, {});
        if (held.empty()) {
            m_hold = Hold::None;
            break;
        }
        for (auto each = held.begin(); each != held.end() && m_hold == Hold::Begun; ++each) {
            const Outgoing out = outgoing(each->first, each->second);
            lock.unlock();
            send(out, each->first, each->second);
            lock.lock();
        }
    }
    m_begun = {};
}

/// Keeps a frame of a start that is held back, and notes where each track begins. Returns the notice once every
/// playing track has begun. Needs the mutex.
StartNotice CMediaSessionImpl::holdFrame(int index, const CMediaFrame& frame)
{
    if (m_heldFrames.size() < kMaxHeldFrames) {
        // A view of someone else's bytes lasts only for the call, and a shared packet is sent to the other viewers
        // meanwhile, on another thread, which sets its channel for each.
        CMediaFrame kept = CMediaFrame::copyOf(frame.bytes());
        kept.copyAttributes(frame);
        kept.setExtraData(frame.getExtraData());
        m_heldFrames.emplace_back(index, std::move(kept));
    }
    if (auto& first = m_firstPackets[index]; !first && frame.valid()) {
        if (const auto packet = parseRtpPacket(frame.bytes()))
            first = FirstPacket{packet->sequence, packet->timestamp};
    }
    for (int track = 0; track < kFirstUnsteadyIndex; ++track) {
        const Track& each = m_setup.tracks[track];
        if (m_enabled[track] && each.configured && sends(each.direction) && !m_firstPackets[track])
            return {};
    }
    if (m_hold != Hold::Waiting)
        return {};
    m_hold = Hold::Begun;
    return std::exchange(m_begun, {});
}

/// Counts the frame as sent. Needs the mutex.
CMediaSessionImpl::Outgoing CMediaSessionImpl::outgoing(int index, const CMediaFrame& frame)
{
    if (m_countBytes)
        m_bytesSent += frame.size();
    if (isRtp(m_setup.packetType))
        countRtp(frame.bytes(), m_sent[index]);
    return {m_frameOut, m_transport, m_setup.tracks[index].rtpChannel};
}

void CMediaSessionImpl::send(const Outgoing& out, int index, const CMediaFrame& frame)
{
    if (!frame.valid()) {
        raise(streamEventException, {index, "connect was reset"});
        return;
    }
    if (out.frameOut)
        out.frameOut(index, frame);
    if (out.transport && out.transport->sendMedia(frame, out.channel) < 0)
        STREAMSVR_LOG(Error, "send media data failed, media index=%d \n", index);
}

/// The packets of a frame, each behind its interleave prefix or one bare, and the octets of their payloads.
void CMediaSessionImpl::countRtp(ByteView bytes, SentCount& count)
{
    for (MediaBase::ByteReader in(bytes); !in.atEnd();) {
        ByteView packet = in.rest();
        if (beginsWithInterleaveHeader(packet)) {
            const auto header = RtspInterleaveHeader::read(in.bytes(RtspInterleaveHeader::kSize));
            packet = in.bytes(header ? header->length : 0);
        } else {
            in.skip(packet.size());
        }
        if (!in.ok())
            return;
        if (const auto rtp = MediaBase::parseBareRtpPacket(packet)) {
            ++count.packets;
            count.octets += static_cast<uint32_t>(rtp->payload.size());
        }
    }
}

/// Holds pictures back until there is one to begin with, and the sound of a transport stream with pictures too: a
/// client that probes each track's transport stream learns of the pictures from their tables only, and stops probing
/// once the sound alone is known. Needs the mutex.
bool CMediaSessionImpl::admitFrame(int index, const CMediaFrame& frame)
{
    const int kind = frame.frame_type();
    m_keyFrameSeen = m_keyFrameSeen || FrameKind::isKeyPicture(kind);
    if (!isMediaIndex(index) || !m_setup.tracks[index].configured)
        return false;
    if (m_keyFrameSeen || index == kMetadataIndex)
        return true;
    // A start that is held begins the sound with the pictures too: a player that times the tracks by their first
    // packets until the first report would shift the sound by what came before.
    const Track& pictures = m_setup.tracks[kPictureIndex];
    if (m_soundAwaitsPictures && m_describesPictures && pictures.configured && sends(pictures.direction) &&
        m_enabled[kPictureIndex])
        return false;
    return kind == FrameKind::kAudio && !(m_setup.packetType == SessionPacketType::TsOverRtp && m_describesPictures);
}

void CMediaSessionImpl::onSourceEvent(int event, StreamEventInfo* info)
{
    const CallGate::Pass pass(m_gate);
    if (!pass || !m_observer)
        return;
    if (event == streamEventException || event == streamEventPlaybackOver)
        sendReports(true);
    if ((event == streamEventInitSdpSuccess || event == streamEventInitSdpChange) && info) {
        const std::lock_guard lock(m_mutex);
        m_describesPictures = describesPictures(*info);
    }
    const bool withRecord =
        event == streamEventInitSdpSuccess || event == streamEventInitSdpChange || event == streamEventEncryptionChange;
    m_observer->onEvent(event, withRecord ? info : nullptr);
}

/// From the frame statistics.
int CMediaSessionImpl::onEvent(int event, EventParameter* parameter)
{
    const CallGate::Pass pass(m_gate);
    return pass && m_observer ? m_observer->onEvent(event, parameter) : -1;
}

void CMediaSessionImpl::raise(int event, EventParameter parameter) const
{
    if (m_observer)
        m_observer->onEvent(event, &parameter);
}

void CMediaSessionImpl::startRtcpTimer()
{
    // The timer calls with its lock held, so that is not taken under the mutex.
    std::unique_lock lock(m_mutex);
    if (m_rtcpTimer)
        return;
    lock.unlock();
    CSessionTimer* timer = CSessionTimer::create();
    timer->start(kReportPeriodSeconds, [this] {
        if (const CallGate::Pass pass(m_gate); pass)
            sendReports(false);
    });
    lock.lock();
    m_rtcpTimer = timer;
}

void CMediaSessionImpl::onRtcp(int index, ByteView packet)
{
    if (beginsWithInterleaveHeader(packet))
        packet = packet.subspan(std::min(packet.size(), RtspInterleaveHeader::kSize));
    std::unique_lock lock(m_mutex);
    auto& parser = m_rtcpParsers[index];
    if (!parser || packet.empty())
        return;
    bool isBye = false;
    parser->parseData(packet, isBye, true);
    const bool receiving = receives(m_setup.tracks[index].direction);
    lock.unlock();

    if (isBye) {
        STREAMSVR_LOG(Info, "receive rtcp BYE, notify to upper .\n");
        raise(streamEventReceiveRtcpBYE, {index, "receive rtcp bye packet"});
    } else if (!m_observer || packet.size() > EventParameter::kMaxDescription) {
        STREAMSVR_LOG(Warn, "m_observer:%p is null or datalen:%zu is too long \n", static_cast<void*>(m_observer),
                      packet.size());
    } else {
        raise(receiving ? streamEventRtcpOnReceiveMedia : streamEventRtcpOnSendMedia, {index, packet});
    }
}

void CMediaSessionImpl::sendReports(bool bye)
{
    std::unique_lock lock(m_mutex);
    // Not ahead of the answer to a PLAY that is held, whose release sends them.
    if (!bye && (m_hold == Hold::Waiting || m_saidBye))
        return;
    m_saidBye = m_saidBye || bye;
    // A paused recording stands still, and one played faster runs faster than the clock.
    const double pace = m_paused ? 0 : std::max(m_speed, 0.0);
    lock.unlock();
    const Setup now = setup();
    if (!now.needRtcp)
        return;
    std::array<std::optional<TrackInfo>, kMaxMediaCount> infos;
    for (int index = 0; index < kMaxMediaCount; ++index) {
        if (now.tracks[index].configured)
            infos[index] = trackInfo(now, index);
    }
    const auto instantMs = mediaInstantMs(infos, pace, Infra::CTime::elapsedMs());
    for (int index = 0; index < kMaxMediaCount; ++index) {
        if (infos[index])
            sendReport(now, index, *infos[index], instantMs, bye);
    }
}

/// What a report of the track says, from the sink or the source; none for a track that has neither.
std::optional<TrackInfo> CMediaSessionImpl::trackInfo(const Setup& now, int index) const
{
    const Track& track = now.tracks[index];
    TrackInfo info;
    if (receives(track.direction)) {
        if (!now.sink || now.sink->getTrackInfo(index, info) < 0)
            return std::nullopt;
    } else if (sends(track.direction)) {
        if (!now.source || now.source->getTrackInfo(info, index, now.packetType) < 0)
            return std::nullopt;
    } else {
        STREAMSVR_LOG(Error, "invalid m_data_info.media_info[%d].data_direction: %d\n", index,
                      static_cast<int>(track.direction));
        return std::nullopt;
    }
    return info;
}

void CMediaSessionImpl::sendReport(const Setup& now, int index, const TrackInfo& info, std::optional<double> instantMs,
                                   bool bye)
{
    const Track& track = now.tracks[index];
    std::unique_lock lock(m_mutex);
    const CMediaFrame report = buildReport(index, track, info, rtpTimeAt(info, instantMs), bye);
    if (!report.valid())
        return;
    // A report takes the road of the frames, since only that knows where one ends.
    if (m_setup.sender && m_streaming) {
        m_setup.sender->PutOtherData(report.bytes());
        // It would otherwise wait for the next frame, and after a BYE there is none.
        m_setup.sender->check_other_data();
    } else if (const auto transport = m_transport) {
        lock.unlock();
        transport->sendReport(report, track.rtcpChannel);
    }
}

/// With its interleave prefix. Not valid for a track without a parser. Needs the mutex.
CMediaFrame CMediaSessionImpl::buildReport(int index, const Track& track, const TrackInfo& info, uint32_t rtpTime,
                                           bool bye)
{
    auto& parser = m_rtcpParsers[index];
    if (!parser)
        return {};
    CMediaFrame frame(kReportFrameSize);
    if (!frame.valid()) {
        STREAMSVR_LOG(Error, "msg is invalid, insufficient memory frame \n");
        return {};
    }
    const MutableByteView whole(frame.getBuffer(), frame.size());
    const MutableByteView room = whole.subspan(RtspInterleaveHeader::kSize);

    parser->reset();
    size_t length = 0;
    if (receives(track.direction)) {
        parser->setReceiverInfo({info.ssrc, info.fractionLost, info.lostInTotal, info.sequence});
        length = bye ? parser->buildBye(room, kByeReason) : parser->buildReceiverReport(room);
    } else {
        // RFC 3550 6.4.1: what was sent to this viewer, which may have joined a stream that others were watching.
        const SentCount sent =
            isRtp(m_setup.packetType) && !m_setup.sender ? m_sent[index] : SentCount{info.packetCount, info.octetCount};
        parser->setSenderInfo({sent.packets, sent.octets, rtpTime});
        length = bye ? parser->buildBye(room, kByeReason) : parser->buildSenderReport(room);
    }

    MediaBase::ByteWriter prefix(whole);
    RtspInterleaveHeader{.channel = static_cast<uint8_t>(track.rtcpChannel), .length = static_cast<uint16_t>(length)}
        .write(prefix);
    frame.setSize(RtspInterleaveHeader::kSize + length);
    frame.setLevel(kReportLevel);
    return frame;
}

} // namespace Zarvo::StreamSvr
