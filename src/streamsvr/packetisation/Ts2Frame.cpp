#include "streamsvr/packetisation/Ts2Frame.h"

#include "infra/Print.h"
#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"
#include "streamsvr/packetisation/PictureHeaders.h"
#include "streamsvr/packetisation/TsFormat.h"
#include "streamsvr/packetisation/payload/H264.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

constexpr size_t kMaxFrameSize = 512 * 1024;
constexpr uint16_t kLastReservedPid = 31;
constexpr uint16_t kServiceTablePid = 0x11;
constexpr uint16_t kLengthMask = 0x0FFF;

/// What lies between a section's fixed fields and its CRC. A failed reader unless all of it is in this packet.
ByteReader sectionContent(ByteView payload)
{
    ByteReader in(payload);
    in.skip(in.u8()); // pointer_field
    in.skip(1);       // table_id
    const size_t length = in.be16() & kLengthMask;
    if (length < Ts::kCrcSize || length > in.remaining())
        in.fail();
    ByteReader section = in.sub(length - Ts::kCrcSize);
    section.skip(Ts::kSectionSyntaxSize);
    return section;
}

std::optional<size_t> pesHeaderSize(ByteView payload)
{
    ByteReader in(payload);
    if (in.be24() != 1)
        return std::nullopt;
    if (in.u8() < kPesFirstAudioStreamId)
        return 0;
    in.skip(4); // PES_packet_length, flags
    const size_t size = kPesFixedHeaderSize + in.u8();
    return in.ok() ? std::optional(size) : std::nullopt;
}

} // namespace

struct CTs2Frame::Packet {
    uint16_t pid = 0;
    bool unitStart = false;
    std::optional<uint64_t> pcr;
    ByteView payload;
};

std::optional<CTs2Frame::Packet> CTs2Frame::parsePacket(ByteView bytes)
{
    ByteReader in = ByteReader(bytes).sub(Ts::kPacketSize);
    if (in.u8() != Ts::kSyncByte)
        return std::nullopt;

    Packet packet;
    const uint16_t flagsAndPid = in.be16();
    packet.pid = flagsAndPid & Ts::kPidMask;
    packet.unitStart = (flagsAndPid & Ts::kUnitStart) != 0;
    const uint8_t control = in.u8();
    if (control & Ts::kHasAdaptationField) {
        ByteReader field = in.sub(in.u8());
        const bool hasPcr = (field.u8() & Ts::kHasPcr) != 0;
        const uint64_t upperBits = field.be32();
        const uint64_t base = upperBits << 1 | field.u8() >> 7;
        if (hasPcr && field.ok())
            packet.pcr = base;
    }
    if (control & Ts::kHasPayload)
        packet.payload = in.rest();
    return packet;
}

PutResult CTs2Frame::input(ByteView packet, bool flush)
{
    const auto parsed = parsePacket(packet);
    if (!parsed) {
        Infra::printWarn("%s:%d _ts_stream.demux ret:%d \n", __FILE_NAME__, __LINE__, -1);
        return PutResult::Error;
    }

    if (parsed->pid == Ts::kPatPid) {
        if (parsed->unitStart)
            readPat(sectionContent(parsed->payload));
    } else if (parsed->pid == m_pmtPid) {
        if (parsed->unitStart)
            readPmt(sectionContent(parsed->payload));
    } else if (parsed->pid == m_videoPid && parsed->pid != kServiceTablePid) {
        if (const PutResult result = inputVideo(*parsed); result != PutResult::Taken)
            return result;
    } else if (parsed->pid == m_secondPid && parsed->pcr) {
        m_pcrMs = *parsed->pcr / kMpegTicksPerMs;
    }
    return flush && !m_frame.empty() ? finishFrame(PutResult::Complete) : PutResult::Taken;
}

void CTs2Frame::readPat(ByteReader section)
{
    while (!section.atEnd()) {
        section.skip(2); // program_number
        if (const uint16_t pid = section.be16() & Ts::kPidMask; pid > kLastReservedPid) {
            m_pmtPid = pid;
            return;
        }
    }
}

void CTs2Frame::readPmt(ByteReader section)
{
    section.skip(2);                            // PCR_PID
    section.skip(section.be16() & kLengthMask); // program_info
    if (!section.ok())
        return;

    const auto nextStream = [&](MuxCodec& codec) -> std::optional<uint16_t> {
        codec = fromStreamType(section.u8());
        const uint16_t pid = section.be16() & Ts::kPidMask;
        section.skip(section.be16() & kLengthMask); // ES_info
        return section.ok() ? std::optional(pid) : std::nullopt;
    };
    MuxCodec secondCodec{};
    m_videoPid = nextStream(m_description.codec);
    m_secondPid = nextStream(secondCodec);
}

PutResult CTs2Frame::inputVideo(const Packet& packet)
{
    if (packet.pcr)
        m_pcrMs = *packet.pcr / kMpegTicksPerMs;

    ByteReader payload(packet.payload);
    const bool pesStart = packet.unitStart && !payload.atEnd();
    if (pesStart) {
        const auto headerSize = pesHeaderSize(packet.payload);
        if (!headerSize) {
            Infra::printError("%s:%d, invalid pes header.\n", __FILE_NAME__, __LINE__);
            Infra::printWarn("%s:%d _ts_stream.demux ret:%d \n", __FILE_NAME__, __LINE__, -1);
            return PutResult::Error;
        }
        m_pesHeaderLeft = *headerSize;
    }
    m_pesHeaderLeft -= payload.bytes(std::min(m_pesHeaderLeft, payload.remaining())).size();

    if (pesStart && startsFrame(payload.rest())) {
        if (!m_frame.empty())
            return finishFrame(PutResult::CompleteBefore);
        m_started = true;
    }
    if (!m_started || payload.atEnd())
        return PutResult::Taken;
    if (m_frame.size() + payload.remaining() > kMaxFrameSize) {
        Infra::printWarn("%s:%d _ts_stream.dec ret:%d \n", __FILE_NAME__, __LINE__, -2);
        return PutResult::Error;
    }
    m_description.timeMs = m_pcrMs;
    append(m_frame, payload.rest());
    return PutResult::Taken;
}

bool CTs2Frame::startsFrame(ByteView pesPayload) const
{
    if (m_description.codec != MuxCodec::H264)
        return m_description.codec == MuxCodec::Mpeg2Video || m_description.codec == MuxCodec::Mpeg4;

    // The delimiter tells even when parameter sets and SEI push the slice out of the first packet.
    NalReader units(pesPayload);
    while (const auto unit = units.next()) {
        const uint8_t type = h264NalType(unit->front());
        if ((type >= H264Nal::kSlice && type <= H264Nal::kIdrSlice) || type == H264Nal::kDelimiter)
            return true;
    }
    return false;
}

PutResult CTs2Frame::finishFrame(PutResult onSuccess)
{
    const auto picture = readPictureHeaders(m_description.codec, m_frame);
    if (!picture) {
        Infra::printError("%s:%d, unsupported encode type, %d.\n", __FILE_NAME__, __LINE__,
                          static_cast<int>(m_description.codec));
        Infra::printWarn("%s:%d _ts_stream.dec ret:%d \n", __FILE_NAME__, __LINE__, -1);
        return PutResult::Error;
    }
    m_description.kind = picture->kind;
    if (picture->width > 0 && picture->height > 0) {
        m_description.width = picture->width;
        m_description.height = picture->height;
        m_description.progressive = picture->progressive;
    }
    return onSuccess;
}

void CTs2Frame::discard()
{
    m_frame.clear();
    m_started = false;
}

} // namespace Zarvo::StreamSvr
