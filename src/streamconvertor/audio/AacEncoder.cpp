#include "streamconvertor/audio/AacEncoder.h"

#include <utility>

namespace Zarvo::StreamConvertor {

namespace {

constexpr int kMaxChannels = 8;

/// A frame holds 1024 samples, and players that read no end of an edit list play the last one whole: at 8 kHz that
/// is up to 128 ms of sound past the source's end. At 44.1 kHz and more a frame lasts 23 ms at the most. Below that,
/// sound goes to whichever of 44.1 and 48 kHz is a whole multiple of its rate (48 kHz for the rest); above, to the
/// lowest rate that loses nothing of it, or else the highest there is.
uint8_t samplingFrequencyIndexFor(int sampleRate)
{
    constexpr int kCdRate = 44100;
    constexpr int kStudioRate = 48000;
    if (sampleRate > 0 && sampleRate < kCdRate)
        sampleRate = kCdRate % sampleRate == 0 ? kCdRate : kStudioRate;
    // The table of rates falls with the index.
    uint8_t index = MediaBase::kAacIndexOf8000Hz;
    while (index > 0 && MediaBase::aacSampleRate(index) < sampleRate)
        --index;
    return MediaBase::aacSamplingFrequencyIndex(sampleRate).value_or(index);
}

} // namespace

int CAacEncoder::encodedRate(int sampleRate)
{
    return MediaBase::aacSampleRate(samplingFrequencyIndexFor(sampleRate));
}

AacResult CAacEncoder::open(const AacEncoderConfig& config)
{
    *this = {};
    if (config.channels < 1 || config.channels > kMaxChannels)
        return AacResult::BadChannels;
    m_format.samplingFrequencyIndex = samplingFrequencyIndexFor(config.sampleRate);
    m_channels = config.channels;
    m_format.channelConfiguration = MediaBase::aacChannelConfiguration(config.channels);
    // Resampled up, the sound holds nothing above its source's half rate; the encoder would search the empty bands
    // and spend bits on them (8 kHz noise at 48 kHz: three times the work and 6 dB more noise).
    const int bandwidth = sampleRate() > config.sampleRate ? config.sampleRate / 2 : 0;
    if (!m_resampler.init(config.sampleRate, sampleRate(), config.channels) ||
        !m_encoder.open(CBlockEncoder::Codec::Aac, sampleRate(), config.channels, config.bitRate, bandwidth,
                        config.speakers))
        return AacResult::ConfigRefused;
    m_speakers = MediaBase::programConfigOfAudioSpecificConfig(m_encoder.configuration());
    return AacResult::Ok;
}

AacResult CAacEncoder::encode(PcmView samples, int channels, Bytes& output)
{
    if (samples.empty())
        return AacResult::BadLength;
    if (channels != m_channels)
        return AacResult::BadChannels;
    m_resampled.clear();
    m_resampler.process(samples, m_resampled);
    m_samplesIn += m_resampled.size() / size_t(channels);
    const bool encoded = m_encoder.encode(m_resampled, [&](ByteView packet) { appendFrame(packet, output); });
    return encoded ? AacResult::Ok : AacResult::Failed;
}

AacResult CAacEncoder::drain(Bytes& output)
{
    return m_encoder.drain([&](ByteView packet) { appendFrame(packet, output); }) ? AacResult::Ok : AacResult::Failed;
}

void CAacEncoder::appendFrame(ByteView packet, Bytes& output)
{
    // The first packet is the encoder's run-up. Played, it would make the sound late by a block: 128 ms at 8 kHz.
    if (!std::exchange(m_primed, true))
        return;
    m_samplesOut += MediaBase::kAacSamplesPerFrame;
    if (m_speakers) {
        if (const auto frame = MediaBase::makeAdtsFrame(m_format, m_speakers, packet))
            append(output, *frame);
        return;
    }
    append(output, MediaBase::makeAdtsHeader(m_format, packet.size()));
    append(output, packet);
}

} // namespace Zarvo::StreamConvertor
