#include "streamparser/containers/WavStream.h"

#include "streamparser/core/ScanCursor.h"
#include "streamparser/core/Words.h"

namespace Zarvo::StreamParser {

Result CWavStream::parse(CLogicData& window, IFrameCallBack& sink)
{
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

    const EncodeType codec = codecOfFormatTag(m_format->formatTag);
    // ADPCM decodes block by block.
    const bool inBlocks = (codec == EncodeType::Adpcm || codec == EncodeType::MsAdpcm) && m_format->blockAlign != 0;
    // Frames end between samples: those of 24 bits do not divide a power of two.
    const size_t align = std::max<size_t>(m_format->blockAlign, 1);
    const size_t frameSize = inBlocks ? align : std::max(kFrameSize / align, size_t{1}) * align;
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

ParserFrameInfo CWavStream::describeFrame(ByteView samples)
{
    ParserFrameInfo frame{.frameType = FrameType::Audio, .streamType = StreamType::Wav};
    frame.encodeType = codecOfFormatTag(m_format->formatTag);
    frame.channels = m_format->channels;
    frame.channelMask = m_format->channelMask;
    frame.sampleRate = int32_t(m_format->samplesPerSec);
    frame.bitsPerSample = m_format->bitsPerSample == 8 || m_format->bitsPerSample == 24 || m_format->bitsPerSample == 32
                              ? m_format->bitsPerSample
                              : 16;
    frame.sequence = nextAudioSequence();
    frame.setFrameAndPayload(samples);
    return frame;
}

} // namespace Zarvo::StreamParser
