#pragma once

#include "streamconvertor/audio/Pcm.h"

#include <array>

namespace Zarvo::StreamConvertor {

/// Changes the sample rate of 16-bit PCM by quadratic interpolation in Q15, with a low-pass filter behind it when the
/// rate goes up. A signal may arrive in pieces of any size. One thread at a time.
class CResampler {
public:
    /// Refuses rates and channel counts that no audio has. The same values again keep the signal's history.
    bool init(int inputRate, int outputRate, int channels = 1);

    /// Appends the resampled `input` (channels interleaved) to `output`. Does nothing before a successful `init`.
    void process(PcmView input, Pcm& output);

private:
    static constexpr size_t kTapCount = 64;

    struct Channel {
        int16_t previous = 0;
        int16_t beforePrevious = 0;
        /// The filter's ring, stored twice in a row so that the latest values always lie side by side.
        std::array<int16_t, 2 * kTapCount> ring{};
        size_t ringPosition = 0;
    };

    void designFilter();
    int16_t interpolate(const Channel& channel, int16_t current) const;
    int16_t filter(Channel& channel, int16_t value) const;

    int m_inputRate = 0;
    int m_outputRate = 0;
    int m_phase = 0;
    std::array<int16_t, kTapCount> m_taps{};
    std::vector<Channel> m_channels;
};

} // namespace Zarvo::StreamConvertor
