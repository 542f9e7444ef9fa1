/*
 * Turns the RTP packets of one track into described frames made of nodes. `PutPacket` classifies
 * each packet by its sequence number, ends the frame before it if need be, and only then updates
 * damage, time and sequence state. Most formats collect packets until a marker or a new timestamp,
 * and the format's table then assembles them into nodes. MPEG-2 TS goes through a splitter
 * instead, which finds the pictures itself. Packets, nodes and frames stay valid together until
 * `releaseFrames` clears them, which has to happen before the next packet is put.
 */
#include "streamsvr/packetisation/Rtp2Frame.h"

#include "infra/Print.h"
#include "mediabase/Adts.h"
#include "mediabase/ByteReader.h"
#include "mediabase/Ts.h"
#include "streamsvr/packetisation/payload/NalPayload.h"
#include "streamsvr/util/LogPrinter.h"

#include <utility>

namespace Zarvo::StreamSvr {

namespace {
constexpr size_t kMaxJpegExtensionSize = 1024;
// Counted with the extension's data: 1020 bytes of data just pass the limit for JPEG, 1024 do not.
constexpr size_t kExtensionHeaderSize = 4;
} // namespace

void CRtp2Frame::setParam(EncodeType encodeType, uint8_t payloadType, int sampleRate, int channels, int videoClockRate)
{
    m_encodeType = encodeType;
    m_format = StmpFunctionTable::find(encodeType);
    m_payloadType = payloadType;
    m_track.channels = channels;
    if (sampleRate > 0)
        m_track.sampleRate = sampleRate;
    if (videoClockRate > 0)
        m_videoClockRate = videoClockRate;

    // The splitter's presence is what sends packets to `demultiplex`. The TS table has no
    // `assemble`, so a TS track must not take the other path. A splitter that already exists keeps
    // its state.
    if (encodeType != EncodeType::Mpeg2Ts)
        m_splitter.reset();
    else if (!m_splitter)
        m_splitter.emplace();
}

bool CRtp2Frame::setConfig(ByteView mpeg4Config)
{
    if (mpeg4Config.empty() || mpeg4Config.size() > StmpParamCache::kMaxSize)
        return false;
    // Replaces the whole cache, so a size found with an earlier configuration goes as well.
    m_track.cache = {copyOf(mpeg4Config)};
    return true;
}

bool CRtp2Frame::setParameterSets(ByteView sps, ByteView pps)
{
    if (!cacheParameterSets({sps, pps}, m_track.cache))
        return false;
    m_track.cache.width = 0; // Has the size read anew.
    return true;
}

PutResult CRtp2Frame::PutPacket(ByteView data)
{
    if (!data.data()) {
        STREAM_LOG(Error, "CRtp2Frame::PutPacket buf is null \n");
        return PutResult::Error;
    }
    const auto packet = parseRtpPacket(data);
    if (!packet) {
        STREAM_LOG(Error, "CRtp2Frame::PutPacket input invalid. len[%zu]\n", data.size());
        return PutResult::Error;
    }
    // Packets of another payload type never touch the frame, but their numbers matter where the
    // sender counts several payload types as one sequence.
    if (packet->payloadType != m_payloadType) {
        m_sequence.noteForeign(packet->sequence);
        return PutResult::Taken;
    }
    if (const size_t size = kExtensionHeaderSize + packet->extension.size();
        m_encodeType == EncodeType::Jpeg && size > kMaxJpegExtensionSize) {
        STREAM_LOG(Error, "stream code error for ext_len(%zu)\n", size);
        return PutResult::Error;
    }

    const Arrival arrival = m_sequence.classify(*packet);
    if (arrival == Arrival::Stale)
        return PutResult::Taken;
    // Nothing is counted before this, since a packet that ends the frame before it comes a second time.
    if (!m_splitter && !m_packets.empty() && (packet->timestamp != m_timestamp || arrival == Arrival::NewSource)) {
        // On `CompleteBefore` the packet has left no trace in the sequence or time, so it is
        // classified the same way when put again. By then `m_packets` is empty and this step is
        // passed over.
        if (const PutResult result = endFrameBefore(arrival); result != PutResult::Taken)
            return result;
    }
    // The damage must be judged first, since it compares the packet with the timestamp and open
    // state that `advance` overwrites.
    judgeDamage(*packet, arrival);
    advance(*packet, arrival);
    readExtension(*packet);
    return m_splitter ? demultiplex(*packet) : append(*packet);
}

// Called when a packet of another time or source arrives while packets are still held. `Taken`
// means that the new packet may go on, either with the old ones dropped or with them kept in front
// of it.
PutResult CRtp2Frame::endFrameBefore(Arrival arrival)
{
    if (arrival != Arrival::InOrder) {
        // What is missing may be the end of this frame.
        if (const StmpResult result = m_format && m_format->completeWithoutMarker ? assemble() : StmpResult::Malformed;
            !failed(result) && result != StmpResult::UnknownKind) {
            describeFrames();
            return PutResult::CompleteBefore;
        }
        m_packets.clear();
        return PutResult::Taken;
    }

    // Nothing was lost, so the new timestamp alone proves that the frame is whole, even without a
    // marker.
    const StmpResult result = assemble();
    if (failed(result)) {
        if (!m_refusalLogged)
            STREAM_LOG(Error, "make frame failed, ret = %d\n", static_cast<int>(result));
        return PutResult::Error;
    }
    // These are no frame of their own, whatever their timestamp: they go with the picture that follows.
    if (result == StmpResult::OnlyParameterSets || (result == StmpResult::OnlySei && m_packets.size() == 1))
        return PutResult::Taken;
    // Bytes in which no picture could be found, such as a packet of zeros, make no frame.
    if (result == StmpResult::UnknownKind) {
        m_packets.clear();
        return PutResult::Taken;
    }
    describeFrames();
    return PutResult::CompleteBefore;
}

void CRtp2Frame::judgeDamage(const RtpPacket& packet, Arrival arrival)
{
    const bool inOrder = arrival == Arrival::InOrder;
    // A marker closes the frame, so a packet after it starts a new one even with the same
    // timestamp.
    const bool sameFrame = m_frameOpen && packet.timestamp == m_timestamp && arrival != Arrival::NewSource;
    if (m_splitter) {
        // The transport stream itself shows where the next picture starts.
        if (!inOrder && (m_dropFramesWithLoss || !sameFrame))
            m_splitter->discard();
    } else if (sameFrame) {
        // Damage adds up over the frame: a later packet in order does not clear it.
        m_frameLossy |= !inOrder;
    } else {
        const bool tells = m_format && m_format->startsFrame;
        // After a gap, a frame is whole if its first payload can begin one. Where the format
        // cannot tell, a gap counts as damage but a new source does not.
        m_frameLossy = !inOrder && (tells ? !m_format->startsFrame(packet.payload) : arrival == Arrival::AfterGap);
        m_frameAbandoned = false;
    }
}

void CRtp2Frame::advance(const RtpPacket& packet, Arrival arrival)
{
    if (arrival == Arrival::NewSource) {
        // Its timestamps have nothing to do with those before, so the time goes on from where it stands.
        Infra::printInfo(">>> RTP SSRC CHANGES from [%08x] to [%08x]\n", m_sequence.ssrc(), packet.ssrc);
        m_notify.onSsrcChange(m_sequence.ssrc(), packet.ssrc);
    } else {
        // The signed difference survives the wrap of the timestamp: from 0xFFFFFF00 to 0x00000100
        // it is +512. It may be negative, as for B pictures sent after the pictures they are shown
        // before.
        m_ticks += static_cast<int32_t>(packet.timestamp - m_timestamp);
    }
    if (arrival == Arrival::AfterGap)
        m_notify.onPacketLoss(m_sequence.last(), packet.sequence);
    m_sequence.accept(packet);
    m_timestamp = packet.timestamp;
    m_frameOpen = !packet.marker;
}

void CRtp2Frame::readExtension(const RtpPacket& packet)
{
    // Cleared for each packet, so a frame gets the mark of its last one. A frame ended by the next
    // packet is described before that packet comes here.
    m_markedKind = FrameKind::kUnknown;
    if (packet.extensionProfile != kReplayExtensionProfile || packet.extension.size() < kReplayExtensionDataSize)
        return;
    MediaBase::ByteReader in(packet.extension);
    // Zero seconds leave the time known before.
    if (const uint32_t seconds = in.be32(); seconds != 0)
        m_absoluteTime = seconds;
    in.skip(6); // the fraction, flags and CSeq
    m_markedKind = in.be16();
}

PutResult CRtp2Frame::append(const RtpPacket& packet)
{
    // An abandoned or lossy frame loses its packets one by one as they come, until `judgeDamage`
    // sees the start of another frame.
    if (m_frameAbandoned || (m_frameLossy && m_dropFramesWithLoss)) {
        m_packets.clear();
        return PutResult::Taken;
    }
    // A packet may be all padding.
    if (!packet.payload.empty())
        m_packets.push_back(packet);
    if (!packet.marker || m_packets.empty())
        return PutResult::Taken;

    const StmpResult result = assemble();
    if (failed(result)) {
        if (!m_refusalLogged)
            STREAM_LOG(Error, "make frame err for ret(%d)\n", static_cast<int>(result));
        return PutResult::Error;
    }
    // Parameter sets or SEI alone keep their packets, so that the picture that follows is
    // assembled together with them.
    if (result != StmpResult::Frame)
        return PutResult::Taken;
    describeFrames();
    return PutResult::Complete;
}

PutResult CRtp2Frame::demultiplex(const RtpPacket& packet)
{
    m_packets.push_back(packet);
    ByteView rest = packet.payload;
    do {
        // A picture takes the time of the RTP packet in which it began, not of the one that
        // completes it.
        if (m_splitter->frame().empty())
            m_splitterFrameTimeMs = timeMs();
        // The marker counts only for the last whole TS packet. With 1316 bytes, seven packets of
        // 188, that is the seventh, when 188 bytes are left.
        const PutResult result = m_splitter->input(rest, packet.marker && rest.size() < 2 * MediaBase::Ts::kPacketSize);
        if (result == PutResult::Error)
            return result;
        // After `CompleteBefore` the same TS packet goes in again, now as the start of the next
        // picture.
        if (result != PutResult::CompleteBefore)
            rest = rest.subspan(MediaBase::Ts::kPacketSize);
        if (result != PutResult::Taken) {
            m_frames.push_back({m_splitter->description(), m_nodes.size(), 1});
            m_frames.back().timeMs = m_splitterFrameTimeMs;
            // The node gets its own copy, because the splitter is cleared right after. The frame
            // above took the node count before this node was added, which makes it the index of
            // the node.
            m_nodes.add().header = copyOf(m_splitter->frame());
            m_splitter->clear();
        }
    } while (rest.size() >= MediaBase::Ts::kPacketSize);

    if (!m_frames.empty())
        return PutResult::Complete;
    if (m_splitter->frame().empty())
        m_packets.clear();
    return PutResult::Taken;
}

StmpResult CRtp2Frame::assemble()
{
    const auto encodeType = static_cast<int>(m_encodeType);
    if (!m_format) {
        // Logged once per object. From then on the flag also silences the failure lines below and
        // in the callers.
        if (!std::exchange(m_refusalLogged, true))
            STREAM_LOG(Error, "CRtp2Frame enc_type[%d] not right, num = %d!\n", encodeType, 1);
        return StmpResult::Malformed;
    }
    // The same packets may be assembled more than once, so the nodes are built from nothing each
    // time.
    m_nodes.clear();
    const StmpResult result = m_format->assemble(m_packets, m_track, m_nodes);
    if (failed(result) && !m_refusalLogged)
        STREAM_LOG(Error, "CRtp2Frame::PutPacket make_frame[enc_type=%d] fail, ret = %d.\n", encodeType,
                   static_cast<int>(result));
    return result;
}

void CRtp2Frame::describeFrames()
{
    const auto nodes = m_nodes.view();
    for (size_t i = 0; i < nodes.size(); ++i) {
        // A sub-header on an AAC node marks a new unit; nodes without one continue the unit
        // before.
        const bool nextAacUnit = m_encodeType == EncodeType::Aac && !nodes[i].subHeader.view().empty();
        if (i == 0 || nextAacUnit) {
            // Units of one packet follow each other by their length: at 48000 Hz the third starts
            // 2048 samples, or 42 ms, after the first.
            const uint64_t time = timeMs(std::ssize(m_frames) * MediaBase::kAacSamplesPerFrame);
            m_frames.push_back({{frameKind(), time, m_track.cache.width, m_track.cache.height}, i});
        }
        ++m_frames.back().nodeCount;
    }
}

// The stream's own key flag decides. The kind marked in a replay extension is kept only where it
// agrees with that flag.
int CRtp2Frame::frameKind() const
{
    if (m_encodeType == EncodeType::AssistFrame || m_encodeType == EncodeType::ApplicationData)
        return FrameKind::kAssist;
    if (isAudio(m_encodeType))
        return FrameKind::kAudio;
    // Players know B pictures as 'P' too.
    if (!m_track.cache.keyFrame)
        return m_markedKind == FrameKind::kMarkedPredicted ? m_markedKind : FrameKind::kPredicted;
    if (m_encodeType == EncodeType::Jpeg)
        return FrameKind::kJpeg;
    return m_markedKind == FrameKind::kMarkedKey ? m_markedKind : FrameKind::kKey;
}

uint64_t CRtp2Frame::timeMs(int64_t ticksLater) const
{
    // A picture shown before the first one received has a time below zero. It wraps, which keeps differences right.
    const int64_t clockRate = isAudio(m_encodeType) ? m_track.sampleRate : m_videoClockRate;
    const int64_t ticks = m_ticks + ticksLater;
    // Whole seconds and the remainder are converted apart: at 90000 Hz, 135000 ticks give 1000 +
    // 500 ms.
    return static_cast<uint64_t>(ticks / clockRate) * 1000 +
           static_cast<uint64_t>(ticks % clockRate * 1000 / clockRate);
}

std::span<const StmpNode> CRtp2Frame::nodesOf(const Frame& frame) const
{
    return m_nodes.view().subspan(frame.firstNode, frame.nodeCount);
}

void CRtp2Frame::copyFrame(const Frame& frame, MutableByteView out) const
{
    // Each write returns the space left, so the nodes end up back to back. `out` needs room for
    // `frameSize(frame)` bytes.
    for (const StmpNode& node : nodesOf(frame))
        out = node.write(out);
}

void CRtp2Frame::releaseFrames()
{
    m_packets.clear();
    m_nodes.clear();
    m_frames.clear();
}

void CRtp2Frame::reset()
{
    releaseFrames();
    // Packets still to come of the broken frame are dropped in `append`; the first packet of
    // another frame lifts this.
    m_frameAbandoned = true;
    if (m_splitter)
        m_splitter->discard();
}

} // namespace Zarvo::StreamSvr
