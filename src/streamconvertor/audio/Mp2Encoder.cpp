#include "streamconvertor/audio/Mp2Encoder.h"

#include <array>

namespace Zarvo::StreamConvertor {

Mp2InitResult CMp2Encoder::init(int sampleRate, int bitRate, int channels)
{
    static constexpr std::array kSampleRates{44100, 48000, 32000, 22050, 24000, 16000};
    if (channels != 1 && channels != 2)
        return Mp2InitResult::BadChannels;
    if (std::ranges::count(kSampleRates, sampleRate) == 0)
        return Mp2InitResult::BadSampleRate;
    // The encoder knows Layer II's bit rates, but takes a missing one as a wish for its highest.
    if (bitRate <= 0 || !m_encoder.open(CBlockEncoder::Codec::Mp2, sampleRate, channels, bitRate))
        return Mp2InitResult::BadBitRate;
    return Mp2InitResult::Ok;
}

bool CMp2Encoder::encode(PcmView samples, Bytes& output)
{
    return m_encoder.encode(samples, [&](ByteView frame) { append(output, frame); });
}

bool CMp2Encoder::drain(Bytes& output)
{
    return m_encoder.drain([&](ByteView frame) { append(output, frame); });
}

} // namespace Zarvo::StreamConvertor
