/*
 * Finds whole packs in a window of bytes and walks the packets inside one. A pack ends where the
 * next pack header begins, so it is held back until that header comes. The search steps over
 * packets by their length and keeps its place in m_endSearch between calls.
 */
#include "streamparser/containers/PackStream.h"

#include "mediabase/NalUnits.h"
#include "streamparser/containers/MpegSystems.h"
#include "streamparser/elementary/PesPacket.h"

namespace Zarvo::StreamParser {

using MediaBase::nextStartCode;

namespace {

/// Private streams 1 and 2, and the audio and video streams: packets with a length.
constexpr uint8_t kFirstPacketId = StreamId::kPrivate1;
constexpr uint8_t kLastPacketId = 0xEF;

/// The pack header of ISO/IEC 11172-1 is 12 bytes long; its byte behind the start code begins with '0010' where that
/// of ISO/IEC 13818-1 begins with '01'.
constexpr size_t kMpeg1PackHeaderSize = 12;

bool isMpeg1Pack(uint8_t firstByte)
{
    return (firstByte & 0xF0) == 0x20;
}

} // namespace

// The last pack has no successor to end it, so a bare pack start code is appended before parsing.
Result CPackStream::flush(CLogicData& window, IFrameCallBack& sink)
{
    constexpr uint8_t kPackStart[] = {0, 0, 1, StreamId::kPackHeader};

    window.input(kPackStart);
    return parse(window, sink);
}

void CPackStream::deliver(ParserFrameInfo& frame)
{
    frame.streamType = getStreamType();
    CStreamParseBase::deliverFrame(frame);
}

bool CPackStream::isFrameStart(uint32_t word)
{
    return word == startCodeWord(StreamId::kPackHeader);
}

bool CPackStream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (!window.has(pos, m_scan.minBytes))
        return false;

    // The smaller size keeps the search from starting too far behind a short MPEG-1 header and
    // missing a start code there.
    const size_t headerSize = isMpeg1Pack(window.byteAt(pos + kWordSize))
                                  ? std::min(m_scan.headerSize, kMpeg1PackHeaderSize)
                                  : m_scan.headerSize;
    size_t from = m_endSearch.resume(window, pos).value_or(pos + headerSize);
    while (const auto start = nextStartCode(window.bytes(), from)) {
        if (start->code == StreamId::kPackHeader) {
            frame.setFrameAndPayload(window.span(pos, start->position - pos));
            return true;
        }
        // A packet's payload may hold what looks like a start code, sound above all.
        const bool skipped = std::ranges::find(m_scan.opaqueIds, start->code) != m_scan.opaqueIds.end() ||
                             (start->code >= kFirstPacketId && start->code <= kLastPacketId);
        if (!skipped) {
            from = start->codePosition();
        } else if (start->body.size() >= sizeof(uint16_t)) {
            from = start->position + pesPayload(window.from(start->position)).packetLength;
        } else {
            // The length field is still incomplete, so the next call resumes at this same start
            // code and reads it then.
            m_endSearch.suspend(window, pos, start->position);
            return false;
        }
    }
    // A skip may lead past the window: a packet of 5000 bytes at 100 sets from to 5100 even if
    // only 3000 have come, and max keeps that. Otherwise a start code cut off at the end is looked
    // at again.
    m_endSearch.suspend(window, pos, std::max(from, startOfCutWord(window, from)));
    return false;
}

std::optional<PackReader::Packet> PackReader::next()
{
    const auto start = nextStartCode(m_pack, m_from);
    if (!start)
        return std::nullopt;
    m_packet = start->position;
    m_from = start->codePosition();
    // These bytes run to the end of the pack, not of the packet.
    return Packet{start->code, m_pack.subspan(m_packet)};
}

// Relies on m_packet from the latest next(). Without this call, next() goes on searching right
// behind the start code, inside the payload too.
void PackReader::skipPacket()
{
    m_from = m_packet + pesPayload(m_pack.subspan(m_packet)).packetLength;
}

} // namespace Zarvo::StreamParser
