/*
 * Decodes a source's audio frames to 16-bit PCM and turns that into plain PCM, AAC, MPEG Layer II
 * or A-law. CAudioToPCM decodes, mixes and resamples; the Layer II and A-law stages hold one and
 * encode what it gives out. CAudioToAAC decodes by itself, because its encoder resamples on its
 * own. The AAC and Layer II stages work in blocks and keep samples back between calls, so their
 * sound has to end with close, which hands out what is left.
 */
#include "streamconvertor/audio/AudioStages.h"

#include "mediabase/ByteWriter.h"
#include "mediabase/G711.h"
#include "mediabase/Pes.h"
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
    // A frame that decodes to no samples leaves the rate open for a later one. Once set, the rate
    // stays, and input of another rate is resampled to it.
    if (m_outputRate == 0 && !m_decoded.empty()) {
        m_outputRate = inputRate;
        m_channels = m_channels == 0 ? inputChannels : m_channels;
    }
    const uint64_t speakers =
        CCodecDecoder::decodes(frame.encodeType) ? m_codecDecoder.speakers() : uint64_t{frame.channelMask};
    // Mixing to another count changes what each channel holds, so the input's speakers no longer
    // name them.
    m_speakers = inputChannels == m_channels ? speakers : 0;
    // Mixing comes first, so the resampler is set up for the output's channels. Both steps are
    // done for each frame, since rate and channels may change from one to the next.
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

int64_t Samples::ticks() const
{
    if (sampleRate <= 0 || channels <= 0)
        return 0;
    // Multiplies before it divides by the rate, so that less is lost: 2048 samples of two channels
    // at 44100 Hz are 1024 * 90000 / 44100, cut to 2089 ticks.
    return static_cast<int64_t>(pcm.size() / static_cast<size_t>(channels) * MediaBase::kMpegTicksPerSecond /
                                static_cast<size_t>(sampleRate));
}

AacResult CAudioToAAC::open(const AacEncoderConfig& config)
{
    m_config = config;
    return m_encoder.open(config);
}

std::optional<Samples> CAudioToAAC::decode(const ParserFrameInfo& frame)
{
    Samples samples{.sampleRate = frame.sampleRate, .channels = frame.channels};
    const bool decoded = CCodecDecoder::decodes(frame.encodeType)
                             ? m_codecDecoder.decode(frame, m_decoded, samples.sampleRate, samples.channels)
                             : decodeAudio(frame, m_decoded);
    if (!decoded)
        return std::nullopt;
    samples.pcm = m_decoded;
    samples.speakers =
        CCodecDecoder::decodes(frame.encodeType) ? m_codecDecoder.speakers() : uint64_t{frame.channelMask};
    return samples;
}

std::optional<ByteView> CAudioToAAC::encode(const Samples& samples)
{
    m_output.clear();
    // The encoder refuses an empty input with BadLength, so that answers nothing rather than an
    // empty view.
    if (m_encoder.encode(samples.pcm, samples.channels, m_output) != AacResult::Ok)
        return std::nullopt;
    return m_output;
}

ByteView CAudioToAAC::close()
{
    m_output.clear();
    // Draining closes the encoder but keeps its counts: samplesOut and padding still tell of the
    // finished sound until the encoder is opened again.
    m_encoder.drain(m_output);
    return m_output;
}

ByteView CAudioToAAC::restart()
{
    // The answer views m_output, which opening the encoder leaves alone. The encoder's counts
    // start again at 0, so the padding of the sound before cannot be read after a restart.
    const ByteView held = close();
    m_encoder.open(m_config);
    return held;
}

bool CAudioToMpeg2::configure(int outputRate, int channels)
{
    *this = {};
    // Layer II carries one channel or two: more are mixed into two.
    channels = std::min(channels, 2);
    // A refusal returns before m_blockSize is set, and its 0 is what marks the stage as not
    // configured.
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
    // This passes even when the stage is not configured, and it leaves pending samples where they
    // are.
    if (isMpegAudio(frame.encodeType))
        return frame.payloadBytes();
    const auto samples = decode(frame);
    return samples ? encode(*samples) : std::nullopt;
}

std::optional<PcmView> CAudioToMpeg2::decode(const ParserFrameInfo& frame)
{
    return isConfigured() ? m_pcm.convertToSamples(frame) : std::nullopt;
}

std::optional<ByteView> CAudioToMpeg2::encode(PcmView samples)
{
    if (!isConfigured())
        return std::nullopt;
    // startOnTime sets m_skipped and has to follow configure, which clears it. What is left out
    // here is added to m_owed, so that close still reckons with the full length.
    const size_t skipped = std::min(m_skipped, samples.size());
    m_skipped -= skipped;
    m_owed += static_cast<ptrdiff_t>(skipped);
    samples = samples.subspan(skipped);
    m_pending.insert(m_pending.end(), samples.begin(), samples.end());

    // Holds back at least one sample, so that close has a last frame to encode ahead of the drain.
    // With a block of 2304, 2304 pending samples give 0 and 2305 give 2304. The test for empty
    // keeps the unsigned size from wrapping below zero.
    const size_t ready = m_pending.empty() ? 0 : (m_pending.size() - 1) / m_blockSize * m_blockSize;
    m_output.clear();
    const bool encoded = m_encoder.encode(PcmView(m_pending).first(ready), m_output);
    // The samples go even when encoding failed, so they are not tried twice.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(ready));
    return encoded ? std::optional<ByteView>(m_output) : std::nullopt;
}

ByteView CAudioToMpeg2::close()
{
    m_output.clear();
    // A frame holds 72 ms at 16 kHz, and nothing in these streams says where its sound ends: the sound ends at the
    // frame's border nearest to its last sample, so that it lasts as long as the source's within half a frame. Where
    // it ends more than once, before each gap in it, what was left out or filled in before counts too, so that all
    // of it still does.
    const auto owed = m_owed + static_cast<ptrdiff_t>(m_pending.size());
    // With a block of 1152, an end with 500 pending samples gives no frame and leaves 500 owed. If
    // the next end has 100, the sum of 600 is past the half of 576: a frame goes out, and m_owed
    // becomes 600 - 1152 = -552, which later sound has to make up first.
    if (!isConfigured() || owed * 2 < static_cast<ptrdiff_t>(m_blockSize)) {
        m_owed = isConfigured() ? owed : 0;
        m_pending.clear();
        return m_output;
    }
    m_owed = owed - static_cast<ptrdiff_t>(m_blockSize);
    const bool encoded = m_encoder.encode(m_pending, m_output) && m_encoder.drain(m_output);
    m_pending.clear();
    // The encoder takes no sound after its last frame; later sound gets a new one.
    if (!encoded || m_encoder.init(m_outputRate, kMpeg2BitRate, m_channels) != Mp2InitResult::Ok)
        m_blockSize = 0;
    // Frames encoded before a failure are still given out.
    return m_output;
}

std::optional<ByteView> CAudioToG711A::encode(const ParserFrameInfo& frame)
{
    const auto samples = m_pcm.convertToSamples(frame);
    if (!samples)
        return std::nullopt;
    // A-law takes one byte for each sample, so a second of sound becomes 8000 bytes.
    m_output.resize(samples->size());
    std::ranges::transform(*samples, m_output.begin(), MediaBase::linearToAlaw);
    return m_output;
}

} // namespace Zarvo::StreamConvertor
