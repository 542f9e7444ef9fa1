#include "Conversion.h"
#include "streamconvertor/audio/AudioStages.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace Zarvo::Test {
namespace {

using StreamParser::EncodeType;

StreamParser::ParserFrameInfo frameOf(EncodeType codec, ByteView payload, int sampleRate = 8000, int channels = 1)
{
    StreamParser::ParserFrameInfo frame{.encodeType = codec, .sampleRate = sampleRate, .channels = channels};
    frame.setPayload(payload);
    return frame;
}

/// The amplitude of the signal at one frequency.
double amplitudeAt(PcmView samples, double hertz, int sampleRate)
{
    double real = 0;
    double imaginary = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        real += samples[i] * std::cos(2 * std::numbers::pi * hertz * i / sampleRate);
        imaginary += samples[i] * std::sin(2 * std::numbers::pi * hertz * i / sampleRate);
    }
    return 2 * std::hypot(real, imaginary) / samples.size();
}

constexpr double kToneAmplitude = 4096;

TEST(Resampler, KeepsATonesPitchLevelAndLengthInPiecesOfAnySize)
{
    for (const auto& [from, to] : {std::pair(8000, 16000), {8000, 11000}, {48000, 16000}, {44100, 44000}}) {
        const Pcm tone = samplesOf(toneFixture("s16le", from, 1), "-f s16le");
        CResampler resampler;
        ASSERT_TRUE(resampler.init(from, to));
        Pcm output;
        for (size_t at = 0; at < tone.size(); at += 77)
            resampler.process(PcmView(tone).subspan(at, std::min<size_t>(77, tone.size() - at)), output);

        EXPECT_EQ(output.size(), to);
        EXPECT_NEAR(amplitudeAt(output, 440, to), kToneAmplitude, 50) << from << " to " << to;
        if (to >= 2 * from) {
            EXPECT_LT(amplitudeAt(PcmView(output).last(to / 2), from - 440, to), 1) << "the mirror image of the tone";
        }
    }
}

TEST(AudioToPCM, DecodesMixesAndResamples)
{
    struct Case {
        EncodeType codec;
        std::string payload;
        int rate, channels, outputChannels;
        std::optional<Pcm> expected;
        uint32_t speakers = 0;
    };
    const Case cases[] = {
        {EncodeType::G711A, "00 d5", 8000, 1, 1, Pcm{-5504, 8}},
        {EncodeType::G711U, "00 ff", 8000, 1, 2, Pcm{-32124, -32124, 0, 0}},
        {EncodeType::Pcm8, "00 80 ff", 8000, 1, 1, Pcm{-32768, 0, 32512}},
        {EncodeType::Pcm16, "ff7f ff7f 0200 fdff 07", 8000, 2, 1, Pcm{32767, 0}},
        {EncodeType::Pcm16, "0100 0b00 0200 0c00 0300 0d00 0400 0e00", 16000, 2, 2, Pcm{0, 0, 2, 12}},
        {EncodeType::Pcm16, "0100", 0, 1, 1, std::nullopt},
        {EncodeType::Pcm16, "0100", 1, 1, 1, std::nullopt},
        // 5.1 is mixed down without clipping: its centre and surrounds at 3 dB less, its low frequencies left out.
        {EncodeType::Pcm16, "e803 e803 e803 e803 e803 e803 ff7f ff7f ff7f ff7f ff7f ff7f", 8000, 6, 2,
         Pcm{1000, 1000, 32767, 32767}},
        {EncodeType::Pcm16, "0000 0000 e803 0000 0000 0000 0000 0000 0000 e803 0000 0000", 8000, 6, 1, Pcm{293, 0}},
        {EncodeType::Pcm16, "e803 0000 0000 0000 e803 0000", 8000, 6, 2, Pcm{707, 0}},
        // Each speaker to its side, as the source names them, or else as ffmpeg takes so many channels: three as
        // a pair and low frequencies, four with a centre in front and one behind.
        {EncodeType::Pcm16, "0000 e803 e803", 8000, 3, 2, Pcm{0, 1000}},
        {EncodeType::Pcm16, "0000 0000 e803 0000", 8000, 4, 2, Pcm{414, 0}, 0x33},
        {EncodeType::Pcm16, "0000 0000 0000 e803", 8000, 4, 2, Pcm{293, 293}},
        {EncodeType::Pcm16, "0100 0200 0300", 8000, 3, 4, std::nullopt},
        // A count that no frame could hold, as a damaged header may state: not one whole frame to mix.
        {EncodeType::Pcm16, "0100 0200 0300", 8000, std::numeric_limits<int>::max(), 2, Pcm{}},
        {EncodeType::G7221, "0100", 8000, 1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        CAudioToPCM stage;
        stage.configure(8000, c.outputChannels);
        const Bytes payload = fromHex(c.payload);
        StreamParser::ParserFrameInfo frame = frameOf(c.codec, payload, c.rate, c.channels);
        frame.channelMask = c.speakers;
        const auto samples = stage.convertToSamples(frame);
        EXPECT_EQ(samples ? std::optional(Pcm(samples->begin(), samples->end())) : std::nullopt, c.expected)
            << c.payload;
    }

    CAudioToPCM stage;
    stage.configure(8000, 1);
    EXPECT_EQ(copyOf(stage.convert(frameOf(EncodeType::G711A, fromHex("00"))).value()), fromHex("80ea"));
}

// G.729, which no encoder here makes: each of its frames is 10 bytes of 10 ms, and a camera sends several at once, all
// of which are heard, whatever rate its header states.
TEST(AudioToPCM, DecodesEachFrameOfG729)
{
    CAudioToPCM stage;
    stage.configure(8000, 1);
    const Bytes frames(30, 0x55);
    const auto samples = stage.convertToSamples(frameOf(EncodeType::G729, frames, 16000));
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), 240U);
}

