#pragma once

#include "mediabase/Adts.h"
#include "streamconvertor/audio/BlockEncoder.h"
#include "streamconvertor/audio/Resampler.h"

namespace Zarvo::StreamConvertor {

struct AacEncoderConfig {
    int sampleRate = 0;
    int channels = 0;
    int bitRate = 0; ///< Of all channels together, in bit/s.
    /// As the bits of the wave format's mask; 0, or a mask of another count, for the usual ones of the count.
    uint64_t speakers = 0;
};

enum class AacResult { Ok = 0, Failed = -1, BadLength = -3, ConfigRefused = -6, BadChannels = -8 };

/// Encodes PCM as AAC-LC in ADTS frames. The first frame begins with the first sample, but comes out only two blocks
/// of 1024 samples later: `drain` delivers the end. One thread at a time.
class CAacEncoder {
public:
    /// The rate at which sound of `sampleRate` is encoded: one of AAC's, and never one whose frame lasts long.
    static int encodedRate(int sampleRate);

    /// Sound is resampled to its encoded rate.
    AacResult open(const AacEncoderConfig& config);
    bool isOpen() const { return m_encoder.isOpen(); }

    /// Of the frames that come out.
    int sampleRate() const { return MediaBase::aacSampleRate(m_format.samplingFrequencyIndex); }

    /// Both append whole ADTS frames. `drain` also closes the encoder.
    AacResult encode(PcmView samples, int channels, Bytes& output);
    AacResult drain(Bytes& output);

    /// Per channel: how many samples of the last frame so far only fill it.
    uint32_t padding() const { return m_samplesOut > m_samplesIn ? uint32_t(m_samplesOut - m_samplesIn) : 0; }
    /// Per channel, in the frames given since it was opened.
    uint64_t samplesOut() const { return m_samplesOut; }

private:
    void appendFrame(ByteView packet, Bytes& output);

    CBlockEncoder m_encoder;
    CResampler m_resampler;
    Pcm m_resampled;
    MediaBase::AacConfig m_format;
    /// Where the encoder names them in an element that no channel configuration stands for; every frame carries it.
    std::optional<MediaBase::AacProgramConfig> m_speakers;
    int m_channels = 0;
    bool m_primed = false;
    uint64_t m_samplesIn = 0;  ///< Per channel, at the output's rate.
    uint64_t m_samplesOut = 0; ///< Per channel, in the frames given.
};

} // namespace Zarvo::StreamConvertor
