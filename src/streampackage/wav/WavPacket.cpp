#include "streampackage/wav/WavPacket.h"

#include "mediabase/G711.h"

namespace Zarvo::StreamPackage {

namespace {

constexpr uint32_t kHeaderSize = 44;      ///< With a format that names no speakers,
constexpr uint32_t kPlainFormatSize = 16; ///< which is as long.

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
        m_format.speakers = frame.speakers;
        // A format that names its speakers is longer: the samples, none of them written yet, begin after it.
        m_length += headerSize() - kHeaderSize;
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

uint32_t CWavPacket::headerSize() const
{
    return m_format.namesSpeakers() ? kHeaderSize + m_format.sizeWithSpeakers() - kPlainFormatSize : kHeaderSize;
}

void CWavPacket::writeFileHeader()
{
    Bytes header;
    MediaBase::ByteWriter out(header);
    out.text("RIFF");
    out.le32(m_length - 8);
    out.text("WAVEfmt ");
    const uint32_t blockAlignment = sizeof(int16_t) * m_format.channelCount();
    if (m_format.namesSpeakers()) {
        out.le32(m_format.sizeWithSpeakers());
        m_format.writeWithSpeakers(out, blockAlignment);
    } else {
        out.le32(kPlainFormatSize);
        m_format.write(out, blockAlignment);
    }
    out.text("data");
    out.le32(m_length - headerSize());
    outputAt(0, header);
}

} // namespace Zarvo::StreamPackage