TEST(AudioToG711A, CompressesAsTheStandardDoes)
{
    CAudioToG711A stage;
    const auto alaw = stage.encode(frameOf(EncodeType::Pcm16, fromHex("0000 0800 f8ff ff7f 0080")));
    EXPECT_EQ(copyOf(alaw.value()), fromHex("d5 d5 55 aa 2a"));
}

TEST(AudioToMpeg2, EncodesWhatFfmpegPlaysAndPassesMpegAudioOn)
{
    CAudioToMpeg2 stage;
    EXPECT_FALSE(stage.configure(11025, 1));
    // More channels than the layer holds are mixed into two.
    EXPECT_TRUE(stage.configure(16000, 6));
    ASSERT_TRUE(stage.configure(16000, 1));

    const Bytes tone = readFile(toneFixture("mulaw"));
    EXPECT_TRUE(stage.encode(frameOf(EncodeType::G711U, ByteView(tone).first(576))).value().empty());
    const Bytes mp2 = copyOf(stage.encode(frameOf(EncodeType::G711U, ByteView(tone).subspan(576))).value());
    EXPECT_EQ(mp2.size(), 27 * 288);
    const TempDir dir;
    const Pcm decoded = samplesOf(dir.write("tone.mp2", mp2));
    EXPECT_NEAR(amplitudeAt(PcmView(decoded).last(16000), 440, 16000), kToneAmplitude, 200);

    EXPECT_EQ(copyOf(stage.encode(frameOf(EncodeType::MpegAudio, mp2)).value()), mp2);
}

TEST(AudioToAAC, KeepsTwoChannelsApartAndRefusesAnotherCount)
{
    const Bytes stereo = readFile(fixture("-f lavfi -i sine=440:r=20000:d=1 -af 'pan=stereo|c1=c0' -f s16le", "raw"));
    CAudioToAAC stage;
    EXPECT_EQ(stage.open({0, 2, 0}), AacResult::ConfigRefused);
    EXPECT_EQ(stage.open({8000, 0, 16000}), AacResult::BadChannels);
    ASSERT_EQ(stage.open({20000, 2, 64000}), AacResult::Ok);
    const auto encode = [&](const StreamParser::ParserFrameInfo& frame) {
        const auto samples = stage.decode(frame);
        return samples ? stage.encode(*samples) : std::nullopt;
    };
    EXPECT_FALSE(encode(frameOf(EncodeType::Pcm16, stereo, 20000, 1)));

    Bytes adts = copyOf(encode(frameOf(EncodeType::Pcm16, stereo, 20000, 2)).value());
    append(adts, stage.close());
    const TempDir dir;
    const Pcm decoded = samplesOf(dir.write("tone.aac", adts));
    // A second at 48 kHz, in frames of 1024 samples.
    ASSERT_EQ(decoded.size(), 2 * 47 * 1024);
    std::array<Pcm, 2> channels;
    for (size_t i = 0; i < 2 * 48000; ++i)
        channels[i % 2].push_back(decoded[i]);
    EXPECT_LT(amplitudeAt(channels[0], 440, 48000), 50);
    EXPECT_NEAR(amplitudeAt(channels[1], 440, 48000), kToneAmplitude, 200);
}

} // namespace
} // namespace Zarvo::Test
