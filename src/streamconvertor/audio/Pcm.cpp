#include "streamconvertor/audio/Pcm.h"

#include <bit>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace Zarvo::StreamConvertor {

namespace {

// The speakers by the bits of the wave format's mask, which libavutil's masks share: those to the listener's left and
// right, and the low-frequency ones.
constexpr uint64_t kLeftSpeakers = AV_CH_FRONT_LEFT | AV_CH_BACK_LEFT | AV_CH_FRONT_LEFT_OF_CENTER | AV_CH_SIDE_LEFT |
                                   AV_CH_TOP_FRONT_LEFT | AV_CH_TOP_BACK_LEFT | AV_CH_STEREO_LEFT | AV_CH_WIDE_LEFT |
                                   AV_CH_SURROUND_DIRECT_LEFT | AV_CH_TOP_SIDE_LEFT | AV_CH_BOTTOM_FRONT_LEFT;
constexpr uint64_t kRightSpeakers = AV_CH_FRONT_RIGHT | AV_CH_BACK_RIGHT | AV_CH_FRONT_RIGHT_OF_CENTER |
                                    AV_CH_SIDE_RIGHT | AV_CH_TOP_FRONT_RIGHT | AV_CH_TOP_BACK_RIGHT |
                                    AV_CH_STEREO_RIGHT | AV_CH_WIDE_RIGHT | AV_CH_SURROUND_DIRECT_RIGHT |
                                    AV_CH_TOP_SIDE_RIGHT | AV_CH_BOTTOM_FRONT_RIGHT;
constexpr uint64_t kLowFrequencySpeakers = AV_CH_LOW_FREQUENCY | AV_CH_LOW_FREQUENCY_2;

/// `speakers` where it names one for each channel; else those that ffmpeg takes for so many, and where it takes none,
/// the front pair.
uint64_t speakersOf(int channels, uint64_t speakers)
{
    if (std::popcount(speakers) == channels)
        return speakers;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : AV_CH_LAYOUT_STEREO;
}

/// Into the front pair, as the usual downmix of 5.1 does: the front left and right as they are, every other speaker
/// at 3 dB less on its side, or on both where it stands in the middle, and the low-frequency ones left out; each side
/// divided by its weights, so that nothing clips. Channels come in the order of their speakers' bits, which
/// libavcodec's decoders keep; those past the speakers named are taken for the middle.
void mixIntoTwo(Pcm& samples, int fromChannels, uint64_t speakers)
{
    constexpr double kLess3dB = 0.70710678;
    const auto from = static_cast<size_t>(fromChannels);
    // Not one whole frame: nothing to weigh, whatever count a damaged header states.
    if (samples.size() < from) {
        samples.clear();
        return;
    }
    std::vector<std::pair<double, double>> weights(from, {kLess3dB, kLess3dB});
    uint64_t rest = speakersOf(fromChannels, speakers);
    for (size_t channel = 0; channel < from && rest != 0; ++channel) {
        const uint64_t speaker = rest & (~rest + 1);
        rest &= rest - 1;
        if (speaker == AV_CH_FRONT_LEFT)
            weights[channel] = {1, 0};
        else if (speaker == AV_CH_FRONT_RIGHT)
            weights[channel] = {0, 1};
        else if ((speaker & kLowFrequencySpeakers) != 0)
            weights[channel] = {0, 0};
        else if ((speaker & kLeftSpeakers) != 0)
            weights[channel] = {kLess3dB, 0};
        else if ((speaker & kRightSpeakers) != 0)
            weights[channel] = {0, kLess3dB};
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
        left = leftWeight > 0 ? left / leftWeight : 0;
        right = rightWeight > 0 ? right / rightWeight : 0;
        // A side without a speaker of its own plays the other.
        samples[2 * frame] = saturate(std::lround(leftWeight > 0 ? left : right));
        samples[2 * frame + 1] = saturate(std::lround(rightWeight > 0 ? right : left));
    }
    samples.resize(2 * frames);
}

} // namespace

bool mixChannels(Pcm& samples, int fromChannels, int toChannels, uint64_t speakers)
{
    const size_t count = samples.size();
    if (fromChannels > 2 && (toChannels == 1 || toChannels == 2)) {
        mixIntoTwo(samples, fromChannels, speakers);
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
