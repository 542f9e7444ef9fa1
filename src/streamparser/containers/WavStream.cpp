#include "streamparser/containers/WavStream.h"

#include "mediabase/G726.h"

#include "streamparser/core/ScanCursor.h"
#include "streamparser/core/Words.h"

namespace Zarvo::StreamParser {

Result CWavStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    m_copies.clear();
    if (!m_format && !readFormat(window))
        return window.keepFrom(0);
    const size_t pos = m_bytesLeft ? 0 : findData(window);
    return window.keepFrom(m_bytesLeft ? deliverFrames(window, pos, sink) : pos);
}

bool CWavStream::readFormat(const CLogicData& window)
{
    constexpr size_t kFormatPosition = 20;

    MediaBase::ByteReader in(window.from(kFormatPosition));
    const WaveFormat format = readWaveFormat(in);
    if (in.ok())
        m_format = format;
    return in.ok();
}

size_t CWavStream::findData(const CLogicData& window)
{
    // What a writer puts there when it cannot go back.
    constexpr uint32_t kUnknownSize = UINT32_MAX;

    const size_t id = asText(window.bytes()).find("data");
    if (id == std::string_view::npos)
        return startOfCutWord(window, 0);
    const auto size = window.readU32LE(id + kWordSize);
    if (!size)
        return id;
    m_bytesLeft = *size == kUnknownSize ? UINT64_MAX : *size;
    return id + 2 * kWordSize;
}

size_t CWavStream::deliverFrames(CLogicData& window, size_t pos, IFrameCallBack& sink)
{
    constexpr size_t kFrameSize = 4096;

    const EncodeType codec = this->codec();
    // ADPCM decodes block by block.
    const bool inBlocks = (codec == EncodeType::Adpcm || codec == EncodeType::MsAdpcm) && m_format->blockAlign != 0;
    // Frames end between samples: those of 24 bits do not divide a power of two. Those of G.726 end between groups of
    // eight code words, as many bytes as a word has bits.
    const int g726WordBits = g726Bits(codec);
    const size_t align = std::max<size_t>(g726WordBits != 0 ? size_t(g726WordBits) : m_format->blockAlign, 1);
    // G.726 in frames as long as those of 16-bit PCM at its rate of 8 kHz, not of seconds.
    constexpr size_t kWordsInAGroup = 8;
    const size_t most = g726WordBits != 0 ? kFrameSize / sizeof(int16_t) / kWordsInAGroup * align : kFrameSize;
    const size_t frameSize = inBlocks ? align : std::max(most / align, size_t{1}) * align;
    while (const size_t size = std::min<uint64_t>(frameSize, *m_bytesLeft)) {
        if (!window.has(pos, size))
            return pos;
        window.setFramePositions(pos, pos);
        sink.onFrame(describeFrame(window.span(pos, size)));
        pos += size;
        *m_bytesLeft -= size;
    }
    return window.total();
}

EncodeType CWavStream::codec() const
{
    if (m_format->formatTag != MediaBase::WaveFormatTag::kG726)
        return codecOfFormatTag(m_format->formatTag);
    const uint64_t samplesPerSec = uint64_t{m_format->samplesPerSec} * std::max<uint16_t>(m_format->channels, 1);
    return samplesPerSec != 0 ? g726AtBits(uint64_t{m_format->avgBytesPerSec} * 8 / samplesPerSec)
                              : EncodeType::Unknown;
}

ParserFrameInfo CWavStream::describeFrame(ByteView samples)
{
    ParserFrameInfo frame{.frameType = FrameType::Audio, .streamType = StreamType::Wav};
    frame.encodeType = codec();
    frame.channels = m_format->channels;
    frame.channelMask = m_format->channelMask;
    frame.sampleRate = int32_t(m_format->samplesPerSec);
    frame.bitsPerSample = m_format->bitsPerSample == 8 || m_format->bitsPerSample == 24 || m_format->bitsPerSample == 32
                              ? m_format->bitsPerSample
                              : 16;
    frame.sequence = nextAudioSequence();
    frame.setFrameAndPayload(samples);
    // The file packs G.726 high bits first, the frames as RTP does.
    if (const int bits = g726Bits(frame.encodeType); bits != 0) {
        frame.bitsPerSample = bits;
        frame.setFrameAndPayload(
            m_copies.adopt(MediaBase::repackG726(samples, bits, MediaBase::G726Packing::HighBitsFirst)));
    }
    return frame;
}

} // namespace Zarvo::StreamParser
