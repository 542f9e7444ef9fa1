#include "streamsvr/packetisation/Frame2Ts.h"

#include "mediabase/H264Headers.h"
#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"
#include "mediabase/Ts.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

constexpr uint16_t kTransportStreamId = 0x0010;
constexpr uint16_t kProgramNumber = 1;
constexpr uint16_t kPmtPid = 0x1000 + kProgramNumber;
constexpr uint16_t kFirstStreamPid = 0x100;
constexpr uint64_t kFramesPerTables = 10;

/// The reserved bits before a PID, and those before a 12-bit length.
constexpr uint16_t kBeforePid = 0xE000;
constexpr uint16_t kEmptyInfo = 0xF000;

bool lacksDelimiter(ByteView frame)
{
    return frame.size() > kLongStartCode.size() && startsWith(frame, asText(kLongStartCode)) &&
           h264NalType(frame[kLongStartCode.size()]) != H264Nal::kAccessUnitDelimiter;
}

} // namespace

void CFrame2Ts::setStreams(MuxCodec video, MuxCodec audio, int packetsPerBlock)
{
    STREAM_LOG(Debug, "v_enc_type:%d, a_enc_type:%d\n", static_cast<int>(video), static_cast<int>(audio));
    m_streamCount = 0;
    if (video != MuxCodec::None)
        m_streams[m_streamCount++] = {.codec = video, .pid = kFirstStreamPid};
    if (audio == MuxCodec::Aac)
        m_streams[m_streamCount++] = {.codec = audio, .pid = kFirstStreamPid + 1};
    m_audioOnly = video == MuxCodec::None && audio == MuxCodec::Aac;
    // An interleave prefix has 16 bits for the size of a block.
    if (packetsPerBlock > 0)
        m_packetsPerBlock = std::min(static_cast<size_t>(packetsPerBlock), UINT16_MAX / Ts::kPacketSize);
}

std::optional<size_t> CFrame2Ts::streamFor(EncodeType encodeType) const
{
    if (isAudio(encodeType) == m_audioOnly)
        return 0;
    if (isAudio(encodeType) && m_streamCount == m_streams.size())
        return 1;
    return std::nullopt;
}

bool CFrame2Ts::PutFrame(ByteView data, EncodeType encodeType, uint64_t timeMs, int frameKind)
{
    clear();
    if (data.empty())
        return false;
    if (encodeType == EncodeType::Aac && !startsWith(data, "\xFF\xF1")) {
        STREAM_LOG(Error, "no adts header found,when AAC, require adts header\n");
        return false;
    }
    const auto index = streamFor(encodeType);
    if (!index)
        return true;
    if (!m_pcrStream)
        m_pcrStream = index;

    // A frame that proves too large must leave no gap in the continuity counters.
    const auto counters = std::pair(m_streams, m_tableContinuity);
    if (m_frameCount++ % kFramesPerTables == 0 || (encodeType == EncodeType::H264 && frameKind == FrameKind::kKey))
        writeTables();
    writePes(*index, data, timeMs * kMpegTicksPerMs);
    const size_t size = contents().size();
    if (size > kCapacity) {
        STREAM_LOG(Error, "CFrame2Ts::PutFrame TsStream fail\n");
        std::tie(m_streams, m_tableContinuity) = counters;
        clear();
        return false;
    }

    const size_t blockSize = m_packetsPerBlock * Ts::kPacketSize;
    for (size_t offset = 0; offset < size; offset += blockSize)
        endPieceAt(std::min(offset + blockSize, size));
    return true;
}

/// One that was never set up is where it would be beside a video stream.
uint16_t CFrame2Ts::pidOf(size_t index) const
{
    const uint16_t pid = m_streams[index].pid;
    return pid != 0 ? pid : static_cast<uint16_t>(kFirstStreamPid + index);
}

void CFrame2Ts::writeTables()
{
    Bytes content;
    ByteWriter out(content);
    out.be16(kProgramNumber);
    out.be16(kBeforePid | kPmtPid);
    writeSection(Ts::kPatPid, Ts::kPatTableId, kTransportStreamId, content);

    const auto pidField = [this](size_t index) { return static_cast<uint16_t>(kBeforePid | pidOf(index)); };
    const size_t pcrStream = m_pcrStream.value_or(0);
    content.clear();
    out.be16(pidField(pcrStream < m_streamCount ? pcrStream : 0));
    out.be16(kEmptyInfo);
    for (size_t index = 0; index < m_streamCount; ++index) {
        out.u8(toStreamType(m_streams[index].codec));
        out.be16(pidField(index));
        out.be16(kEmptyInfo);
    }
    writeSection(kPmtPid, Ts::kPmtTableId, kProgramNumber, content);
    ++m_tableContinuity;
}

void CFrame2Ts::writeSection(uint16_t pid, uint8_t tableId, uint16_t id, ByteView content)
{
    const Bytes section = Ts::makeSection(tableId, id, content);
    ByteWriter out(buffer());
    Ts::beginPacket(out, Ts::kUnitStart | pid, m_tableContinuity, 1 + section.size());
    out.u8(0); // pointer_field
    out.bytes(section);
}

void CFrame2Ts::writePes(size_t index, ByteView data, uint64_t ticks)
{
    Stream& stream = m_streams[index];
    const uint16_t pid = pidOf(index);
    const PesHeader header = {.streamId = pesStreamId(stream.codec, index), .pts = ticks, .dts = ticks};
    const ByteView delimiter =
        stream.codec == MuxCodec::H264 && lacksDelimiter(data) ? ByteView(kH264DelimiterUnit) : ByteView();
    const size_t headSize = header.size() + delimiter.size();

    ByteWriter out(buffer());
    size_t offset = std::min(data.size(), Ts::kPayloadRoom - Ts::kPcrSize - headSize);
    Ts::beginPacket(out, Ts::kUnitStart | pid, stream.continuity++, headSize + offset, ticks);
    writePesHeader(out, header, delimiter.size() + data.size());
    out.bytes(delimiter);
    out.bytes(data.first(offset));

    for (; offset < data.size() && out.position() <= kCapacity; offset += Ts::kPayloadRoom) {
        const ByteView piece = data.subspan(offset, std::min(Ts::kPayloadRoom, data.size() - offset));
        Ts::beginPacket(out, pid, stream.continuity++, piece.size());
        out.bytes(piece);
    }
}

} // namespace Zarvo::StreamSvr
