#include "streamconvertor/audio/AacEncoder.h"

#include <utility>

namespace Zarvo::StreamConvertor {

namespace {

constexpr int kMaxChannels = 6;

/// The lowest rate that loses nothing of the signal, or else the highest there is.
uint8_t samplingFrequencyIndexFor(int sampleRate)
{
    // The table of rates falls with the index.
    uint8_t index = MediaBase::kAacIndexOf8000Hz;
    while (index > 0 && MediaBase::aacSampleRate(index) < sampleRate)
        --index;
    return MediaBase::aacSamplingFrequencyIndex(sampleRate).value_or(index);
}

} // namespace

AacResult CAacEncoder::open(const AacEncoderConfig& config)
{
    *this = {};
    if (config.channels < 1 || config.channels > kMaxChannels)
        return AacResult::BadChannels;
    m_format.samplingFrequencyIndex = samplingFrequencyIndexFor(config.sampleRate);
    m_format.channelConfiguration = static_cast<uint8_t>(config.channels);
    if (!m_resampler.init(config.sampleRate, sampleRate(), config.channels) ||
        !m_encoder.open(CBlockEncoder::Codec::Aac, sampleRate(), config.channels, config.bitRate))
        return AacResult::ConfigRefused;
    return AacResult::Ok;
}

AacResult CAacEncoder::encode(PcmView samples, int channels, Bytes& output)
{
    if (samples.empty())
        return AacResult::BadLength;
    if (channels != m_format.channelConfiguration)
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
    append(output, MediaBase::makeAdtsHeader(m_format, packet.size()));
    append(output, packet);
}

} // namespace Zarvo::StreamConvertor
