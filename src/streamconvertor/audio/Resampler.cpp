#include "streamconvertor/audio/Resampler.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace Zarvo::StreamConvertor {

namespace {

// Rates come from the stream, and their ratio decides how much one input sample grows.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr int kMaxChannels = 8;
constexpr double kTransitionBandHz = 200;

bool isAudioRate(int rate)
{
    return rate >= kMinRate && rate <= kMaxRate;
}

} // namespace

bool CResampler::init(int inputRate, int outputRate, int channels)
{
    if (!isAudioRate(inputRate) || !isAudioRate(outputRate) || channels < 1 || channels > kMaxChannels)
        return false;
    if (inputRate == m_inputRate && outputRate == m_outputRate && channels == std::ssize(m_channels))
        return true;

    m_inputRate = inputRate;
    m_outputRate = outputRate;
    m_phase = 0;
    m_fraction = {};
    m_channels.assign(static_cast<size_t>(channels), {});
    if (inputRate < outputRate)
        designFilter();
    return true;
}

namespace {

/// Filters `count` values of `line` into every `stride`th of `filtered`, each from the 64 that end at it.
[[gnu::always_inline]] inline void filterLine(const std::array<int16_t, 64>& taps, const int16_t* line, size_t count,
                                              size_t stride, int16_t* filtered)
{
    const auto product = [](int tap, int sample) { return (tap * sample) >> 6; };
    for (size_t i = 0; i < count; ++i, line++, filtered += stride)
        *filtered = saturate(std::inner_product(taps.begin(), taps.end(), line, 0, std::plus<>(), product) >> 9);
}

#if defined(__x86_64__)
/// Reading a whole block from its line, the filter takes a third less time where the processor has AVX2. Chosen when
/// the program runs, not while it is loaded: code run that early finds no sanitizer ready.
[[gnu::target("avx2")]] void filterLineAvx2(const std::array<int16_t, 64>& taps, const int16_t* line, size_t count,
                                            size_t stride, int16_t* filtered)
{
    filterLine(taps, line, count, stride, filtered);
}

bool hasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

} // namespace

void CResampler::filterBlock(const Taps& taps, const int16_t* line, size_t count, size_t stride, int16_t* filtered)
{
#if defined(__x86_64__)
    if (hasAvx2())
        return filterLineAvx2(taps, line, count, stride, filtered);
#endif
    filterLine(taps, line, count, stride, filtered);
}

void CResampler::process(PcmView input, Pcm& output)
{
    const size_t channelCount = m_channels.size();
    if (channelCount == 0)
        return;
    if (m_inputRate == m_outputRate) {
        const PcmView whole = input.first(input.size() - input.size() % channelCount);
        output.insert(output.end(), whole.begin(), whole.end());
        return;
    }

    const bool filtering = m_inputRate < m_outputRate;
    const size_t firstOutput = output.size();
    // The fraction moves with the phase by a whole number and a remainder, which spares a division for each output.
    const int64_t scaledStep = int64_t{m_inputRate} << kFractionBits;
    const Fraction step = {scaledStep / m_outputRate, scaledStep % m_outputRate};
    int phase = m_phase;
    Fraction fraction = m_fraction;
    for (; input.size() >= channelCount; input = input.subspan(channelCount)) {
        for (; phase < m_outputRate; phase += m_inputRate) {
            for (size_t i = 0; i < channelCount; ++i) {
                const int16_t value = interpolate(m_channels[i], input[i], fraction.whole);
                if (filtering)
                    m_channels[i].line.push_back(value);
                else
                    output.push_back(value);
            }
            fraction.whole += step.whole;
            fraction.remainder += step.remainder;
            if (fraction.remainder >= m_outputRate) {
                fraction.remainder -= m_outputRate;
                ++fraction.whole;
            }
        }
        phase -= m_outputRate;
        fraction.whole -= int64_t{1} << kFractionBits;
        for (size_t i = 0; i < channelCount; ++i) {
            m_channels[i].beforePrevious = m_channels[i].previous;
            m_channels[i].previous = input[i];
        }
    }
    m_phase = phase;
    m_fraction = fraction;
    if (!filtering)
        return;
    // The input is filtered once it is all interpolated, so that no value is read back just after it was stored.
    const size_t count = m_channels.front().line.size() - kHistory;
    if (count == 0)
        return;
    output.resize(firstOutput + count * channelCount);
    for (size_t i = 0; i < channelCount; ++i) {
        Pcm& line = m_channels[i].line;
        filterBlock(m_taps, line.data(), count, channelCount, output.data() + firstOutput + i);
        line.erase(line.begin(), line.end() - kHistory);
    }
}

/// A Hann-windowed sinc that cuts off just below the input's Nyquist frequency.
void CResampler::designFilter()
{
    using std::numbers::pi;
    constexpr double kLastTap = kTapCount - 1;
    const double cutOff = (m_inputRate / 2.0 - kTransitionBandHz) / m_outputRate;
    for (size_t i = 0; i < kTapCount / 2; ++i) {
        const auto index = static_cast<double>(i);
        const double distance = index - kLastTap / 2;
        const double window = 0.5 * (1 - std::cos(2 * pi * index / kLastTap));
        const double tap = window * std::sin(2 * pi * cutOff * distance) / (pi * distance) * 32768;
        m_taps[i] = m_taps[kTapCount - 1 - i] = saturate(static_cast<int64_t>(tap >= 0 ? tap - 0.5 : tap + 0.5));
    }
}

/// The parabola through the last three samples, at `fraction` (Q15) of the way between the last two.
int16_t CResampler::interpolate(const Channel& channel, int16_t current, int64_t fraction)
{
    const int64_t squared = (fraction * fraction) >> 15;
    const int64_t outer = ((squared - fraction) * channel.beforePrevious + (fraction + squared) * current) >> 1;
    return saturate(channel.previous + ((outer - channel.previous * squared) >> 15));
}

} // namespace Zarvo::StreamConvertor
