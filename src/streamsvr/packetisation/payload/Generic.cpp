/*
 * Cuts a frame into packet-sized pieces without looking inside it, and puts the payloads back as
 * nodes in packet order. The generic pair does the work, and the other forms add a piece size, a
 * subtype or a check of the first bytes. The assist form puts a header before the first piece
 * only, so its first piece is shorter and its assembly trims that header again.
 */
#include "streamsvr/packetisation/payload/Generic.h"

#include "mediabase/Ts.h"
#include "streamsvr/packetisation/ZvavFrames.h"

#include <algorithm>

namespace Zarvo::StreamSvr {

namespace {

/// The subtype, then zeros.
constexpr size_t kAssistHeaderSize = 8;
constexpr uint8_t kApplicationDataSubtype = 13;

void addPlainPieces(ByteView data, size_t pieceSize, StmpNodeList& out)
{
    addPieces(data, pieceSize, out, [](StmpNode&, size_t, bool) {});
}

} // namespace

void zarvo_stmp_RtpCutGeneric(const StmpFrame& frame, StmpNodeList& out)
{
    addPlainPieces(frame.data, kMaxRtpPayload, out);
}

StmpResult zarvo_stmp_RtpAssembleGeneric(StmpPackets packets, StmpTrack& /*track*/, StmpNodeList& out)
{
    for (const RtpPacket& packet : packets)
        out.add(packet.payload);
    return StmpResult::Frame;
}

void zarvo_stmp_RtpCutTs(const StmpFrame& frame, StmpNodeList& out)
{
    // Dividing first rounds the limit down to whole TS packets: seven of 188 bytes make pieces of
    // 1316, so a frame of whole TS packets has none split.
    addPlainPieces(frame.data, kMaxRtpPayload / MediaBase::Ts::kPacketSize * MediaBase::Ts::kPacketSize, out);
}

StmpResult zarvo_stmp_RtpAssembleData(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    track.assistSubtype = kApplicationDataSubtype;
    return zarvo_stmp_RtpAssembleGeneric(packets, track, out);
}

StmpResult zarvo_stmp_RtpAssembleZvav(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    // Devices pad encrypted frames, so nothing is asked of the trailer.
    zarvo_stmp_RtpAssembleGeneric(packets, track, out);
    const auto headerSize = zvavHeaderSize(packets.front().payload);
    // The header's size is read from the first payload but held against the bytes of all nodes.
    return headerSize && *headerSize <= totalSize(out.view()) ? StmpResult::Frame : StmpResult::Malformed;
}

bool zarvo_stmp_RtpStartsZvav(ByteView payload)
{
    return zvavHeaderSize(payload).has_value();
}

void zarvo_stmp_RtaCutAssistFrame(const StmpFrame& frame, StmpNodeList& out)
{
    const size_t firstSize = std::min(frame.data.size(), kMaxRtpPayload - kAssistHeaderSize);
    const std::array<uint8_t, kAssistHeaderSize> header = {static_cast<uint8_t>(frame.kind)};
    // An empty frame still gives one node, with the header alone.
    out.add(frame.data.first(firstSize)).subHeader.append(header);
    addPlainPieces(frame.data.subspan(firstSize), kMaxRtpPayload, out);
}

StmpResult zarvo_stmp_RtpAssembleAssistFrame(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    const ByteView first = packets.front().payload;
    if (first.size() < kAssistHeaderSize)
        return StmpResult::Malformed;
    track.assistSubtype = first.front();
    zarvo_stmp_RtpAssembleGeneric(packets, track, out);
    // The first node was added with its header, so it is narrowed here. This needs a list that was
    // empty on entry.
    out.front().payload = first.subspan(kAssistHeaderSize);
    return StmpResult::Frame;
}

bool zarvo_stmp_RtpStartsAssistFrame(ByteView payload)
{
    // The first byte may have any value; the seven zeros behind it are the sign.
    return payload.size() >= kAssistHeaderSize &&
           std::ranges::all_of(payload.subspan(1, kAssistHeaderSize - 1), [](uint8_t byte) { return byte == 0; });
}

} // namespace Zarvo::StreamSvr
