#include "streamsvr/packetisation/Ts2Frame.h"

#include "infra/Print.h"
#include "mediabase/ByteReader.h"
#include "mediabase/H264Headers.h"
#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"
#include "mediabase/Zvav.h"
#include "streamsvr/packetisation/PictureHeaders.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

/// As the ZVAV framing bounds a frame, so that the key frames of a large picture pass.
constexpr size_t kMaxFrameSize = MediaBase::kZVAVFrameSizeLimit;
constexpr uint16_t kLastReservedPid = 31;
constexpr uint16_t kServiceTablePid = 0x11;

/// Empty unless a section begins and ends in this packet.
ByteView sectionContent(const Ts::Packet& packet)
{
    const auto section = packet.unitStart ? Ts::parseSection(packet) : std::nullopt;
    return section && section->whole ? section->content : ByteView();
}

std::optional<size_t> pesHeaderSize(ByteView payload)
{
    ByteReader in(payload);
    if (in.be24() != 1)
        return std::nullopt;
    if (in.u8() < StreamId::kAudio)
        return 0;
    in.skip(4); // PES_packet_length, flags
    const size_t size = kPesFixedHeaderSize + in.u8();
    return in.ok() ? std::optional(size) : std::nullopt;
}

} // namespace

PutResult CTs2Frame::input(ByteView packet, bool flush)
{
    const auto parsed = Ts::parsePacket(packet);
    if (!parsed) {
        Infra::printWarn("%s:%d _ts_stream.demux ret:%d \n", __FILE_NAME__, __LINE__, -1);
        return PutResult::Error;
    }

    if (parsed->pid == Ts::kPatPid) {
        readPat(sectionContent(*parsed));
    } else if (parsed->pid == m_pmtPid) {
        readPmt(sectionContent(*parsed));
    } else if (parsed->pid == m_videoPid && parsed->pid != kServiceTablePid) {
        if (const PutResult result = inputVideo(*parsed); result != PutResult::Taken)
            return result;
    } else if (parsed->pid == m_secondPid && parsed->pcr) {
        m_pcrMs = *parsed->pcr / kMpegTicksPerMs;
    }
    return flush && !m_frame.empty() ? finishFrame(PutResult::Complete) : PutResult::Taken;
}

void CTs2Frame::readPat(ByteView section)
{
    for (const uint16_t pid : Ts::parsePat(section)) {
        if (pid > kLastReservedPid) {
            m_pmtPid = pid;
            return;
        }
    }
}

void CTs2Frame::readPmt(ByteView section)
{
    const auto streams = Ts::parsePmt(section);
    if (!streams)
        return;
    const auto pidAt = [&](size_t i) { return i < streams->size() ? std::optional((*streams)[i].pid) : std::nullopt; };
    m_description.codec = fromStreamType(streams->empty() ? 0 : streams->front().streamType);
    m_videoPid = pidAt(0);
    m_secondPid = pidAt(1);
}

PutResult CTs2Frame::inputVideo(const Ts::Packet& packet)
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
        if ((type >= H264Nal::kSlice && type <= H264Nal::kIdrSlice) || type == H264Nal::kAccessUnitDelimiter)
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
