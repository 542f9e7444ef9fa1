#include "streamsvr/media/RtcpParser.h"

#include "mediabase/ByteReader.h"
#include "mediabase/RtpPacket.h"
#include "platform/Clock.h"
#include "platform/Host.h"
#include "streamsvr/util/LogPrinter.h"
#include "streamsvr/util/NtpTime.h"

namespace Zarvo::StreamSvr {
namespace {

using MediaBase::ByteWriter;
using MediaBase::kRtpWordSize;
using MediaBase::rtpWordsFor;

enum RtcpType : uint8_t { kSenderReport = 200, kReceiverReport = 201, kSourceDescription = 202, kBye = 203 };

constexpr uint8_t kVersion = 2;
constexpr uint8_t kPaddingBit = 0x20;
constexpr uint8_t kCountMask = 0x1F;
constexpr uint8_t kCnameItem = 1;

constexpr size_t kHeaderSize = 4;
constexpr size_t kHeaderAndSsrcSize = 8;
constexpr size_t kSenderReportSize = 28;
constexpr size_t kReceiverReportSize = 32;
constexpr size_t kMaxTextSize = 255;
constexpr uint32_t kMaxCumulativeLost = 0x7FFFFF; ///< The field is signed.

constexpr const char* kParseName = "Zarvo::StreamSvr::CRtcpParser::parseData";

constexpr size_t padded(size_t size)
{
    return rtpWordsFor(size) * kRtpWordSize;
}

uint64_t ntpNow()
{
    const auto milliseconds = static_cast<uint64_t>(Platform::wallTime().count() / 1000);
    return (milliseconds / 1000 + kNtpSecondsBefore1970) << 32 | (milliseconds % 1000 << 32) / 1000;
}

void writeHeader(ByteWriter& out, RtcpType type, uint8_t count, size_t size, uint32_t ssrc)
{
    out.u8(kVersion << 6 | count);
    out.u8(type);
    out.be16(static_cast<uint16_t>(size / kRtpWordSize - 1));
    out.be32(ssrc);
}

/// A packet about one source: its SSRC, then `body` padded with zeros.
void writeSourcePacket(ByteWriter& out, RtcpType type, uint32_t ssrc, ByteView body)
{
    writeHeader(out, type, 1, kHeaderAndSsrcSize + padded(body.size()), ssrc);
    out.bytes(body);
    out.fill(padded(body.size()) - body.size());
}

} // namespace

CRtcpParser::CRtcpParser(uint32_t ssrc) : m_ssrc(ssrc)
{
    reset();
}

void CRtcpParser::reset()
{
    m_sender = {};
    m_receiver = {};
    m_items.clear();
    const std::string host = Platform::hostName().substr(0, kMaxTextSize);
    addSdesItem(kCnameItem, asBytes(host.empty() ? std::string_view("ZVDevice") : host));
}

int CRtcpParser::addSdesItem(uint8_t type, ByteView data)
{
    if (data.empty() || data.size() > kMaxTextSize)
        return -1;
    m_items.push_back({type, copyOf(data)});
    return 0;
}

size_t CRtcpParser::buildSenderReport(MutableByteView buffer) const
{
    return buildDescribedReport(buffer, true);
}

size_t CRtcpParser::buildReceiverReport(MutableByteView buffer) const
{
    return buildDescribedReport(buffer, false);
}

size_t CRtcpParser::buildBye(MutableByteView buffer, std::string_view reason) const
{
    ByteWriter out(buffer);
    if (!writeReport(out, buffer.size(), m_sender.packetCount != 0))
        return 0;
    const size_t room = buffer.size() - out.position();
    Bytes body;
    if (!reason.empty() && reason.size() <= kMaxTextSize && kHeaderAndSsrcSize + padded(1 + reason.size()) <= room) {
        body.push_back(static_cast<uint8_t>(reason.size()));
        append(body, asBytes(reason));
    }
    if (kHeaderAndSsrcSize <= room)
        writeSourcePacket(out, kBye, m_ssrc, body);
    return out.position();
}

int CRtcpParser::parseData(ByteView data, bool& isBye, bool checkCompound)
{
    isBye = false;
    m_parsed.clear();
    MediaBase::ByteReader in(data);
    while (!isBye && in.remaining() >= kHeaderSize) {
        const uint8_t flags = in.u8();
        const uint8_t type = in.u8();
        const size_t bodySize = kRtpWordSize * in.be16();
        if (flags >> 6 != kVersion || (flags & kPaddingBit) || type < kSenderReport) {
            STREAM_LOG(Warn, "%s invalid rtcp packet, checkout rtcp header failed! \n", kParseName);
            STREAM_LOG(Warn, "rtcp_hdr_t : count:%02x, p:%02x, version:%02x, pt:%02x\n", flags & kCountMask,
                       (flags & kPaddingBit) != 0, flags >> 6, type);
            break;
        }
        if (checkCompound && m_parsed.empty() && type != kSenderReport && type != kReceiverReport) {
            STREAM_LOG(Warn, "%s invalid compound rule!\n", kParseName);
            break;
        }
        if (bodySize > in.remaining()) {
            STREAM_LOG(Warn, "%s rtcp packet length error, expect:%zu, actual:%zu!\n", kParseName,
                       in.position() + bodySize, data.size());
            break;
        }
        m_parsed.push_back({flags, type, in.bytes(bodySize)});
        isBye = type == kBye;
    }
    return static_cast<int>(m_parsed.size());
}

/// A report never stands alone, so it needs room for at least another header.
bool CRtcpParser::writeReport(ByteWriter& out, size_t room, bool asSender) const
{
    if (room < (asSender ? kSenderReportSize : kReceiverReportSize) + kHeaderSize)
        return false;
    if (asSender) {
        writeHeader(out, kSenderReport, 0, kSenderReportSize, m_ssrc);
        out.be64(ntpNow());
        out.be32(m_sender.rtpTimestamp);
        out.be32(m_sender.packetCount);
        out.be32(m_sender.octetCount);
    } else {
        writeHeader(out, kReceiverReport, 1, kReceiverReportSize, m_ssrc);
        out.be32(m_receiver.sourceSsrc);
        out.u8(m_receiver.fractionLost);
        out.be24(std::min(m_receiver.cumulativeLost, kMaxCumulativeLost));
        out.be32(m_receiver.highestSequence);
        out.fill(3 * kRtpWordSize); // Jitter, last sender report, and the delay since.
    }
    return true;
}

size_t CRtcpParser::buildDescribedReport(MutableByteView buffer, bool asSender) const
{
    ByteWriter out(buffer);
    if (!writeReport(out, buffer.size(), asSender))
        return 0;
    const size_t room = buffer.size() - out.position();
    const auto fits = [&](size_t itemsSize) { return kHeaderAndSsrcSize + padded(itemsSize + 1) <= room; };
    Bytes items;
    for (const SdesItem& item : m_items) {
        if (!fits(items.size() + 2 + item.data.size()))
            break;
        items.push_back(item.type);
        items.push_back(static_cast<uint8_t>(item.data.size()));
        append(items, item.data);
    }
    if (fits(items.size())) {
        items.push_back(0); // Ends the list.
        writeSourcePacket(out, kSourceDescription, m_ssrc, items);
    }
    return out.position();
}

} // namespace Zarvo::StreamSvr
