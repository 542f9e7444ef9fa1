/*
 * Turns one media frame at a time into packets. InputFrame finds the payload and its encode type
 * and gives them to the packetiser, going through TS first when the destination is TS over RTP.
 * OutputFrame then writes the packets out, singly or all in one buffer, with interleave prefixes
 * if asked for. The packets point into the stored input, and a new input discards those not yet
 * taken, so a caller takes outputs until none is left before giving the next frame.
 */
#include "streamsvr/packetisation/StreamEnc.h"
#include "streamsvr/protocol/InterleaveHeader.h"

#include "infra/Print.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/packetisation/RtpPacket.h"
#include "streamsvr/packetisation/ZvavFrames.h"

namespace Zarvo::StreamSvr {

namespace {
constexpr uint8_t kUnknownAssistSubtype = 0xFF;
}

std::unique_ptr<CStreamParser> CStreamEnc::Create(PacketType source, PacketType destination)
{
    if (source != PacketType::FrameAuto) {
        Infra::printError("CStreamEnc::Create src_type[%s] unsupported!\n", packetTypeName(source));
        return nullptr;
    }
    auto encoder = std::make_unique<CStreamEnc>(destination);
    // The constructor builds nothing for a destination it does not know, so a missing packetiser
    // is the test for an unsupported type.
    if (!encoder->packetiser()) {
        Infra::printError("CStreamEnc::Create dst_type[%s] unsupported!\n", packetTypeName(destination));
        return nullptr;
    }
    Infra::printInfo("CStreamEnc::Create [%s] -> [%s]\n", packetTypeName(source), packetTypeName(destination));
    return encoder;
}

CStreamEnc::CStreamEnc(PacketType destination)
{
    if (destination == PacketType::Rtp || destination == PacketType::TsOverRtp)
        m_rtp = std::make_unique<CFrame2Rtp>();
    if (destination == PacketType::Ts || destination == PacketType::TsOverRtp)
        m_ts = std::make_unique<CFrame2Ts>();
    if (destination == PacketType::Ps)
        m_ps = std::make_unique<CFrame2Ps>();
}

IFrame2Packet* CStreamEnc::packetiser() const
{
    // RTP is asked for first because with TS over RTP both exist, and the packets that leave are
    // the RTP ones.
    if (m_rtp)
        return m_rtp.get();
    if (m_ts)
        return m_ts.get();
    return m_ps.get();
}

ParserResult CStreamEnc::InputFrame(const CMediaFrame& input)
{
    // Cleared before any check, so that a refused or failed frame does not leave packets of the
    // previous one to be taken.
    m_packetsLeft = 0;
    if (!input.getBuffer() || input.size() == 0)
        return ParserResult::NoData;
    if (!packetiser())
        return ParserResult::NoConverter;
    // A TS or PS has only video and audio, and data among the pictures would corrupt them.
    if (!m_rtp && (input.frame_type() == FrameKind::kAssist || input.frame_type() == FrameKind::kData))
        return ParserResult::Ok;

    const auto content = contentOf(input);
    if (!content)
        return ParserResult::Failed;
    const ParserResult result = packetise(*content, input.getTimestamp());
    if (result == ParserResult::Ready) {
        // Kept because the packets refer to its bytes until they are written.
        m_input = input;
        m_packetsLeft = packetiser()->packetCount();
        m_statistics.update(input.getTimestamp(), input.getSequence(), input.size());
    }
    return result;
}

std::optional<CStreamEnc::Content> CStreamEnc::contentOf(const CMediaFrame& input) const
{
    const auto body = zvavPayload(input.bytes());
    if (!body)
        return std::nullopt;

    const int kind = input.frame_type();
    const bool audio = kind == FrameKind::kAudio;
    // Without RTP the types come from the last TS or PS parameters; while none are set, video
    // counts as Unknown and audio as OtherAudio.
    if (!m_rtp) {
        // Audio must count as audio even when its type was never set, or it would go among the pictures.
        const EncodeType type = (audio ? m_muxedAudio : m_muxedVideo).value_or(EncodeType::Unknown);
        return Content{*body, audio && !isAudio(type) ? EncodeType::OtherAudio : type, kind};
    }
    // Whole frames go out with their ZVAV header, so this passes the input's bytes and not the
    // body.
    if (m_sender.wholeFrames)
        return Content{input.bytes(), audio ? EncodeType::ZvavAudio : EncodeType::ZvavVideo, kind};
    if (kind == FrameKind::kData)
        return Content{*body, EncodeType::ApplicationData, kind};
    // Here the kind field carries the assist subtype. It is read from the full input, because the
    // body no longer has the header.
    if (m_sender.encodeType == EncodeType::AssistFrame)
        return Content{*body, EncodeType::AssistFrame, assistSubtype(input.bytes()).value_or(kUnknownAssistSubtype)};
    return Content{*body, m_sender.encodeType, kind};
}

ParserResult CStreamEnc::packetise(Content content, uint64_t timeMs)
{
    // TS over RTP takes two stages: the frame becomes TS packets, and their bytes become the
    // content for RTP.
    if (m_rtp && m_ts) {
        if (!m_ts->PutFrame(content.data, content.encodeType, timeMs, content.kind)) {
            Infra::printError("CStreamEnc::Input parse frame error\n");
            return ParserResult::Failed;
        }
        // The frame was accepted but gave no TS packets, so there is nothing to send and no error.
        if (m_ts->packetCount() == 0)
            return ParserResult::Ok;
        // This view points into the TS packetiser, so that one must not be given another frame
        // while the RTP packets are still being taken.
        content = {m_ts->contents(), EncodeType::Mpeg2Ts, content.kind};
    }
    if (!packetiser()->PutFrame(content.data, content.encodeType, timeMs, content.kind))
        return ParserResult::Failed;
    // Ready promises at least one packet; a frame that was accepted but yields none gives Ok.
    return packetiser()->packetCount() > 0 ? ParserResult::Ready : ParserResult::Ok;
}

CMediaFrame CStreamEnc::OutputFrame()
{
    if (m_packetsLeft == 0)
        return {};
    IFrame2Packet& packets = *packetiser();
    const size_t count = m_interleave.wholeFrame ? m_packetsLeft : 1;
    const size_t prefixSize = m_interleave.enabled ? RtspInterleaveHeader::kSize : 0;
    // With whole frames, three packets of 3000 bytes in total and 4-byte prefixes need 3012 bytes.
    // Otherwise the buffer fits the next packet and its prefix.
    CMediaFrame output(count * prefixSize + (m_interleave.wholeFrame ? packets.bytesLeft() : packets.nextSize()));
    // Nothing has been advanced yet, so the same packets can be asked for again.
    if (!output.valid()) {
        Infra::printError("CStreamEnc::Output frame alloc failed!\n");
        return {};
    }

    MutableByteView room(output.getBuffer(), output.size());
    for (size_t i = 0; i < count; ++i) {
        // The packet is written first, behind a gap for its prefix, because the prefix states the
        // size that write() returns.
        const size_t size = packets.write(room.subspan(prefixSize));
        if (m_interleave.enabled) {
            MediaBase::ByteWriter prefix(room);
            // The length field has 16 bits, so a packet behind a prefix must not exceed 65535
            // bytes.
            RtspInterleaveHeader{m_interleave.magic, m_interleave.channel, static_cast<uint16_t>(size)}.write(prefix);
        }
        room = room.subspan(prefixSize + size);
        packets.advance();
    }
    m_packetsLeft -= count;
    return output;
}

ParserResult CStreamEnc::SetParam(const PsOutputParam& param)
{
    if (m_ps) {
        // The encode types are kept for contentOf, while the packetiser is told the mux codecs
        // made from them.
        m_muxedVideo = param.videoEncodeType;
        m_muxedAudio = param.audioEncodeType;
        m_ps->setStreams(toMuxCodec(m_muxedVideo), toMuxCodec(m_muxedAudio), param.pesPayloadSize, param.bitRate);
    }
    return ParserResult::Ok;
}

ParserResult CStreamEnc::SetParam(const TsOutputParam& param)
{
    // This holds for TS over RTP as well, where the TS packetiser feeds the RTP one.
    if (m_ts) {
        m_muxedVideo = param.videoEncodeType;
        m_muxedAudio = param.audioEncodeType;
        m_ts->setStreams(toMuxCodec(m_muxedVideo), toMuxCodec(m_muxedAudio), param.packetsPerUnit);
    }
    return ParserResult::Ok;
}

ParserResult CStreamEnc::SetParam(const RtpSenderState& param)
{
    if (!m_rtp)
        return ParserResult::Ok;
    // A record with an extension changes just the extension; the running SSRC, sequence and
    // timestamp are not touched.
    if (param.extension)
        m_rtp->setExtension(*param.extension);
    else
        m_rtp->setRtpParams({param.ssrc, param.payloadType, param.sequence, param.timestamp, param.clockRate,
                             param.channels, param.bitsPerSample});
    // Replaces the whole record in both cases, so one sent for its extension must also carry the
    // right encode type and wholeFrames, which contentOf reads from here.
    m_sender = param;
    return ParserResult::Ok;
}

ParserResult CStreamEnc::SetParam(const InterleaveParam& param)
{
    m_interleave = param;
    return ParserResult::Ok;
}

ParserResult CStreamEnc::GetParam(RtpSenderState& out)
{
    if (!m_rtp)
        return CStreamParser::GetParam(out);
    const CFrame2Rtp::RtpParams running = m_rtp->getRtpParams();
    // Starts from the last record for the fields that the packetiser does not report. Those it
    // does report are then overwritten, since sequence and timestamp move on as packets are made.
    out = m_sender;
    out.ssrc = running.ssrc;
    out.payloadType = running.payloadType;
    out.sequence = running.sequence;
    out.timestamp = running.timestamp;
    out.clockRate = running.clockRate;
    out.channels = running.channels;
    return ParserResult::Ok;
}

ParserResult CStreamEnc::GetStatis(StreamStatistics& out)
{
    // The rates are those of the input frames, counted when a frame is accepted with packets to
    // send, and not of the packets taken. The sent counters exist for RTP alone and otherwise keep
    // their defaults.
    out = {.bitRate = m_statistics.bitRate(), .frameRate = m_statistics.frameRate()};
    if (m_rtp) {
        out.packetsSent = m_rtp->packetsSent();
        out.octetsSent = m_rtp->octetsSent();
    }
    return ParserResult::Ok;
}

} // namespace Zarvo::StreamSvr
