#pragma once

#include "mediabase/ByteWriter.h"

#include <string_view>
#include <vector>

namespace Zarvo::StreamSvr {

/// Builds the RTCP reports of one track and splits the compound packets that arrive for it (RFC 3550, section 6).
/// One thread at a time.
class CRtcpParser {
public:
    struct SenderInfo {
        uint32_t packetCount = 0;
        uint32_t octetCount = 0;
        uint32_t rtpTimestamp = 0;
    };

    struct ReceiverInfo {
        uint32_t sourceSsrc = 0;
        uint8_t fractionLost = 0; ///< In 256ths.
        uint32_t cumulativeLost = 0;
        uint32_t highestSequence = 0;
    };

    struct ParsedPacket {
        uint8_t firstByte;
        uint8_t type;
        ByteView body; ///< Behind the four-byte header, in the bytes that were parsed.
    };

    explicit CRtcpParser(uint32_t ssrc);

    /// Zeroes the numbers, and leaves the CNAME as the only item of the source description.
    void reset();
    void setSenderInfo(const SenderInfo& info) { m_sender = info; }
    void setReceiverInfo(const ReceiverInfo& info) { m_receiver = info; }
    /// -1 unless there are 1 to 255 bytes.
    int addSdesItem(uint8_t type, ByteView data);

    // These answer the length written: 0 when the report does not fit. Of what follows it, they write what fits.
    size_t buildSenderReport(MutableByteView buffer) const;
    size_t buildReceiverReport(MutableByteView buffer) const;
    /// The report before the BYE is a sender's if any packet was sent.
    size_t buildBye(MutableByteView buffer, std::string_view reason) const;

    /// Accepts packets up to the first that is malformed, or up to and including a BYE, and answers their number.
    /// With `checkCompound` the first must be a report.
    int parseData(ByteView data, bool& isBye, bool checkCompound);
    const std::vector<ParsedPacket>& parsedPackets() const { return m_parsed; }

private:
    struct SdesItem {
        uint8_t type;
        Bytes data;
    };

    bool writeReport(MediaBase::ByteWriter& out, size_t room, bool asSender) const;
    size_t buildDescribedReport(MutableByteView buffer, bool asSender) const;

    uint32_t m_ssrc;
    SenderInfo m_sender;
    ReceiverInfo m_receiver;
    std::vector<SdesItem> m_items;
    std::vector<ParsedPacket> m_parsed;
};

} // namespace Zarvo::StreamSvr
