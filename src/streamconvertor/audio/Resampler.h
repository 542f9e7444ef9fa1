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
    /// The values that each filtered one needs before it.
    static constexpr size_t kHistory = kTapCount - 1;
    using Taps = std::array<int16_t, kTapCount>;
    static constexpr int kFractionBits = 15;

    /// (m_phase << kFractionBits) / m_outputRate: where the current output lies between the last two samples.
    struct Fraction {
        int64_t whole = 0;
        int64_t remainder = 0;
    };

    struct Channel {
        int16_t previous = 0;
        int16_t beforePrevious = 0;
        /// What the filter reads: the last values that it has seen, then those of the current input.
        Pcm line = Pcm(kHistory);
    };

    void designFilter();
    static int16_t interpolate(const Channel& channel, int16_t current, int64_t fraction);
    /// Filters the `count` values behind the history at the start of `line` into every `stride`th of `filtered`.
    static void filterBlock(const Taps& taps, const int16_t* line, size_t count, size_t stride, int16_t* filtered);

    int m_inputRate = 0;
    int m_outputRate = 0;
    int m_phase = 0;
    Fraction m_fraction;
    Taps m_taps{};
    std::vector<Channel> m_channels;
};

} // namespace Zarvo::StreamConvertor
