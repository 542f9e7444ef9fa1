/*
 * Joins packets into frames by their frame number. Whole packets and bare payloads are gathered
 * side by side, and a packet with another number first finishes the frame before it. A packet that
 * is not all there stays in the window for the next call, while the gathered frame lives on in the
 * buffers. Pictures also feed a frame rate estimate, as the headers carry only hundredths of a
 * second.
 */
#include "streamparser/vendors/KaerStream.h"

#include "mediabase/ByteReader.h"
#include "streamparser/core/Words.h"

namespace Zarvo::StreamParser {

namespace {

constexpr size_t kHeaderSize = 16;

} // namespace

// The fields take 12 bytes and the start code 4 more, which the length counts as well. A length of
// 1000 gives a packet of 1012 bytes, with 1000 bytes of payload from offset 12 or 996 from offset
// 16.
auto CKaerStream::parsePacketHeader(ByteView bytes) -> std::optional<PacketHeader>
{
    constexpr uint8_t kContinuation = 0x80;

    MediaBase::ByteReader in(bytes);
    PacketHeader header{.frameNumber = in.le16()};
    in.skip(6);
    header.hundredths = in.u8();
    const uint8_t kind = in.u8();
    header.audio = kind == 'P';
    const size_t length = in.le16();
    header.packetSize = in.position() + length;

    // Every header ends in a start code, which belongs to the video only where a NAL unit begins.
    header.payloadOffset = header.audio || (kind & kContinuation) ? kHeaderSize : in.position();
    // The start code is the one sign of a real header, so the caller can try byte after byte until
    // it fits.
    return in.be32() == 1 ? std::optional(header) : std::nullopt;
}

Result CKaerStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    m_copies.clear();
    size_t pos = 0;
    while (window.has(pos, kHeaderSize)) {
        const auto header = parsePacketHeader(window.from(pos));
        if (!header) {
            ++pos;
            continue;
        }
        // A length under 4 ends the packet inside its own header, and the payload offset could lie
        // beyond it. Four bytes are reported as damage and the search goes on behind them.
        if (header->packetSize < kHeaderSize) {
            ParserFrameInfo damage{.streamType = StreamType::Kaer, .frameStatus = FrameStatus::NoFrame};
            damage.setFrameAndPayload(window.span(pos, kWordSize));
            sink.onFrame(damage);
            pos += kWordSize;
            continue;
        }
        const ByteView packet = window.span(pos, header->packetSize);
        // The size is at least 16 here, so empty means that the packet is still incomplete.
        if (packet.empty())
            break;

        if (!m_firstPacket || m_firstPacket->frameNumber != header->frameNumber) {
            // Must come before the append below, or the new packet would end up in the old frame.
            if (m_firstPacket)
                finishFrame(*m_firstPacket, sink);
            m_firstPacket = header;
            window.setFramePositions(pos, pos);
        }
        m_packets.append(packet);
        m_payload.append(packet.subspan(header->payloadOffset));
        pos += packet.size();
    }
    return window.keepFrom(pos);
}

void CKaerStream::finishFrame(const PacketHeader& first, IFrameCallBack& sink)
{
    // Both buffers are taken before the test, so that a frame given up leaves no payload to the
    // next.
    const Bytes packets = m_packets.take();
    const Bytes payload = m_payload.take();
    if (packets.empty())
        return;

    ParserFrameInfo frame{.streamType = StreamType::Kaer, .timestamp = first.hundredths};
    m_copies.storeFrame(packets, payload, frame);
    if (first.audio) {
        frame.frameType = FrameType::Audio;
        frame.encodeType = EncodeType::G711A;
        frame.sequence = nextAudioSequence();
        frame.sampleRate = 8000;
        frame.bitsPerSample = 8;
        frame.channels = 1;
    } else {
        describeNextPicture(m_codec, *this, frame);
        frame.frameRate = estimateFrameRate(first.hundredths);
    }
    sink.onFrame(frame);
}

/// The number of pictures in the last whole second.
int32_t CKaerStream::estimateFrameRate(uint8_t hundredths)
{
    constexpr int32_t kSecond = 100;

    if (m_lastPictureTime) {
        const int32_t step = hundredths - *m_lastPictureTime;
        // The hundredths wrap each second: from 96 to 4 is -92, which becomes 8. A gap of whole
        // seconds can't be seen.
        m_hundredthsCounted += step < 0 ? step + kSecond : step;
        ++m_picturesCounted;
    }
    m_lastPictureTime = hundredths;
    // At 4 hundredths per picture, 25 steps reach 100 and give a rate of 25. Until then the
    // previous or default rate holds.
    if (m_hundredthsCounted >= kSecond) {
        m_frameRate = m_picturesCounted;
        m_hundredthsCounted = m_picturesCounted = 0;
    }
    return m_frameRate;
}

} // namespace Zarvo::StreamParser
