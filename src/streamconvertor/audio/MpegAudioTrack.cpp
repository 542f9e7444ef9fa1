#include "streamconvertor/audio/MpegAudioTrack.h"

#include "mediabase/Adts.h"
#include "mediabase/BitReader.h"

namespace Zarvo::StreamConvertor {

namespace {

struct FrameHeader {
    uint32_t sampleRate = 0;
    uint32_t samples = 0;
    size_t frameSize = 0;
};

/// Layers II and III of ISO/IEC 11172-3 and 13818-3. Nothing for the free format, whose frames have no stated size.
std::optional<FrameHeader> parseFrameHeader(ByteView frame)
{
    static constexpr uint32_t kMpeg1Rates[4] = {44100, 48000, 32000, 0};
    static constexpr uint32_t kLayer2Kbits[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static constexpr uint32_t kLayer3Kbits[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr uint32_t kLowRateKbits[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    constexpr uint32_t kSyncWord = 0xFFF;
    constexpr uint32_t kLayer2 = 2;
    constexpr uint32_t kLayer3 = 1;

    MediaBase::BitReader in(frame);
    const bool synchronised = in.bits(12) == kSyncWord;
    const bool lowRate = in.bits(1) == 0;
    const uint32_t layer = in.bits(2);
    in.skip(1); // protection_bit
    const uint32_t kbits = (lowRate ? kLowRateKbits : layer == kLayer2 ? kLayer2Kbits : kLayer3Kbits)[in.bits(4)];
    const uint32_t sampleRate = kMpeg1Rates[in.bits(2)] / (lowRate ? 2 : 1);
    const uint32_t padding = in.bits(1);
    if (!in.ok() || !synchronised || (layer != kLayer2 && layer != kLayer3) || kbits == 0 || sampleRate == 0)
        return std::nullopt;

    const uint32_t samples = lowRate && layer == kLayer3 ? 576 : 1152;
    return FrameHeader{sampleRate, samples, samples / 8 * kbits * 1000 / sampleRate + padding};
}

} // namespace

void CMpegAudioTrack::observe(const StreamParser::ParserFrameInfo& frame)
{
    using MediaBase::MpegStreamType;
    m_streamType = frame.encodeType == StreamParser::EncodeType::Aac ? MpegStreamType::Aac : MpegStreamType::MpegAudio;
}

std::optional<CMpegAudioTrack::Frames> CMpegAudioTrack::encode(const StreamParser::ParserFrameInfo& frame)
{
    observe(frame);
    if (m_streamType == MediaBase::MpegStreamType::Aac) {
        const Frames frames{frame.payloadBytes(), m_clock.now()};
        advanceAacClock(frames.data);
        return frames.data.empty() ? std::nullopt : std::optional(frames);
    }
    if (!m_stage.isConfigured())
        m_stage.configure(kSampleRate, std::max(frame.channels, 1));
    const Frames frames{m_stage.encode(frame).value_or(ByteView()), m_clock.now()};
    if (frames.data.empty())
        return std::nullopt;
    advanceClock(frames.data, frame.sampleRate);
    return frames;
}

void CMpegAudioTrack::advanceAacClock(ByteView frames)
{
    for (auto header = MediaBase::parseAdtsHeader(frames); header && header->frameSize <= frames.size();
         header = MediaBase::parseAdtsHeader(frames)) {
        if (const int rate = MediaBase::aacSampleRate(header->config.samplingFrequencyIndex); rate > 0)
            m_clock.advance(MediaBase::kAacSamplesPerFrame, static_cast<uint64_t>(rate));
        frames = frames.subspan(header->frameSize);
    }
}

void CMpegAudioTrack::advanceClock(ByteView frames, int statedRate)
{
    size_t at = parseFrameHeader(frames) ? 0 : m_unfinished;
    while (at < frames.size()) {
        const FrameHeader unknown{static_cast<uint32_t>(statedRate > 0 ? statedRate : kSampleRate),
                                  CMp2Encoder::kSamplesPerFrame, frames.size() - at};
        const FrameHeader header = parseFrameHeader(frames.subspan(at)).value_or(unknown);
        m_clock.advance(header.samples, header.sampleRate);
        at += header.frameSize;
    }
    m_unfinished = at - frames.size();
}

} // namespace Zarvo::StreamConvertor
