#include "streamsvr/packetisation/Frame2Ps.h"

#include "infra/Print.h"
#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

constexpr int kMinPesPayload = 1000;
constexpr int kMaxPesPayload = 65000;
constexpr int kBitsPerRateUnit = 400;
constexpr int kMaxMuxRate = 0x3FFFFF;

/// The map names fewer codecs than a transport stream's does.
uint8_t mapStreamType(MuxCodec codec)
{
    return codec == MuxCodec::H265 || codec == MuxCodec::Aac ? 0 : toStreamType(codec);
}

} // namespace

void CFrame2Ps::setStreams(MuxCodec video, MuxCodec audio, int pesPayloadSize, int bitRate)
{
    m_codecs = {video, audio};
    m_pesPayloadSize = static_cast<size_t>(std::clamp(pesPayloadSize, kMinPesPayload, kMaxPesPayload));
    m_muxRate = static_cast<uint32_t>(std::clamp(bitRate / kBitsPerRateUnit + 1, 1, kMaxMuxRate));
}

bool CFrame2Ps::PutFrame(ByteView data, EncodeType encodeType, uint64_t timeMs, int /*frameKind*/)
{
    clear();
    if (data.empty())
        return false;

    const uint64_t ticks = timeMs * kMpegTicksPerMs;
    writePackHeader(ticks);
    writeSystemHeader();
    writeStreamMap();

    const size_t index = isAudio(encodeType) ? 1 : 0;
    const PesHeader header = {.streamId = pesStreamId(m_codecs[index], index), .pts = ticks, .dts = ticks};
    ByteWriter out(buffer());
    for (size_t offset = 0; offset < data.size(); offset += m_pesPayloadSize) {
        const ByteView piece = data.subspan(offset, std::min(m_pesPayloadSize, data.size() - offset));
        if (out.position() + header.size() + piece.size() > kCapacity) {
            Infra::printError("CFrame2Ps::PutFrame PsStream fail\n");
            clear();
            return false;
        }
        writePesHeader(out, header, piece.size());
        out.bytes(piece);
        endPiece();
    }
    return true;
}

void CFrame2Ps::writePackHeader(uint64_t ticks)
{
    ByteWriter out(buffer());
    MediaBase::writePackHeader(out, ticks, m_muxRate);
    endPiece();
}

void CFrame2Ps::writeSystemHeader()
{
    constexpr uint16_t kLength = 12;
    constexpr uint32_t kRateMarkers = 0x800001;
    constexpr uint8_t kLocksAndMarker = 0xE0;
    constexpr uint8_t kRateRestricted = 0xFF;
    // The buffer bounds of all audio streams, 64 x 128 bytes, and of all video streams, 512 x 1024.
    static constexpr auto kBufferBounds = std::to_array<uint8_t>({0xB8, 0xC0, 0x40, 0xB9, 0xE2, 0x00});

    const auto videoStreams = static_cast<size_t>(std::ranges::count_if(m_codecs, countsAsVideo));
    ByteWriter out(buffer());
    out.be32(startCodeWord(StreamId::kSystemHeader));
    out.be16(kLength);
    out.be24(kRateMarkers | m_muxRate << 1);
    out.u8(static_cast<uint8_t>((m_codecs.size() - videoStreams) << 2));
    out.u8(static_cast<uint8_t>(kLocksAndMarker | videoStreams));
    out.u8(kRateRestricted);
    out.bytes(kBufferBounds);
    endPiece();
}

void CFrame2Ps::writeStreamMap()
{
    constexpr uint16_t kCurrentVersionZero = 0xE0FF;
    constexpr size_t kEntrySize = 4;
    constexpr size_t kFixedFieldsSize = 6;

    // Our peers expect a length that leaves out the CRC, and a CRC of zero.
    const auto entriesSize = static_cast<uint16_t>(kEntrySize * m_codecs.size());
    ByteWriter out(buffer());
    out.be32(startCodeWord(StreamId::kStreamMap));
    out.be16(kFixedFieldsSize + entriesSize);
    out.be16(kCurrentVersionZero);
    out.be16(0); // program_stream_info_length
    out.be16(entriesSize);
    for (size_t index = 0; index < m_codecs.size(); ++index) {
        out.u8(mapStreamType(m_codecs[index]));
        out.u8(pesStreamId(m_codecs[index], index));
        out.be16(0); // elementary_stream_info_length
    }
    out.be32(0);
    endPiece();
}

} // namespace Zarvo::StreamSvr
