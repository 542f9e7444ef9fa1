#include "Conversion.h"
#include "mediabase/ByteWriter.h"
#include "streamparser/StreamParser.h"
#include "support/PesPackets.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

namespace Zarvo::Test {

namespace {

/// Two seconds of video, with a tone from the second one on.
ClipOptions clipAt(int frameRate)
{
    return {.video = {.frameRate = frameRate, .frames = 2 * frameRate}, .alaw = toneFromSecondOne()};
}

/// `destination` may bring further options.
std::string converted(const TempDir& dir, const std::string& destination, const ClipOptions& clip)
{
    const std::string input = dir.write("in", joined(zvavFrames(clip)));
    outputOf(buildPath("bin/zv-convert") + " --to " + destination + " " + input + " " + dir.file("out"));
    return dir.file("out");
}

enum class Sound { Decodable, G711InPes };

struct Destination {
    std::string name;
    Sound sound = Sound::Decodable;
    double lateness = 0.015; ///< How far the sound may be from its picture.
    bool statesDuration = false;
};

void PrintTo(const Destination& destination, std::ostream* out)
{
    *out << destination.name;
}

using EveryDestination = testing::TestWithParam<std::tuple<Destination, int>>;

TEST_P(EveryDestination, GivesFfmpegThePicturesWithTheSoundInStep)
{
    const auto& [destination, rate] = GetParam();
    const TempDir dir;
    const ClipOptions clip = clipAt(rate);
    const std::string path = converted(dir, destination.name, clip);

    // ffmpeg takes the G.711 of a program stream for broken MPEG audio, and says so while it probes.
    const ProcessResult decoded = run(kFfmpeg + "-i " + path + " -an -fps_mode passthrough -f framemd5 -");
    EXPECT_EQ(parseFrameMd5s(decoded.out), pictureMd5s(videoFixture(clip.video)));
    EXPECT_THAT(decoded.err, testing::Not(testing::HasSubstr(destination.sound == Sound::G711InPes ? "h264" : "\n")));
    const auto times = probedNumbers(path, "-select_streams v -show_entries packet=dts_time");
    ASSERT_EQ(times.size(), 2 * rate);
    EXPECT_NEAR(times[rate + 10] - times[10], 1, 0.0001);
    if (destination.statesDuration) {
        // ASF states the time of its last picture.
        EXPECT_NEAR(probedNumbers(path, "-show_entries format=duration").at(0), 2, 1.0 / rate + 0.001);
    }

    if (destination.sound == Sound::G711InPes) {
        EXPECT_EQ(payloadsOf(pesPacketsOf(readFile(path), 0xC0)), clip.alaw);
        return;
    }
    const std::string mono = dir.file("sound.wav");
    outputOf(kFfmpeg + "-i " + path + " -vn -ar 8000 " + mono);
    const auto [toneStart, toneEnd] = loudSpanOf(samplesOf(mono));
    const double soundStart = probedNumbers(path, "-select_streams a -show_entries packet=pts_time").at(0);
    EXPECT_NEAR(soundStart + toneStart, times[rate], destination.lateness);
    EXPECT_GT(toneEnd - toneStart, 0.85);
}

// "zvps" stamps MPEG audio with the time at which the encoder hands it out, up to two of its frames late.
INSTANTIATE_TEST_SUITE_P(
    , EveryDestination,
    testing::Combine(testing::Values(Destination{"ts"}, Destination{"ps"}, Destination{"gdps", Sound::G711InPes},
                                     Destination{"gaysps", Sound::G711InPes},
                                     Destination{.name = "zvps", .lateness = 0.15},
                                     Destination{.name = "zvps --stream", .lateness = 0.15},
                                     Destination{.name = "flv", .statesDuration = true}, Destination{"flv --stream"},
                                     Destination{.name = "asf", .statesDuration = true}, Destination{"asf --stream"},
                                     Destination{.name = "avi", .statesDuration = true}),
                     testing::Values(25, 30)));

/// The start and the length of each frame of sound, in seconds, as ffprobe reads the file's packets and as GStreamer
/// decodes them.
std::vector<std::pair<double, double>> soundFramesByFfprobe(const std::string& path)
{
    return probedPairs(path, "-select_streams a -show_entries packet=pts_time,duration_time");
}

std::vector<std::pair<double, double>> soundFramesByGStreamer(const std::string& path)
{
    constexpr int kBytesPerSecond = 2 * 8000;
    const std::string printed = run("timeout 60 gst-launch-1.0 -v filesrc location=" + path +
                                    " ! decodebin ! audioconvert ! audioresample"
                                    " ! audio/x-raw,format=S16LE,channels=1,rate=8000 ! identity silent=false"
                                    " ! fakesink")
                                    .out;
    const auto seconds = [](const std::string& text) {
        int hours = 0;
        int minutes = 0;
        double rest = 0;
        return std::sscanf(text.c_str(), "%d:%d:%lf", &hours, &minutes, &rest) == 3 ? hours * 3600 + minutes * 60 + rest
                                                                                    : -1;
    };
    std::vector<std::pair<double, double>> frames;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        const size_t pts = line.find("pts: ");
        const size_t bytes = line.find("chain   ******* (identity");
        if (bytes == std::string::npos || pts == std::string::npos)
            continue;
        int size = 0;
        if (std::sscanf(line.c_str() + line.find("(", line.find(":", bytes)), "(%d bytes", &size) == 1)
            frames.emplace_back(seconds(line.substr(pts + 5)), double(size) / kBytesPerSecond);
    }
    return frames;
}

/// How much later each frame starts than the one before it ends.
std::vector<double> stepsBetween(const std::vector<std::pair<double, double>>& frames)
{
    std::vector<double> steps;
    for (size_t at = 1; at < frames.size(); ++at)
        steps.push_back(frames[at].first - frames[at - 1].first - frames[at - 1].second);
    return steps;
}

using EveryDestinationOfSound = testing::TestWithParam<std::string>;

// A camera's frames of sound may last longer than its pictures, here 128 ms beside 100 ms: their place among the
// pictures does not tell their times, their samples do.
TEST_P(EveryDestinationOfSound, PlaysLongFramesOfSoundOneAfterTheOther)
{
    const TempDir dir;
    const ClipOptions clip = {
        .video = {.frameRate = 10, .frames = 20}, .alaw = readFile(toneFixture("alaw")), .soundFrameSize = 1024};
    const std::string path = converted(dir, GetParam(), clip);

    const auto probedFrames = soundFramesByFfprobe(path);
    ASSERT_FALSE(probedFrames.empty());
    const auto pictureTimes = probedNumbers(path, "-select_streams v -show_entries frame=best_effort_timestamp_time");
    ASSERT_FALSE(pictureTimes.empty());
    EXPECT_NEAR(probedFrames.front().first, std::ranges::min(pictureTimes), 0.04);
    const auto nearlyNone = testing::Each(testing::DoubleNear(0, 0.002));
    EXPECT_THAT(stepsBetween(probedFrames), nearlyNone) << "by ffprobe";
    const auto decodedFrames = soundFramesByGStreamer(path);
    ASSERT_FALSE(decodedFrames.empty());
    EXPECT_THAT(stepsBetween(decodedFrames), nearlyNone) << "by GStreamer";
    double length = 0;
    for (const auto& frame : decodedFrames)
        length += frame.second;
    EXPECT_NEAR(length, 2, 0.04);
}

namespace {

double rootMeanSquareOf(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (const int16_t sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

} // namespace

// Loud stereo, the same tone at 3 dB below full scale on both sides: a destination that takes fewer channels mixes
// them without clipping, at the source's level.
TEST_P(EveryDestinationOfSound, KeepsLoudStereoAsLoudWithoutClipping)
{
    const std::string source =
        fixture("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                "'aevalsrc=0.7*sin(2*PI*440*t)|0.7*sin(2*PI*440*t):s=48000:d=2' -pix_fmt yuv420p "
                "-c:v libx264 -c:a aac -b:a 192k",
                "ts");
    const TempDir dir;
    outputOf(buildPath("bin/zv-convert") + " --to " + GetParam() + " " + source + " " + dir.file("out"));

    const auto samples = samplesOf(dir.file("out"));
    ASSERT_FALSE(samples.empty());
    const auto loudest = std::ranges::max(samples, {}, [](int16_t sample) { return std::abs(int{sample}); });
    EXPECT_LT(std::abs(int{loudest}), 0.8 * 32768) << "clipped";
    EXPECT_NEAR(20 * std::log10(rootMeanSquareOf(samples) / rootMeanSquareOf(samplesOf(source))), 0, 1) << "dB";
}

INSTANTIATE_TEST_SUITE_P(, EveryDestinationOfSound,
                         testing::Values("ps", "zvps", "flv", "flv --stream", "asf", "avi", "mp4"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::ranges::replace(name, ' ', '_');
                             std::erase(name, '-');
                             return name;
                         });

namespace {

/// Two seconds of four channels of 16 kHz PCM in a WAV file whose format names no speakers, a tone in `toned` alone.
std::string wavOfFourUnnamed(const TempDir& dir, int toned)
{
    constexpr uint32_t kRate = 16000;
    constexpr uint16_t kChannels = 4;
    Bytes samples;
    MediaBase::ByteWriter sound(samples);
    for (uint32_t at = 0; at < 2 * kRate; ++at) {
        const auto tone = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * at / kRate));
        for (int channel = 0; channel < kChannels; ++channel)
            sound.le16(static_cast<uint16_t>(channel == toned ? tone : 0));
    }
    Bytes file;
    MediaBase::ByteWriter out(file);
    constexpr uint32_t kFormatSize = 16;
    out.text("RIFF");
    out.le32(static_cast<uint32_t>(4 + 8 + kFormatSize + 8 + samples.size()));
    out.text("WAVEfmt ");
    out.le32(kFormatSize);
    out.le16(1); // PCM
    out.le16(kChannels);
    out.le32(kRate);
    out.le32(kRate * kChannels * 2);
    out.le16(kChannels * 2);
    out.le16(16);
    out.text("data");
    out.le32(static_cast<uint32_t>(samples.size()));
    out.bytes(samples);
    return dir.write("unnamed.wav", file);
}

enum class Side { Left, Both };

struct SpeakerCase {
    std::string name;
    std::string ffmpegArguments; ///< Of the source; none for `wavOfFourUnnamed`.
    std::string extension;
    std::vector<std::string> targets; ///< Those that mix the source's sound into two channels.
    Side heard = Side::Left;
};

void PrintTo(const SpeakerCase& speakers, std::ostream* out)
{
    *out << speakers.name;
}

} // namespace

/// Of stereo samples: the tone on the left side alone, or on both alike.
void expectHeardOn(Side heard, const std::vector<int16_t>& samples, const std::string& target)
{
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    for (size_t at = 0; at + 1 < samples.size(); at += 2) {
        left.push_back(samples[at]);
        right.push_back(samples[at + 1]);
    }
    const double leftLevel = rootMeanSquareOf(left);
    const double rightLevel = rootMeanSquareOf(right);
    ASSERT_GT(std::max(leftLevel, rightLevel), 500) << target;
    if (heard == Side::Left) {
        EXPECT_LT(rightLevel, 0.05 * leftLevel) << target << ": the right side plays the left speaker";
    } else {
        EXPECT_NEAR(20 * std::log10(leftLevel / rightLevel), 0, 0.5) << target << ": dB of left over right";
    }
}

using FourSpeakers = testing::TestWithParam<SpeakerCase>;

// Four channels mixed into two: each speaker's sound goes to its side, by the layout that the source states, or for a
// bare count of four, by the one that ffmpeg takes for it, which has a front and a back centre.
TEST_P(FourSpeakers, GoToTheirSideWhenMixedIntoTwo)
{
    const SpeakerCase& test = GetParam();
    const TempDir dir;
    const std::string source =
        test.ffmpegArguments.empty() ? wavOfFourUnnamed(dir, 3) : fixture(test.ffmpegArguments, test.extension);
    for (const std::string& target : test.targets) {
        const std::string output = dir.file("out." + target);
        outputOf(buildPath("bin/zv-convert") + " --to " + target + " " + source + " " + output);
        ASSERT_EQ(probe(output, "a:0", "channels"), "2") << target;
        expectHeardOn(test.heard, samplesOf(output), target);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , FourSpeakers,
    testing::Values(
        SpeakerCase{"QuadPcmInAviFromTheBackLeft",
                    "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                    "'aevalsrc=0|0|0.25*sin(2*PI*440*t)|0:c=quad:s=48000:d=2' -pix_fmt yuv420p -c:v libx264 -bf 0 "
                    "-c:a pcm_s16le",
                    "avi",
                    {"ts", "ps", "zvps"}},
        SpeakerCase{"QuadAc3InTsFromTheSideLeft",
                    "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                    "'aevalsrc=0|0|0.25*sin(2*PI*440*t)|0:c=quad:s=48000:d=2' -pix_fmt yuv420p -c:v libx264 -bf 0 "
                    "-c:a ac3",
                    "ts",
                    {"ps", "zvps"}},
        SpeakerCase{"FourPointZeroPcmInAviFromTheBackCentre",
                    "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                    "'aevalsrc=0|0|0|0.25*sin(2*PI*440*t):c=4.0:s=48000:d=2' -pix_fmt yuv420p -c:v libx264 -bf 0 "
                    "-c:a pcm_s16le",
                    "avi",
                    {"ts"},
                    Side::Both},
        SpeakerCase{"FourUnnamedInWavFromTheFourth", "", "wav", {"zvps"}, Side::Both}),
    [](const auto& info) { return info.param.name; });

// Four channels kept as they are: the file names the speakers that the source named, so that ffmpeg's mix into two
// puts each where the source placed it, not where it places a bare count of four.
TEST(FourSpeakersKept, AreNamedAsInTheSource)
{
    const struct {
        std::string sound;
        std::string layout;
        Side heard;
    } sources[] = {{"0|0|0.25*sin(2*PI*440*t)|0:c=quad", "quad", Side::Left},
                   {"0|0|0|0.25*sin(2*PI*440*t):c=4.0", "4.0", Side::Both}};
    for (const auto& [sound, layout, heard] : sources) {
        const std::string source =
            fixture("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i 'aevalsrc=" + sound +
                        ":s=48000:d=2' -pix_fmt yuv420p -c:v libx264 -bf 0 -c:a pcm_s16le",
                    "avi");
        for (const std::string target : {"avi", "wav"}) {
            const TempDir dir;
            const std::string output = dir.file("out." + target);
            outputOf(buildPath("bin/zv-convert") + " --to " + target + " " + source + " " + output);
            EXPECT_EQ(probe(output, "a:0", "channel_layout"), layout) << target;
            EXPECT_EQ(probe(output, "a:0", "channels"), "4") << target;
            const ProcessResult mixed = run(kFfmpeg + "-i " + output + " -vn -ac 2 -f s16le -");
            std::vector<int16_t> samples(mixed.out.size() / 2);
            std::ranges::copy(mixed.out, reinterpret_cast<char*>(samples.data()));
            expectHeardOn(heard, samples, target + " of " + layout);
        }
    }
}

namespace {

/// A source whose sound has one tone, on one named speaker, and silence on the others.
struct LayoutCase {
    std::string name;
    std::string layout; ///< As ffmpeg names it.
    int channels = 0;
    int toned = 0; ///< The channel of the tone, in the layout's order.
    std::string extension;
    std::string maker; ///< ffmpeg's arguments for the sound, or a GStreamer pipeline that ends in "location=".
    std::vector<std::string> targets;
    bool byGStreamer = false;
};

void PrintTo(const LayoutCase& test, std::ostream* out)
{
    *out << test.name;
}

/// How loud each channel of interleaved 16-bit samples is.
std::vector<double> levelsOfChannels(ByteView samples, int channels)
{
    std::vector<std::vector<int16_t>> split(static_cast<size_t>(channels));
    for (size_t at = 0; at + 1 < samples.size(); at += 2)
        split[at / 2 % split.size()].push_back(static_cast<int16_t>(samples[at] | samples[at + 1] << 8));
    std::vector<double> levels;
    for (const auto& channel : split)
        levels.push_back(rootMeanSquareOf(channel));
    return levels;
}

void expectToneIn(int toned, const std::vector<double>& levels, const std::string& what)
{
    ASSERT_LT(toned, std::ssize(levels)) << what;
    EXPECT_GT(levels[size_t(toned)], 500) << what << ": " << testing::PrintToString(levels);
    for (size_t channel = 0; channel < levels.size(); ++channel) {
        if (channel != size_t(toned)) {
            EXPECT_LT(levels[channel], 0.05 * levels[size_t(toned)])
                << what << ": channel " << channel << " plays the tone of channel " << toned;
        }
    }
}

/// Where AAC names no channel configuration, ADTS begins each frame with the element that names the speakers, and
/// GStreamer's parser of ADTS takes no such frame: its own files of quad AAC in TS are no better. There ffmpeg alone
/// judges.
bool decodedByGStreamer(const LayoutCase& test, const std::string& target)
{
    const bool adts = target == "ts" || target == "ps" || target == "zvps" || target == "gdps" || target == "gaysps";
    return !adts || (test.layout != "quad" && test.layout != "2.1");
}

std::string madeWithTone(const LayoutCase& test, const TempDir& dir)
{
    if (!test.byGStreamer)
        return fixture("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 " + test.maker, test.extension);
    const std::string path = dir.file("source." + test.extension);
    outputOf("gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! "
             "x264enc bframes=0 ! h264parse ! mux. " +
             test.maker + path);
    return path;
}

} // namespace

using SpeakersOfAac = testing::TestWithParam<LayoutCase>;

// AAC of more than two channels, carried as it is or encoded from the source's samples: each output names the
// speakers that the source named, and the tone comes out of its own speaker alone, in ffmpeg's decode and in
// GStreamer's.
TEST_P(SpeakersOfAac, AreNamedAsInTheSource)
{
    const LayoutCase& test = GetParam();
    const TempDir dir;
    const std::string source = madeWithTone(test, dir);
    ASSERT_EQ(probe(source, "a:0", "channel_layout"), test.layout) << "the source";
    for (const std::string& target : test.targets) {
        const std::string output = dir.file("out." + target);
        outputOf(buildPath("bin/zv-convert") + " --to " + target + " " + source + " " + output);
        EXPECT_EQ(probe(output, "a:0", "codec_name,channels,channel_layout"),
                  "aac," + std::to_string(test.channels) + "," + test.layout)
            << target;
        const ProcessResult decoded = run(kFfmpeg + "-i " + output + " -vn -f s16le -");
        EXPECT_EQ(decoded.err, "") << target;
        expectToneIn(test.toned, levelsOfChannels(asBytes(decoded.out), test.channels), target + " by ffmpeg");
        if (!decodedByGStreamer(test, target))
            continue;
        const std::string samples = dir.file(target + ".raw");
        const ProcessResult played = run(
            "timeout 120 gst-launch-1.0 -q filesrc location=" + output +
            " ! decodebin name=d d. ! queue ! audioconvert ! audio/x-raw,format=S16LE,channels=" +
            std::to_string(test.channels) + " ! filesink location=" + samples + " d. ! queue ! video/x-raw ! fakesink");
        ASSERT_EQ(played.exitCode, 0) << target << ": " << played.err;
        expectToneIn(test.toned, levelsOfChannels(readFile(samples), test.channels), target + " by GStreamer");
    }
}

namespace {

/// ffmpeg's arguments for a tone on channel `toned` of `layout`, and the codec's.
std::string toneOn(const std::string& layout, int channels, int toned, const std::string& codec,
                   const std::string& frequency = "440")
{
    std::string expression;
    for (int channel = 0; channel < channels; ++channel)
        expression += (channel == 0 ? "" : "|") + (channel == toned ? "0.25*sin(2*PI*" + frequency + "*t)" : "0");
    return "-f lavfi -i 'aevalsrc=" + expression + ":c=" + layout +
           ":s=48000:d=2' -pix_fmt yuv420p -c:v libx264 -bf 0 -c:a " + codec;
}

/// The same made by GStreamer, as AAC into `mux`.
std::string gstreamerToneOnTheBackLeftOfQuad(const std::string& mux)
{
    return "audiotestsrc num-buffers=94 samplesperbuffer=1024 volume=0.25 ! audio/x-raw,rate=48000,channels=1 ! "
           "audioconvert mix-matrix=\"<<(float)0.0>, <(float)0.0>, <(float)1.0>, <(float)0.0>>\" ! "
           "'audio/x-raw,channels=4,channel-mask=(bitmask)0x33' ! avenc_aac ! aacparse ! mux. " +
           mux + " name=mux ! filesink location=";
}

std::vector<LayoutCase> layoutCases()
{
    const std::vector<std::string> everyTarget = {"mp4", "mp464", "mp4noseek", "mov",  "mov64",
                                                  "ts",  "ps",    "zvps",      "gdps", "gaysps"};
    const std::vector<std::string> some = {"mp4", "mov", "ts", "zvps"};
    // Quad and 2.1 have no channel configuration: an element names their speakers. The others have one.
    std::vector<LayoutCase> cases = {
        {"QuadAacInTs", "quad", 4, 2, "ts", toneOn("quad", 4, 2, "aac"), everyTarget},
        {"TwoPointOneAacInTs", "2.1", 3, 2, "ts", toneOn("2.1", 3, 2, "aac", "60"), some},
        {"QuadAacLatmInTs", "quad", 4, 2, "ts", toneOn("quad", 4, 2, "aac") + " -mpegts_flags latm", some},
        {"QuadAacInFlv", "quad", 4, 2, "flv", toneOn("quad", 4, 2, "aac"), some},
        {"QuadAacInFragmentedMp4", "quad", 4, 2, "mp4",
         toneOn("quad", 4, 2, "aac") + " -movflags frag_keyframe+empty_moov", some},
        {"QuadAacInAvi", "quad", 4, 2, "avi", toneOn("quad", 4, 2, "aac"), some},
        {"GStreamerQuadAacInFlv", "quad", 4, 2, "flv", gstreamerToneOnTheBackLeftOfQuad("flvmux"), some, true},
        {"GStreamerQuadAacInFragmentedMp4", "quad", 4, 2, "mp4",
         gstreamerToneOnTheBackLeftOfQuad("mp4mux fragment-duration=500"), some, true},
        {"ThreeAacInTs", "3.0", 3, 2, "ts", toneOn("3.0", 3, 2, "aac"), {"mp4", "ts"}},
        {"FourPointZeroAacInTs", "4.0", 4, 3, "ts", toneOn("4.0", 4, 3, "aac"), {"mp4", "ts"}},
        {"FivePointOneAacInTs", "5.1", 6, 4, "ts", toneOn("5.1", 6, 4, "aac"), {"mp4", "ts"}},
        {"SevenPointOneAacInTs", "7.1", 8, 6, "ts", toneOn("7.1", 8, 6, "aac"), {"mp4", "ts"}},
    };
    // Encoded from samples, into the one kind of file that takes them as AAC.
    for (const auto& [name, layout, channels, toned] :
         std::vector<std::tuple<std::string, std::string, int, int>>{{"Quad", "quad", 4, 2},
                                                                     {"TwoPointOne", "2.1", 3, 2},
                                                                     {"Three", "3.0", 3, 2},
                                                                     {"FivePointOne", "5.1", 6, 4},
                                                                     {"SevenPointOne", "7.1", 8, 6}}) {
        cases.push_back({name + "PcmInAvi",
                         layout,
                         channels,
                         toned,
                         "avi",
                         toneOn(layout, channels, toned, "pcm_s16le", layout == "2.1" ? "60" : "440"),
                         {"mp4", "mov"}});
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(, SpeakersOfAac, testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Destinations, WavGivesBackTheSamples)
{
    const TempDir dir;
    const ClipOptions clip = clipAt(25);
    EXPECT_EQ(samplesOf(converted(dir, "wav", clip)), samplesOf(dir.write("alaw", clip.alaw), "-f alaw -ar 8000"));
}

TEST(Destinations, AviStreamStatesBothStreamsThenHasAChunkForEachFrame)
{
    const TempDir dir;
    const Bytes stream = readFile(converted(dir, "avi --stream", clipAt(25)));
    MediaBase::ByteReader in(stream);
    // Neither the RIFF nor the movi list states an end, and the header states no index and two streams.
    EXPECT_EQ(copyOf(in.bytes(12)), fromHex("52494646 ffffffff 41564920"));
    in.skip(32);
    EXPECT_EQ(copyOf(in.bytes(16)), fromHex("00080000 00000000 00000000 02000000"));
    in.skip(4104 - 48);
    EXPECT_EQ(copyOf(in.bytes(12)), fromHex("4c495354 ffffffff 6d6f7669"));
    for (const Bytes& bytes : zvavFrames(clipAt(25))) {
        const MediaBase::ZVAVFrame frame = MediaBase::parseZVAVFrame(bytes).value();
        ASSERT_EQ(in.text(4), frame.header.type == MediaBase::ZVAVFrameType::Audio ? "01wb" : "00dc");
        ASSERT_EQ(in.text(in.le32()), asText(frame.body));
        in.skip(frame.body.size() % 2);
    }
    EXPECT_TRUE(in.ok() && in.atEnd());
}

TEST(Destinations, GStreamerTakesRtpApart)
{
    const TempDir dir;
    outputOf("gst-launch-1.0 -q filesrc location=" + converted(dir, "rtp", {}) +
             " ! application/x-rtp-stream,media=video,clock-rate=90000,encoding-name=H264 ! rtpstreamdepay"
             " ! rtph264depay ! video/x-h264,stream-format=byte-stream ! filesink location=" +
             dir.file("out.h264"));
    EXPECT_EQ(pictureMd5s(dir.file("out.h264")), pictureMd5s(videoFixture()));
}

TEST(Destinations, RtpFollowsItsOptionsAndComesPacketByPacket)
{
    const auto converter = converterTo<IStreamToStream>("rtp");
    for (const auto& [key, value] : OptionMap{{"sequence_number", 100},
                                              {"ssrc", 7},
                                              {"max_packet_length", 300},
                                              {"payload_type", 96},
                                              {"audio_payload_type", 8},
                                              {"audio_sample", 8000}})
        EXPECT_TRUE(converter->setRtpParam("package_rtp_" + key, int(value)));
    converter->setExtInfo("package_rtp_custom_data", fromHex("2400"));
    converter->setExtInfo("package_rtp_extension_data", fromHex("0102030405"));
    EXPECT_EQ(feed(converter, joined(zvavFrames(clipAt(25)))), kOk);

    // Sound is a stream of its own: its SSRC and its sequence. A packet of samples is stamped with its first one.
    std::map<int, uint32_t> framesByType;
    std::map<int, uint32_t> packetsByType;
    uint32_t samplesSent = 0;
    for (DataPtr packet; converter->getOutput(packet);) {
        MediaBase::ByteReader in(packet->bytes());
        ASSERT_LE(in.remaining(), 300);
        ASSERT_EQ(in.be16(), 0x2400);
        ASSERT_EQ(in.be16(), packet->length() - 4);
        ASSERT_EQ(in.u8(), 0x90);
        const uint8_t markerAndType = in.u8();
        const int type = markerAndType & 0x7F;
        ASSERT_EQ(in.be16(), 100 + packetsByType[type]++);
        ASSERT_EQ(in.be32(), type == 8 ? samplesSent : framesByType[type] * 3600);
        ASSERT_EQ(in.be32(), type == 8 ? 0x80000007 : 7);
        ASSERT_EQ(copyOf(in.bytes(12)), fromHex("0000 0002 0102030405 000000"));
        framesByType[type] += markerAndType >> 7;
        if (type == 8)
            samplesSent += uint32_t(in.remaining());
    }
    EXPECT_EQ(framesByType, (std::map<int, uint32_t>{{8, 50}, {96, 50}}));

    int64_t last = 0;
    converter->getRtpParam("package_rtp_sequence_number", last);
    EXPECT_EQ(last, 99 + packetsByType[96]);
    Bytes buffer(2);
    size_t length = 0;
    EXPECT_TRUE(converter->getRtpData("package_rtp_extension_data", buffer, length) && length == 0);
    EXPECT_TRUE(converter->getRtpData("package_rtp_custom_data", buffer, length) && length == 2);
    EXPECT_EQ(buffer, fromHex("2400"));
}

struct Parsed {
    Bytes video;
    Bytes sound;
};

Parsed parsed(ByteView stream)
{
    Parsed media;
    const int parser = StreamParser_Create(0);
    StreamParser_InputData(parser, stream.data(), int(stream.size()));
    for (StreamParser::ParserFrameInfo frame; StreamParser_GetFrame(parser, &frame) == StreamParser::kOk;) {
        if (frame.usable() && frame.frameType == StreamParser::FrameType::Video)
            append(media.video, frame.payloadBytes());
        else if (frame.usable() && frame.frameType == StreamParser::FrameType::Audio)
            append(media.sound, frame.payloadBytes());
    }
    StreamParser_Destroy(parser);
    return media;
}

TEST(Destinations, ZavIsMadeOfRtpPacketsAsTheOptionsDescribeThem)
{
    const TempDir dir;
    const ClipOptions clip = clipAt(25);
    const auto converter = converterTo<IStreamToStream>("zav", "rtp");
    for (const auto& [key, value] : OptionMap{{"encode_type", 2},
                                              {"payload_type", 96},
                                              {"frame_rate", 15},
                                              {"audio_encode_type", 14},
                                              {"audio_payload_type", 8},
                                              {"audio_sample_rate", 8000},
                                              {"audio_channels", 1}})
        EXPECT_TRUE(converter->setRtpParam("parser_rtp_" + key, int(value)));
    int64_t frameRate = 0;
    converter->getRtpParam("parser_rtp_framerate", frameRate);
    EXPECT_EQ(frameRate, 15);

    Bytes stream;
    const Bytes packets = readFile(converted(dir, "rtp", clip));
    for (MediaBase::ByteReader in(packets); !in.atEnd();) {
        ASSERT_TRUE(converter->inputData(in.bytes(in.be16())));
        if (DataPtr frames; converter->getOutput(frames))
            append(stream, frames->bytes());
    }
    const Parsed media = parsed(stream);
    EXPECT_EQ(pictureMd5s(media.video, VideoCodec::H264), pictureMd5s(videoFixture(clip.video)));
    EXPECT_EQ(media.sound, clip.alaw);
}

TEST(Destinations, AreReadBackByOurParser)
{
    const TempDir dir;
    const ClipOptions clip = clipAt(25);
    const auto source = pictureMd5s(videoFixture(clip.video));
    for (const std::string name : {"ts", "ps", "gdps", "gaysps", "zvps", "flv", "avi", "wav"}) {
        SCOPED_TRACE(name);
        const std::string path = converted(dir, name, clip);
        const Parsed media = parsed(readFile(path));
        // The parser holds back the end of a TS or PS, in which only what follows a frame completes it.
        const bool whole = name == "flv" || name == "avi" || name == "wav";
        if (name != "wav") {
            const auto pictures = pictureMd5s(media.video, VideoCodec::H264);
            EXPECT_GE(pictures.size(), source.size() - (whole ? 0 : 2));
            EXPECT_TRUE(std::ranges::mismatch(pictures, source).in1 == pictures.end());
        }
        const bool isG711InPes = name == "gdps" || name == "gaysps";
        const Bytes sound =
            isG711InPes ? clip.alaw : copyOf(asBytes(outputOf(kFfmpeg + "-i " + path + " -map 0:a -c copy -f data -")));
        EXPECT_GE(media.sound.size(), sound.size() - (whole ? 0 : 320));
        EXPECT_TRUE(startsWith(sound, asText(media.sound)));
    }
}

} // namespace

} // namespace Zarvo::Test
