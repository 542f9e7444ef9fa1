// Sources from ffmpeg and GStreamer, converted by zv-convert into every container that those two read, and judged by
// both: the pictures, their length and size, and the sound's start and length.
#include "Conversion.h"

#include <filesystem>

namespace Zarvo::Test {
namespace {

struct Source {
    std::string name;
    std::string extension;
    std::string maker; ///< An ffmpeg command's arguments, or a GStreamer pipeline that ends in "filesink location=".
    bool byGStreamer = false;
    int heldBack = 0; ///< So many last pictures may stay in the parser: those of bare streams without a next start.
};

enum class Outcome { Converts, Refuses, LeavesSoundOut };

struct Case {
    Source source;
    std::string target;
    Outcome outcome = Outcome::Converts;
};

void PrintTo(const Case& test, std::ostream* out)
{
    *out << test.source.name << " to " << test.target;
}

/// What ffprobe reads of a file.
struct Probed {
    int width = 0;
    int height = 0;
    std::vector<double> pictureTimes; ///< In the order decoded.
    double frameLength = 0;           ///< Of one picture, by the stream's rate.
    std::vector<double> soundTimes;
    double soundLength = 0; ///< Of all that decodes.
};

double ratio(const std::string& fraction)
{
    const size_t slash = fraction.find('/');
    const double denominator = slash == std::string::npos ? 1 : std::stod(fraction.substr(slash + 1));
    return denominator == 0 ? 0 : std::stod(fraction.substr(0, slash)) / denominator;
}

Probed probed(const std::string& path)
{
    Probed result;
    const std::string size = probe(path, "v:0", "width,height");
    if (!size.empty()) {
        result.width = std::stoi(size);
        result.height = std::stoi(size.substr(size.find(',') + 1));
        result.pictureTimes = probedNumbers(path, "-select_streams v:0 -show_entries frame=best_effort_timestamp_time");
        const std::string rate = probe(path, "v:0", "avg_frame_rate");
        result.frameLength = ratio(rate) > 0 ? 1 / ratio(rate) : 0;
    }
    const std::string rate = probe(path, "a:0", "sample_rate");
    if (!rate.empty() && std::stoi(rate) > 0) {
        result.soundTimes = probedNumbers(path, "-select_streams a:0 -show_entries frame=best_effort_timestamp_time");
        double samples = 0;
        for (const double count : probedNumbers(path, "-select_streams a:0 -show_entries frame=nb_samples"))
            samples += count;
        result.soundLength = samples / std::stoi(rate);
    }
    return result;
}

/// Width by height as shown, after the pixels' own aspect.
double displayAspect(const std::string& path)
{
    const std::string fields = probe(path, "v:0", "width,height,sample_aspect_ratio");
    const size_t first = fields.find(',');
    const size_t second = fields.find(',', first + 1);
    std::string pixel = fields.substr(second + 1);
    std::ranges::replace(pixel, ':', '/');
    const double pixelAspect = pixel.find('/') != std::string::npos && ratio(pixel) > 0 ? ratio(pixel) : 1;
    return std::stod(fields) * pixelAspect / std::stod(fields.substr(first + 1));
}

/// From the first picture shown to the end of the last.
double videoLength(const Probed& file)
{
    const auto [first, last] = std::ranges::minmax(file.pictureTimes);
    return last - first + file.frameLength;
}

/// Of the sound from the first picture shown.
double soundStart(const Probed& file)
{
    return std::ranges::min(file.soundTimes) - std::ranges::min(file.pictureTimes);
}

/// What GStreamer decodes of a file: pictures, and seconds of sound.
std::pair<int, double> decodedByGStreamer(const TempDir& dir, const std::string& path, const Probed& file)
{
    const bool hasVideo = !file.pictureTimes.empty();
    const bool hasSound = !file.soundTimes.empty();
    std::string pipeline = "timeout 120 gst-launch-1.0 -q filesrc location=" + path + " ! decodebin name=d";
    if (hasVideo)
        pipeline += " d. ! queue ! videoconvert ! video/x-raw,format=I420 ! filesink location=" + dir.file("pictures");
    if (hasSound)
        pipeline += " d. ! queue ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000 "
                    "! filesink location=" +
                    dir.file("sound");
    outputOf(pipeline);
    const auto sizeOf = [](const std::string& name) {
        return std::filesystem::exists(name) ? std::filesystem::file_size(name) : 0;
    };
    const uintmax_t pictureSize = uintmax_t(file.width) * uintmax_t(file.height) * 3 / 2;
    return {hasVideo ? int(sizeOf(dir.file("pictures")) / pictureSize) : 0,
            hasSound ? double(sizeOf(dir.file("sound"))) / (2 * 48000) : 0};
}

std::string made(const Source& source)
{
    if (!source.byGStreamer)
        return fixture(source.maker, source.extension);
    // Made anew for each test: GStreamer's sources are quick to make.
    static const TempDir dir;
    const std::string path = dir.file(source.name + "." + source.extension);
    if (!std::filesystem::exists(path))
        outputOf("gst-launch-1.0 -q " + source.maker + path);
    return path;
}

constexpr double kSoundTolerance = 0.04;

class Conformance : public testing::TestWithParam<Case> {};

TEST_P(Conformance, FfmpegAndGStreamerGetWhatTheSourceHad)
{
    const Case& test = GetParam();
    const TempDir dir;
    const std::string input = made(test.source);
    const std::string output = dir.file("out." + test.target);
    const ProcessResult converted =
        run(buildPath("bin/zv-convert") + " --to " + test.target + " " + input + " " + output);

    if (test.outcome == Outcome::Refuses) {
        EXPECT_EQ(converted.exitCode, 1);
        EXPECT_THAT(converted.err, testing::MatchesRegex("zv-convert: [^\n]+\n"));
        EXPECT_FALSE(std::filesystem::exists(output));
        return;
    }
    ASSERT_EQ(converted.exitCode, 0) << converted.err;

    const Probed source = probed(input);
    const Probed file = probed(output);
    if (!source.pictureTimes.empty() && test.target != "wav") {
        const auto pictures = int(source.pictureTimes.size());
        EXPECT_LE(int(file.pictureTimes.size()), pictures);
        EXPECT_GE(int(file.pictureTimes.size()), pictures - test.source.heldBack);
        const double heldBack = (pictures - int(file.pictureTimes.size())) * source.frameLength;
        EXPECT_NEAR(videoLength(file), videoLength(source) - heldBack, source.frameLength + 0.001);
        EXPECT_EQ(std::pair(file.width, file.height), std::pair(source.width, source.height));
        EXPECT_NEAR(displayAspect(output), displayAspect(input), 0.001);
    }

    if (test.outcome == Outcome::LeavesSoundOut) {
        EXPECT_THAT(converted.err, testing::MatchesRegex("zv-convert: [^\n]*has no sound[^\n]*\n"));
        EXPECT_TRUE(file.soundTimes.empty());
    } else if (!source.soundTimes.empty()) {
        EXPECT_EQ(converted.err, "");
        ASSERT_FALSE(file.soundTimes.empty());
        EXPECT_NEAR(file.soundLength, source.soundLength, kSoundTolerance);
        if (!file.pictureTimes.empty()) {
            EXPECT_NEAR(soundStart(file), soundStart(source), kSoundTolerance);
        }
    }

    const TempDir decoded;
    const auto [pictures, seconds] = decodedByGStreamer(decoded, output, file);
    EXPECT_EQ(pictures, int(file.pictureTimes.size()));
    if (!file.soundTimes.empty()) {
        EXPECT_NEAR(seconds, file.soundLength, kSoundTolerance);
    }
}

const std::string kPictures = "-f lavfi -i testsrc2=size=320x240:duration=2:rate=";
const std::string kTone = " -f lavfi -i sine=frequency=440:duration=2:sample_rate=";

Source ffmpeg(const std::string& name, const std::string& extension, const std::string& arguments, int heldBack = 0)
{
    return {name, extension, arguments, false, heldBack};
}

const Source kH264WithB =
    ffmpeg("H264WithB_25_Aac_Ts", "ts", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 2 -c:a aac");
const Source kNtsc =
    ffmpeg("H264WithB_30000_1001_Mp2_Ts", "ts", kPictures + "30000/1001" + kTone + "44100 -c:v libx264 -bf 2 -c:a mp2");
const Source kSixty = ffmpeg("H264_60_Aac_Ts", "ts", kPictures + "60" + kTone + "48000 -c:v libx264 -bf 0 -c:a aac");
const Source kVariable =
    ffmpeg("H264WithB_Variable_Aac_Ts", "ts",
           kPictures + "50" + kTone +
               "48000 -vf 'select=lt(t\\,1)*not(mod(n\\,2))+gte(t\\,1)' -fps_mode vfr -c:v libx264 -bf 2 -c:a aac");
const Source kH265 = ffmpeg("H265_25_Aac_Ts", "ts",
                            kPictures + "25" + kTone + "48000 -c:v libx265 -x265-params log-level=none -c:a aac");
const Source kMpeg2 = ffmpeg("Mpeg2_25_Mp2_Ts", "ts", kPictures + "25" + kTone + "48000 -c:v mpeg2video -c:a mp2");
const Source kMpeg4 =
    ffmpeg("Mpeg4WithB_25_Mp2_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v mpeg4 -bf 2 -c:a mp2");
const Source kAdpcm =
    ffmpeg("Mpeg4_25_ImaAdpcm_Avi", "avi", kPictures + "25" + kTone + "8000 -c:v mpeg4 -c:a adpcm_ima_wav");
const Source kAlaw =
    ffmpeg("H264_25_Alaw_Avi", "avi", kPictures + "25" + kTone + "8000 -c:v libx264 -bf 0 -c:a pcm_alaw");
const Source kJpeg = ffmpeg("Jpeg_25_Avi", "avi", kPictures + "25 -c:v mjpeg");
const Source kPsMpeg4 =
    ffmpeg("Mpeg4_25_Mp2_PsWithoutMap", "ps", kPictures + "25" + kTone + "48000 -c:v mpeg4 -c:a mp2 -f vob");
const Source kAc3 = ffmpeg("H264_25_Ac3_Ts", "ts", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 0 -c:a ac3");
const Source kFlv =
    ffmpeg("H264WithB_25_Aac_Flv", "flv", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 2 -c:a aac");
const Source kBareH264 =
    ffmpeg("BareH264WithB_30000_1001", "h264", kPictures + "30000/1001 -c:v libx264 -bf 2 -f h264", 2);
const Source kBareH265 =
    ffmpeg("BareH265_25_640x360", "hevc",
           "-f lavfi -i testsrc2=size=640x360:duration=2:rate=25 -c:v libx265 -x265-params log-level=none -f hevc", 2);
const Source kWav = ffmpeg("Pcm_Wav", "wav", kTone.substr(1) + "16000 -c:a pcm_s16le");
const std::string kGStreamerPictures =
    "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! x264enc ";
const Source kGStreamerFlv = {
    "GStreamerH264WithB_25_Aac_Flv", "flv",
    kGStreamerPictures + "bframes=2 ! h264parse ! mux. audiotestsrc num-buffers=94 samplesperbuffer=1024 ! "
                         "audio/x-raw,rate=48000 ! voaacenc ! aacparse ! mux. flvmux name=mux ! filesink location=",
    true};
const Source kGStreamerPs = {
    "GStreamerH264WithB_25_Aac_Ps", "ps",
    kGStreamerPictures + "bframes=2 ! h264parse ! mux. audiotestsrc num-buffers=94 samplesperbuffer=1024 ! "
                         "audio/x-raw,rate=48000 ! voaacenc ! aacparse ! mux. mpegpsmux name=mux ! filesink location=",
    true};
const Source kGStreamerTs = {
    "GStreamerH264WithB_25_Aac_Ts", "ts",
    kGStreamerPictures + "bframes=2 ! h264parse ! mux. audiotestsrc num-buffers=94 samplesperbuffer=1024 ! "
                         "audio/x-raw,rate=48000 ! voaacenc ! aacparse ! mux. mpegtsmux name=mux ! filesink location=",
    true};
const Source kGStreamerVideo = {"GStreamerH264_25_Ts", "ts",
                                kGStreamerPictures + "bframes=0 ! h264parse ! mpegtsmux ! filesink location=", true};

/// Every target for the source; those named refuse, or take the pictures without the sound.
std::vector<Case> row(const Source& source, const std::vector<std::string>& targets,
                      const std::vector<std::string>& refusing = {}, const std::vector<std::string>& soundless = {})
{
    std::vector<Case> cases;
    for (const std::string& target : targets) {
        Outcome outcome = Outcome::Converts;
        if (std::ranges::find(refusing, target) != refusing.end())
            outcome = Outcome::Refuses;
        else if (std::ranges::find(soundless, target) != soundless.end())
            outcome = Outcome::LeavesSoundOut;
        cases.push_back({source, target, outcome});
    }
    return cases;
}

std::vector<Case> allCases()
{
    const std::vector<std::string> mp4s = {"mp4", "mp464", "mp4noseek", "mov", "mov64"};
    const auto with = [](std::vector<std::string> targets, const std::vector<std::string>& more) {
        targets.insert(targets.end(), more.begin(), more.end());
        return targets;
    };
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    add(row(kH264WithB, with(mp4s, {"wav", "flv", "ts"})));
    add(row(kNtsc, with(mp4s, {"wav", "flv", "ts"})));
    add(row(kSixty, with(mp4s, {"wav", "avi", "flv", "ts"})));
    add(row(kVariable, with(mp4s, {"ts"})));
    add(row(kGStreamerFlv, with(mp4s, {"ts"})));
    add(row(kGStreamerTs, with(mp4s, {"wav", "flv", "ts"})));
    add(row(kGStreamerPs, with(mp4s, {"wav", "flv", "ts"})));
    add(row(kFlv, with(mp4s, {"wav", "ts"})));
    add(row(kH265, with(mp4s, {"wav", "asf", "avi", "flv", "ts"}), with(mp4s, {"asf", "avi", "flv"})));
    add(row(kMpeg2, with(mp4s, {"wav", "flv", "ts"}), with(mp4s, {"flv"})));
    add(row(kMpeg4, {"wav", "flv"}, {"flv"}));
    add(row(kAdpcm, with(mp4s, {"wav", "avi", "flv", "ts", "ps"}), {"flv"}));
    add(row(kJpeg, {"mp4", "mov", "avi"}));
    add(row(kBareH264, with(mp4s, {"wav", "flv", "ts"}), {"wav"}));
    add(row(kBareH265, {"ts"}));
    add(row(kPsMpeg4, {"ts"}));
    add(row(kGStreamerVideo, with(mp4s, {"avi", "flv", "ts"})));
    add(row(kWav, {"wav"}));
    // Sound that nothing here decodes is left out, and said to be.
    add(row(kAc3, with(mp4s, {"avi", "flv"}), {}, with(mp4s, {"avi", "flv"})));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, Conformance, testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.source.name + "_to_" + info.param.target; });

} // namespace
} // namespace Zarvo::Test
