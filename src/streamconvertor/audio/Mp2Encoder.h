#pragma once

#include "streamconvertor/audio/BlockEncoder.h"

namespace Zarvo::StreamConvertor {

enum class Mp2InitResult { Ok = 0, BadChannels = -1, BadSampleRate = -2, BadBitRate = -3 };

/// Encodes PCM as MPEG-1/2 Audio Layer II. One thread at a time.
class CMp2Encoder {
public:
    static constexpr size_t kSamplesPerFrame = 1152;
    /// The analysis and synthesis filter banks delay the sound by so many samples.
    static constexpr size_t kDelaySamples = 481;

    Mp2InitResult init(int sampleRate, int bitRate, int channels);

    /// Appends every frame that the samples complete; the rest waits for the next call.
    bool encode(PcmView samples, Bytes& output);

    /// Appends what waits as a last frame, filled out with silence, and closes the encoder.
    bool drain(Bytes& output);

private:
    CBlockEncoder m_encoder;
};

} // namespace Zarvo::StreamConvertor
