#include "streampackage/wav/WavPacket.h"

#include "mediabase/G711.h"

namespace Zarvo::StreamPackage {

namespace {

constexpr uint32_t kHeaderSize = 44;

Bytes expandAlaw(ByteView codes)
{
    Bytes samples(sizeof(int16_t) * codes.size());
    MediaBase::ByteWriter out{MutableByteView(samples)};
    for (const uint8_t code : codes)
        out.le16(static_cast<uint16_t>(MediaBase::alawToLinear(code)));
    return samples;
}

} // namespace

int CWavPacket::WriteHeader(const PackageStartInfo* /*startInfo*/)
{
    // With a length of 0 both sizes wrap to nearly 4 GiB, so a file that is never completed plays to its end.
    writeFileHeader();
    m_length += kHeaderSize;
    return kOk;
}

int CWavPacket::InputFrame(const PackageFrameInfo& frame)
{
    if (m_length == 0 || frame.frameType != FrameType::Audio || frame.payload().empty())
        return kFailed;
    // Other sound is refused, not dropped: the caller is told that it is not in the file.
    const bool isAlaw = frame.encodeType == EncodeType::G711A;
    if (!isAlaw && frame.encodeType != EncodeType::Pcm16)
        return kFailed;

    if (!m_hasFormat) {
        m_hasFormat = true;
        m_format.channels = std::max(frame.channels, 1u);
        m_format.sampleRate = frame.sampleRate != 0 ? frame.sampleRate : kSampleRate;
        writeFileHeader();
    }
    const Bytes expanded = isAlaw ? expandAlaw(frame.payload()) : Bytes();
    const ByteView samples = isAlaw ? ByteView(expanded) : frame.payload();
    if (samples.size() > UINT32_MAX - m_length)
        return kFileFull;
    m_length += outputAt(m_length, samples);
    return kOk;
}

int CWavPacket::WriteTail()
{
    if (m_length == 0)
        return kFailed;
    writeFileHeader();
    return kOk;
}

void CWavPacket::writeFileHeader()
{
    constexpr uint32_t kFormatSize = 16;
    Bytes header;
    MediaBase::ByteWriter out(header);
    out.text("RIFF");
    out.le32(m_length - 8);
    out.text("WAVEfmt ");
    out.le32(kFormatSize);
    m_format.write(out, sizeof(int16_t) * m_format.channelCount());
    out.text("data");
    out.le32(m_length - kHeaderSize);
    outputAt(0, header);
}

} // namespace Zarvo::StreamPackage
