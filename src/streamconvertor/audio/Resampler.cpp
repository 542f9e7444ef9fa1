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
    m_channels.assign(static_cast<size_t>(channels), {});
    if (inputRate < outputRate)
        designFilter();
    return true;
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

    for (; input.size() >= channelCount; input = input.subspan(channelCount)) {
        for (; m_phase < m_outputRate; m_phase += m_inputRate) {
            for (size_t i = 0; i < channelCount; ++i) {
                const int16_t value = interpolate(m_channels[i], input[i]);
                output.push_back(m_inputRate < m_outputRate ? filter(m_channels[i], value) : value);
            }
        }
        m_phase -= m_outputRate;
        for (size_t i = 0; i < channelCount; ++i) {
            m_channels[i].beforePrevious = m_channels[i].previous;
            m_channels[i].previous = input[i];
        }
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

/// The parabola through the last three samples, at the current phase between the last two.
int16_t CResampler::interpolate(const Channel& channel, int16_t current) const
{
    const int64_t fraction = (int64_t{m_phase} << 15) / m_outputRate;
    const int64_t squared = (fraction * fraction) >> 15;
    const int64_t outer = ((squared - fraction) * channel.beforePrevious + (fraction + squared) * current) >> 1;
    return saturate(channel.previous + ((outer - channel.previous * squared) >> 15));
}

int16_t CResampler::filter(Channel& channel, int16_t value) const
{
    const auto product = [](int tap, int sample) { return (tap * sample) >> 6; };
    const size_t next = (channel.ringPosition + 1) % kTapCount;
    const int16_t* const window = channel.ring.data() + next;
    // The newest sample joins the sum from its register: stored in the ring and read back at once with the others, it
    // held up the loads of the whole sum. What its slot held before is taken out again.
    const int sum = std::inner_product(m_taps.begin(), m_taps.end(), window, 0, std::plus<>(), product) -
                    product(m_taps.back(), window[kTapCount - 1]) + product(m_taps.back(), value);
    channel.ring[channel.ringPosition] = channel.ring[channel.ringPosition + kTapCount] = value;
    channel.ringPosition = next;
    return saturate(sum >> 9);
}

} // namespace Zarvo::StreamConvertor
