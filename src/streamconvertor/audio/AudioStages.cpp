#include "streamconvertor/audio/AudioStages.h"

#include "mediabase/ByteWriter.h"
#include "mediabase/G711.h"
#include "streamconvertor/audio/Decoders.h"

namespace Zarvo::StreamConvertor {

using StreamParser::EncodeType;
using StreamParser::ParserFrameInfo;

namespace {

constexpr int kMpeg2BitRate = 32000;

} // namespace

void CAudioToPCM::configure(int outputRate, int channels)
{
    m_outputRate = outputRate;
    m_channels = channels;
}

std::optional<PcmView> CAudioToPCM::convertToSamples(const ParserFrameInfo& frame)
{
    // Some formats leave the count out for their one channel.
    int inputChannels = std::max(frame.channels, 1);
    int inputRate = frame.sampleRate;
    const bool decoded = CCodecDecoder::decodes(frame.encodeType)
                             ? m_codecDecoder.decode(frame, m_decoded, inputRate, inputChannels)
                             : decodeAudio(frame, m_decoded);
    if (!decoded)
        return std::nullopt;
    if (m_outputRate == 0 && !m_decoded.empty()) {
        m_outputRate = inputRate;
        m_channels = m_channels == 0 ? inputChannels : m_channels;
    }
    const uint64_t speakers =
        CCodecDecoder::decodes(frame.encodeType) ? m_codecDecoder.speakers() : uint64_t{frame.channelMask};
    if (!mixChannels(m_decoded, inputChannels, m_channels, speakers) ||
        !m_resampler.init(inputRate, m_outputRate, m_channels))
        return std::nullopt;
    m_resampled.clear();
    m_resampler.process(m_decoded, m_resampled);
    return m_resampled;
}

std::optional<ByteView> CAudioToPCM::convert(const ParserFrameInfo& frame)
{
    const auto samples = convertToSamples(frame);
    if (!samples)
        return std::nullopt;
    m_output.resize(samples->size_bytes());
    MediaBase::ByteWriter out{MutableByteView(m_output)};
    for (const int16_t sample : *samples)
        out.le16(static_cast<uint16_t>(sample));
    return m_output;
}

std::optional<ByteView> CAudioToAAC::encode(const ParserFrameInfo& frame)
{
    if (frame.encodeType == EncodeType::Aac)
        return frame.payloadBytes();
    m_output.clear();
    int sampleRate = frame.sampleRate;
    int channels = frame.channels;
    const bool decoded = CCodecDecoder::decodes(frame.encodeType)
                             ? m_codecDecoder.decode(frame, m_decoded, sampleRate, channels)
                             : decodeAudio(frame, m_decoded);
    if (!decoded || m_encoder.encode(m_decoded, channels, m_output) != AacResult::Ok)
        return std::nullopt;
    return m_output;
}

ByteView CAudioToAAC::close()
{
    m_output.clear();
    m_encoder.drain(m_output);
    return m_output;
}

bool CAudioToMpeg2::configure(int outputRate, int channels)
{
    *this = {};
    // Layer II carries one channel or two: more are mixed into two.
    channels = std::min(channels, 2);
    if (m_encoder.init(outputRate, kMpeg2BitRate, channels) != Mp2InitResult::Ok)
        return false;
    m_pcm.configure(outputRate, channels);
    m_outputRate = outputRate;
    m_channels = channels;
    m_blockSize = CMp2Encoder::kSamplesPerFrame * static_cast<size_t>(channels);
    return true;
}

std::optional<ByteView> CAudioToMpeg2::encode(const ParserFrameInfo& frame)
{
    if (isMpegAudio(frame.encodeType))
        return frame.payloadBytes();
    const auto samples = isConfigured() ? m_pcm.convertToSamples(frame) : std::nullopt;
    if (!samples)
        return std::nullopt;
    m_pending.insert(m_pending.end(), samples->begin(), samples->end());

    const size_t ready = m_pending.empty() ? 0 : (m_pending.size() - 1) / m_blockSize * m_blockSize;
    m_output.clear();
    const bool encoded = m_encoder.encode(PcmView(m_pending).first(ready), m_output);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(ready));
    return encoded ? std::optional<ByteView>(m_output) : std::nullopt;
}

ByteView CAudioToMpeg2::close()
{
    m_output.clear();
    // A frame holds 72 ms at 16 kHz, and nothing in these streams says where its sound ends: the sound ends at the
    // frame's border nearest to its last sample, so that it lasts as long as the source's within half a frame.
    if (!isConfigured() || m_pending.size() * 2 < m_blockSize) {
        m_pending.clear();
        return m_output;
    }
    const bool encoded = m_encoder.encode(m_pending, m_output) && m_encoder.drain(m_output);
    m_pending.clear();
    // The encoder takes no sound after its last frame; later sound gets a new one.
    if (!encoded || m_encoder.init(m_outputRate, kMpeg2BitRate, m_channels) != Mp2InitResult::Ok)
        m_blockSize = 0;
    return m_output;
}

std::optional<ByteView> CAudioToG711A::encode(const ParserFrameInfo& frame)
{
    const auto samples = m_pcm.convertToSamples(frame);
    if (!samples)
        return std::nullopt;
    m_output.resize(samples->size());
    std::ranges::transform(*samples, m_output.begin(), MediaBase::linearToAlaw);
    return m_output;
}

} // namespace Zarvo::StreamConvertor
