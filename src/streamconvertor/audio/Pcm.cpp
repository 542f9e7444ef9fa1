#include "streamconvertor/audio/Pcm.h"

#include <cmath>

namespace Zarvo::StreamConvertor {

namespace {

/// Into the front pair, as the usual downmix of 5.1 does: the centre and each surround at 3 dB less, the surrounds of
/// even place to the left and those of odd place to the right, and the low-frequency channel, fourth of six or more,
/// left out; each side divided by its weights, so that nothing clips. Channels come in the order of the wave format's
/// mask, which libavcodec's decoders keep.
void mixIntoTwo(Pcm& samples, int fromChannels)
{
    constexpr double kLess3dB = 0.70710678;
    constexpr size_t kCentre = 2;
    constexpr size_t kLowFrequency = 3;
    constexpr size_t kFirstWithLowFrequency = 6;
    const auto from = static_cast<size_t>(fromChannels);
    std::vector<std::pair<double, double>> weights(from);
    weights[0] = {1, 0};
    weights[1] = {0, 1};
    for (size_t channel = kCentre; channel < from; ++channel) {
        if (channel == kCentre)
            weights[channel] = {kLess3dB, kLess3dB};
        else if (channel != kLowFrequency || from < kFirstWithLowFrequency)
            weights[channel] = channel % 2 == 0 ? std::pair(kLess3dB, 0.0) : std::pair(0.0, kLess3dB);
    }
    double leftWeight = 0;
    double rightWeight = 0;
    for (const auto& [left, right] : weights) {
        leftWeight += left;
        rightWeight += right;
    }
    const size_t frames = samples.size() / from;
    for (size_t frame = 0; frame < frames; ++frame) {
        const int16_t* in = samples.data() + frame * from;
        double left = 0;
        double right = 0;
        for (size_t channel = 0; channel < from; ++channel) {
            left += weights[channel].first * in[channel];
            right += weights[channel].second * in[channel];
        }
        samples[2 * frame] = saturate(std::lround(left / leftWeight));
        samples[2 * frame + 1] = saturate(std::lround(right / rightWeight));
    }
    samples.resize(2 * frames);
}

} // namespace

bool mixChannels(Pcm& samples, int fromChannels, int toChannels)
{
    const size_t count = samples.size();
    if (fromChannels > 2 && (toChannels == 1 || toChannels == 2)) {
        mixIntoTwo(samples, fromChannels);
        // The pair is a mix already, whose sum could clip: one channel takes its mean.
        if (toChannels == 1) {
            for (size_t i = 0; i < samples.size() / 2; ++i)
                samples[i] = saturate((samples[2 * i] + samples[2 * i + 1]) / 2);
            samples.resize(samples.size() / 2);
        }
        return true;
    }
    if (fromChannels == 1 && toChannels == 2) {
        samples.resize(2 * count);
        for (size_t i = count; i-- > 0;)
            samples[2 * i] = samples[2 * i + 1] = samples[i];
        return true;
    }
    // The mean of the pair: their sum clips where both are loud.
    if (fromChannels == 2 && toChannels == 1) {
        for (size_t i = 0; i < count / 2; ++i)
            samples[i] = static_cast<int16_t>((samples[2 * i] + samples[2 * i + 1]) / 2);
        samples.resize(count / 2);
        return true;
    }
    return fromChannels == toChannels;
}

} // namespace Zarvo::StreamConvertor
