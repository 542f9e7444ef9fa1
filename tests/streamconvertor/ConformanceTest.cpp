// Sources from ffmpeg and GStreamer, converted by zv-convert into every container that those two read, and judged by
// both: the pictures, their length and size, and the sound's start and length.
#include "Conversion.h"
#include "mediabase/Adts.h"
#include "mediabase/ByteReader.h"
#include "mediabase/Pes.h"
#include "streamconvertor/formats/PackerStreamConv.h"
#include "streampackage/Packer.h"
#include "streamparser/StreamParser.h"
#include "support/PesPackets.h"
#include "support/ZvavClip.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>

namespace Zarvo::Test {
namespace {

struct Source {
    std::string name;
    std::string extension;
    std::string maker; ///< An ffmpeg command's arguments, or a GStreamer pipeline that ends in "filesink location=".
    bool byGStreamer = false;
    int heldBack = 0; ///< So many last pictures may stay in the parser: those of bare streams without a next start.
    /// ffmpeg's arguments for raw pictures in Matroska that a GStreamer pipeline reads first, for timing that
    /// GStreamer's own sources cannot give.
    std::string rawPictures;
    /// Where not empty, `maker` makes a file of this extension first, whose streams ffmpeg then copies as they stand.
    std::string copiedFrom;
    std::string copiedWith; ///< Arguments of that copy: what its container states beside the streams.
    /// Only the first half of the file is kept, as a recording cut short by a power loss leaves it: no index, and
    /// lists whose sizes run past its end.
    bool cutShort = false;
    /// zv-convert writes the file as ZVAV frames first, as a camera records, and converts those: they must still hold
    /// what the file had.
    bool throughZav = false;
};

/// `CarriesG711`: the sound is G.711 in the PES packets of the map's type 0x90, which neither player reads.
/// `LeavesShapeOut`: the pixels' shape that the source's container states neither the target nor the codec can state.
/// `LeavesLateSoundOut`: the sound came after a stream's header that states none had gone out.
enum class Outcome { Converts, Refuses, LeavesSoundOut, CarriesG711, LeavesShapeOut, LeavesLateSoundOut };

struct Case {
    Source source;
    std::string target;
    Outcome outcome = Outcome::Converts;
    /// zv-convert writes the form of a stream, whose header goes out with the first key picture and never again.
    bool streamForm = false;
    /// zv-convert reads the source from a pipe, which it cannot read ahead.
    bool fromPipe = false;
};

std::string nameOf(const Case& test)
{
    return test.source.name + "_to_" + test.target + (test.streamForm ? "Stream" : "") +
           (test.fromPipe ? "FromAPipe" : "");
}

void PrintTo(const Case& test, std::ostream* out)
{
    *out << nameOf(test);
}

/// What ffprobe reads of a file.
struct Probed {
    int width = 0;
    int height = 0;
    std::vector<double> pictureTimes; ///< In the order decoded.
    double frameLength = 0;           ///< Of one picture, by the stream's rate.
    std::vector<double> soundTimes;
    double soundLength = 0; ///< Of all that decodes.
    /// Of each frame of sound with a time after the first: how much later it starts than the one before it ends.
    std::vector<double> soundSteps;
    /// Where the source leaves its sound out: when the sound after each gap starts, and how long the gap lasts.
    std::vector<std::pair<double, double>> soundGaps;
};

double ratio(const std::string& fraction)
{
    const size_t slash = fraction.find('/');
    const double denominator = slash == std::string::npos ? 1 : std::stod(fraction.substr(slash + 1));
    return denominator == 0 ? 0 : std::stod(fraction.substr(0, slash)) / denominator;
}

/// A step between frames of sound longer than muxers round: players keep it silent.
constexpr double kLeastSoundGap = 0.1;

/// The steps of the sound of `path` into `probed`, and its gaps.
void readSoundSteps(const std::string& path, int sampleRate, Probed& probed)
{
    std::optional<double> end;
    for (const auto& [start, samples] :
         probedPairs(path, "-select_streams a:0 -show_entries frame=best_effort_timestamp_time,nb_samples")) {
        if (end)
            probed.soundSteps.push_back(start - *end);
        if (end && start - *end > kLeastSoundGap)
            probed.soundGaps.emplace_back(start, start - *end);
        end = start + samples / sampleRate;
    }
}

/// How far apart most pictures are shown: the length of one where ffprobe reads no average rate, as for MPEG-4 with B
/// VOPs, bare or in an ASF file without sound. GStreamer shows those pictures as far apart.
double usualSpacing(std::vector<double> times)
{
    std::ranges::sort(times);
    std::vector<double> steps;
    for (size_t at = 1; at < times.size(); ++at) {
        if (times[at] > times[at - 1])
            steps.push_back(times[at] - times[at - 1]);
    }
    if (steps.empty())
        return 0;
    const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::ranges::nth_element(steps, middle);
    return *middle;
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
        result.frameLength = ratio(rate) > 0 ? 1 / ratio(rate) : usualSpacing(result.pictureTimes);
        // Its average rate counts the empty chunks of AVI, frames left out, as pictures.
        if (path.ends_with(".avi"))
            result.frameLength = std::max(result.frameLength, usualSpacing(result.pictureTimes));
        // Where a container times pictures in the order decoded, as AVI does, ffmpeg leaves the last ones that its
        // decoder held back untimed; they follow one frame apart.
        const auto decoded =
            probedNumbers(path, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames");
        const int untimed = decoded.empty() ? 0 : int(decoded.front()) - int(result.pictureTimes.size());
        if (!result.pictureTimes.empty()) {
            const double last = std::ranges::max(result.pictureTimes);
            for (int picture = 1; picture <= untimed; ++picture)
                result.pictureTimes.push_back(last + picture * result.frameLength);
        }
    }
    const std::string rate = probe(path, "a:0", "sample_rate");
    if (!rate.empty() && std::stoi(rate) > 0) {
        result.soundTimes = probedNumbers(path, "-select_streams a:0 -show_entries frame=best_effort_timestamp_time");
        double samples = 0;
        for (const double count : probedNumbers(path, "-select_streams a:0 -show_entries frame=nb_samples"))
            samples += count;
        result.soundLength = samples / std::stoi(rate);
        readSoundSteps(path, std::stoi(rate), result);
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
    // ffprobe reads none ("N/A") where the first picture lies beyond what it probes, as behind seconds of sound.
    const bool stated = !pixel.empty() && std::isdigit(static_cast<unsigned char>(pixel.front()));
    const double pixelAspect = stated && pixel.find('/') != std::string::npos && ratio(pixel) > 0 ? ratio(pixel) : 1;
    return std::stod(fields) * pixelAspect / std::stod(fields.substr(first + 1));
}

/// From the first picture shown to the end of the last.
double videoLength(const Probed& file)
{
    if (file.pictureTimes.empty()) {
        ADD_FAILURE() << "ffprobe finds no picture";
        return 0;
    }
    const auto [first, last] = std::ranges::minmax(file.pictureTimes);
    return last - first + file.frameLength;
}

/// Of the sound from the first picture shown.
double soundStart(const Probed& file)
{
    return std::ranges::min(file.soundTimes) - std::ranges::min(file.pictureTimes);
}

/// When a buffer is played, and for how long, in seconds.
struct Span {
    double start = 0;
    double length = 0;
};

/// What GStreamer decodes of a file.
struct Decoded {
    int pictures = 0;
    double soundLength = 0;
    std::vector<double> shown; ///< When each picture is shown, in the order that the decoder gives them out.
    std::vector<Span> heard;   ///< Each piece of the sound, in the order that the decoder gives them out.
};

/// The presentation times and durations of the buffers that the element `name` prints as they pass; a duration that
/// it does not print is 0.
std::vector<Span> spansPrintedBy(const std::string& output, const std::string& name)
{
    std::vector<Span> spans;
    std::istringstream lines(output);
    const std::string marker = "(" + name + ":sink)";
    const auto seconds = [](const char* text, const char* format) -> std::optional<double> {
        int hours = 0;
        int minutes = 0;
        double rest = 0;
        if (std::sscanf(text, format, &hours, &minutes, &rest) != 3)
            return std::nullopt;
        return hours * 3600.0 + minutes * 60.0 + rest;
    };
    for (std::string line; std::getline(lines, line);) {
        const size_t pts = line.find(", pts: ", line.find(marker));
        if (line.find(marker) == std::string::npos || pts == std::string::npos)
            continue;
        if (const auto start = seconds(line.c_str() + pts, ", pts: %d:%d:%lf")) {
            const size_t duration = line.find(", duration: ", pts);
            const auto length = duration == std::string::npos
                                    ? std::nullopt
                                    : seconds(line.c_str() + duration, ", duration: %d:%d:%lf");
            spans.push_back({*start, length.value_or(0)});
        }
    }
    return spans;
}

/// The presentation times of the buffers that the element `name` prints as they pass, in seconds.
std::vector<double> timesPrintedBy(const std::string& output, const std::string& name)
{
    std::vector<double> times;
    for (const Span& span : spansPrintedBy(output, name))
        times.push_back(span.start);
    return times;
}

/// The pieces of the sound that GStreamer decodes. Alone in its pipeline: gst-launch may print what an element passed
/// after the next has passed, where another element prints too.
std::vector<Span> heardByGStreamer(const std::string& path, bool hasVideo)
{
    const std::string pipeline = "timeout 120 gst-launch-1.0 -v filesrc location=" + path +
                                 " ! decodebin name=d d. ! queue ! audio/x-raw ! identity name=heard silent=false ! "
                                 "fakesink" +
                                 (hasVideo ? " d. ! queue ! video/x-raw ! fakesink" : "");
    return spansPrintedBy(outputOf(pipeline), "heard");
}

Decoded decodedByGStreamer(const TempDir& dir, const std::string& path, const Probed& file)
{
    const bool hasVideo = !file.pictureTimes.empty();
    const bool hasSound = !file.soundTimes.empty();
    std::string pipeline = "timeout 120 gst-launch-1.0 -v filesrc location=" + path + " ! decodebin name=d";
    if (hasVideo)
        pipeline += " d. ! queue ! identity name=shown silent=false ! videoconvert ! video/x-raw,format=I420 ! "
                    "filesink location=" +
                    dir.file("pictures");
    if (hasSound)
        pipeline += " d. ! queue ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000 "
                    "! filesink location=" +
                    dir.file("sound");
    const std::string printed = outputOf(pipeline);
    const auto sizeOf = [](const std::string& name) {
        return std::filesystem::exists(name) ? std::filesystem::file_size(name) : 0;
    };
    const uintmax_t pictureSize = uintmax_t(file.width) * uintmax_t(file.height) * 3 / 2;
    return {.pictures = hasVideo ? int(sizeOf(dir.file("pictures")) / pictureSize) : 0,
            .soundLength = hasSound ? double(sizeOf(dir.file("sound"))) / (2 * 48000) : 0,
            .shown = timesPrintedBy(printed, "shown"),
            .heard = hasSound ? heardByGStreamer(path, hasVideo) : std::vector<Span>()};
}

std::string madeWhole(const Source& source)
{
    if (!source.copiedFrom.empty())
        return fixture("-i " + fixture(source.maker, source.copiedFrom) + " -c copy" + source.copiedWith,
                       source.extension);
    if (!source.byGStreamer)
        return fixture(source.maker, source.extension);
    // Made anew for each test: GStreamer's sources are quick to make.
    static const TempDir dir;
    const std::string path = dir.file(source.name + "." + source.extension);
    const std::string input = source.rawPictures.empty()
                                  ? ""
                                  : "filesrc location=" + fixture(source.rawPictures, "mkv") + " ! matroskademux ! ";
    if (!std::filesystem::exists(path))
        outputOf("gst-launch-1.0 -q " + input + source.maker + path);
    return path;
}

std::string made(const Source& source)
{
    const std::string path = madeWhole(source);
    if (!source.cutShort)
        return path;
    static const TempDir dir;
    const std::string cut = dir.file(source.name + "." + source.extension);
    if (!std::filesystem::exists(cut)) {
        const Bytes whole = readFile(path);
        writeFile(cut, ByteView(whole).first(whole.size() / 2));
    }
    return cut;
}

constexpr double kSoundTolerance = 0.04;
/// How far from the pictures sound that is heard with them may start, beside the source's: where the sound is encoded
/// here, the encoder's delay must not show.
constexpr double kSoundInStep = 0.005;

ProcessResult zvConvert(const std::string& target, const std::string& input, const std::string& output,
                        bool streamForm = false, bool fromPipe = false)
{
    return run((fromPipe ? "cat " + input + " | " : std::string()) + buildPath("bin/zv-convert") +
               (streamForm ? " --stream" : "") + " --to " + target + " " + (fromPipe ? "/dev/stdin" : input) + " " +
               output);
}

/// The root mean square of the sound that ffmpeg decodes from the input that `input` names.
double loudness(const std::string& input)
{
    const std::string sound = outputOf(kFfmpeg + input + " -vn -ac 1 -ar 8000 -f s16le -");
    std::vector<int16_t> samples(sound.size() / 2);
    std::ranges::copy(sound, reinterpret_cast<char*>(samples.data()));
    double sum = 0;
    for (const int16_t sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

/// The sound of a program stream whose map calls it G.711: as long and as loud as the source's, and as far from the
/// first picture, when ffmpeg decodes its payload as A-law.
void expectG711Like(const TempDir& dir, const std::string& output, const Probed& file, const std::string& input,
                    const Probed& source)
{
    const auto packets = pesPacketsOf(readFile(output), MediaBase::StreamId::kAudio);
    ASSERT_FALSE(packets.empty());
    const std::string alaw = dir.write("sound.alaw", payloadsOf(packets));
    EXPECT_NEAR(double(std::filesystem::file_size(alaw)) / 8000, source.soundLength, kSoundTolerance);
    const double sourceLoudness = loudness("-i " + input);
    EXPECT_NEAR(loudness("-f alaw -ar 8000 -ac 1 -i " + alaw), sourceLoudness, 0.1 * sourceLoudness);
    EXPECT_NEAR(double(packets.front().pts) / 90000 - std::ranges::min(file.pictureTimes), soundStart(source),
                kSoundTolerance);
}

/// Every picture of the source, but for `heldBack` last ones decoded, as long and as large. Of a file cut short, the
/// picture cut in two may be a B picture shown before the last whole one: the video then lasts as long as the source's.
void expectPicturesOf(const Probed& file, const Probed& source, int heldBack, bool cutShort = false)
{
    const auto pictures = int(source.pictureTimes.size());
    EXPECT_LE(int(file.pictureTimes.size()), pictures);
    EXPECT_GE(int(file.pictureTimes.size()), pictures - heldBack);
    const double heldBackLength = (pictures - int(file.pictureTimes.size())) * source.frameLength;
    const double tolerance = source.frameLength + 0.001;
    if (cutShort) {
        EXPECT_GE(videoLength(file), videoLength(source) - heldBackLength - tolerance);
        EXPECT_LE(videoLength(file), videoLength(source) + tolerance);
    } else {
        EXPECT_NEAR(videoLength(file), videoLength(source) - heldBackLength, tolerance);
    }
    EXPECT_EQ(std::pair(file.width, file.height), std::pair(source.width, source.height));
}

/// From the first picture or sound that the file shows to the end of the last, by the times it states, not those at
/// which ffmpeg's decoder gives the pictures out (a frame late for MPEG-2 that lets a decoder hold one back).
double playingLength(const std::string& path, const Probed& file)
{
    // Where ffmpeg reads no presentation time of a picture, as of those that ASF shows as they are sent, it reads
    // when the picture is sent.
    std::vector<double> shown;
    std::istringstream lines(outputOf("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,dts_time "
                                      "-of csv=p=0 " +
                                      path));
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        for (const std::string& time : {line.substr(0, comma), line.substr(comma + 1)}) {
            if (double number = 0; std::istringstream(time) >> number) {
                shown.push_back(number);
                break;
            }
        }
    }
    const auto [firstPicture, lastPicture] = std::ranges::minmax(shown);
    double start = firstPicture;
    double end = lastPicture + file.frameLength;
    if (!file.soundTimes.empty()) {
        start = std::min(start, std::ranges::min(file.soundTimes));
        const int rate = std::stoi(probe(path, "a:0", "sample_rate"));
        for (const auto& [time, samples] :
             probedPairs(path, "-select_streams a:0 -show_entries frame=best_effort_timestamp_time,nb_samples"))
            end = std::max(end, time + samples / rate);
    }
    return end - start;
}

/// An ASF file states how long it plays, which ffmpeg gives each of its streams as their length, and at whose end
/// GStreamer stops: from the first picture or sound shown, as both count the times, to the end of the last.
void expectStatedLengthOf(const std::string& path, const Probed& file)
{
    EXPECT_NEAR(std::stod(probe(path, "v:0", "duration")), playingLength(path, file), 0.005)
        << "the file states the length of its streams";
}

/// A file that states where it starts plays from its first picture or sound on, as the source does, however long a
/// decoder holds the first picture back.
void expectPlayedFromTheStart(const Probed& file)
{
    double first = std::ranges::min(file.pictureTimes);
    if (!file.soundTimes.empty())
        first = std::min(first, std::ranges::min(file.soundTimes));
    EXPECT_NEAR(first, 0, 0.001) << "ffprobe shows the first picture or sound late";
}

/// Whether each frame of sound starts where the one before it ends.
bool ofAPiece(const std::vector<double>& soundSteps)
{
    return std::ranges::all_of(soundSteps, [](double step) { return std::abs(step) <= kSoundTolerance; });
}

/// Whether the file's sound is to run on as the source's does: beside pictures, and alone, where frames timed alike
/// would be played over each other.
bool runsOnAsInTheSource(const Probed& file, const Probed& source)
{
    return (source.pictureTimes.empty() || !file.pictureTimes.empty()) && ofAPiece(source.soundSteps);
}

/// Where the source leaves its sound out while its pictures go on, the file keeps it silent as long, and the sound
/// after the gap starts as far from the first picture.
void expectGapsOf(const Probed& file, const Probed& source)
{
    if (source.soundGaps.empty() || source.pictureTimes.empty())
        return;
    const auto fromThePictures = [](const Probed& probed) {
        std::vector<std::pair<double, double>> gaps = probed.soundGaps;
        for (auto& [start, length] : gaps)
            start -= std::ranges::min(probed.pictureTimes);
        return gaps;
    };
    const auto got = fromThePictures(file);
    const auto expected = fromThePictures(source);
    ASSERT_EQ(got.size(), expected.size()) << "the sound has its gaps at " << testing::PrintToString(got)
                                           << ", the source's at " << testing::PrintToString(expected);
    for (size_t gap = 0; gap < got.size(); ++gap) {
        EXPECT_NEAR(got[gap].first, expected[gap].first, kSoundTolerance)
            << "where the sound after gap " << gap << " starts";
        EXPECT_NEAR(got[gap].second, expected[gap].second, kSoundTolerance) << "how long gap " << gap << " lasts";
    }
}

/// Of a file whose sound has no times, as in AVI, where the source's gaps are kept as silence: that silence is read
/// as gaps, and the sound's length is what remains. The tones of the sources never fall silent of themselves.
Probed withSilenceAsGaps(const std::string& path, Probed file)
{
    std::istringstream lines(outputOf("ffmpeg -nostdin -hide_banner -i " + path + " -vn -af silencedetect=n=-40dB:d=" +
                                      std::to_string(kLeastSoundGap) + " -f null - 2>&1"));
    std::optional<double> start;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("silence_");
        double time = 0;
        if (at == std::string::npos || std::sscanf(line.c_str() + line.find(':', at) + 1, "%lf", &time) != 1)
            continue;
        if (line.compare(at, 13, "silence_start") == 0) {
            start = time;
        } else if (start && line.compare(at, 11, "silence_end") == 0) {
            file.soundGaps.emplace_back(time, time - *start);
            file.soundLength -= time - *start;
            start.reset();
        }
    }
    return file;
}

/// When the tone of `path` sets in, as ffmpeg plays it.
double toneSetsIn(const std::string& path)
{
    constexpr int kRate = 48000;
    const std::string sound = outputOf(kFfmpeg + "-i " + path + " -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
    std::vector<int16_t> samples(sound.size() / 2);
    std::ranges::copy(sound, reinterpret_cast<char*>(samples.data()));
    const auto loud = std::ranges::find_if(samples, [](int sample) { return std::abs(sample) > 2000; });
    const auto soundTimes = probedNumbers(path, "-select_streams a:0 -show_entries frame=best_effort_timestamp_time");
    const double firstSound = soundTimes.empty() ? 0 : std::ranges::min(soundTimes);
    return firstSound + double(loud - samples.begin()) / kRate;
}

/// Of an AVI file whose sound starts behind the pictures: players that start the sound with the pictures, whatever
/// its header says, start it as late where silence leads it in. Its sound starts where the tone sets in, and lasts
/// from there: its length is that of the source's sound, and the silence's is left out of it.
Probed withLeadInAsStart(const std::string& path, Probed file)
{
    if (file.soundTimes.empty())
        return file;
    const double firstSound = std::ranges::min(file.soundTimes);
    const double heard = toneSetsIn(path);
    if (heard - firstSound <= kSoundTolerance)
        return file;
    std::erase_if(file.soundTimes, [&](double time) { return time < heard; });
    file.soundTimes.push_back(heard);
    file.soundLength -= heard - firstSound;
    return file;
}

/// The sound of the source, as long and as far from the first picture, and as much of a piece.
void expectSoundOf(const Probed& file, const Probed& source)
{
    ASSERT_FALSE(file.soundTimes.empty());
    EXPECT_NEAR(file.soundLength, source.soundLength, kSoundTolerance);
    // Sound that runs on in the source does so in the file: a frame timed apart from where the one before it ends is
    // played over it, or after a gap, out of step with the pictures.
    const bool alone = source.pictureTimes.empty();
    if (runsOnAsInTheSource(file, source)) {
        EXPECT_TRUE(ofAPiece(file.soundSteps)) << "the frames of sound start apart from where the one before ends by "
                                               << testing::PrintToString(file.soundSteps);
    }
    // From its first frame to the end of its last, sound alone lasts as long as its samples, which is how long the
    // source's lasts: ffprobe may misread the times of the source's frames, as of ADPCM in WAV.
    if (alone) {
        EXPECT_NEAR(std::accumulate(file.soundSteps.begin(), file.soundSteps.end(), 0.0), 0, kSoundTolerance)
            << "from the first frame of sound to the last, by " << testing::PrintToString(file.soundSteps);
    }
    if (!file.pictureTimes.empty()) {
        EXPECT_NEAR(soundStart(file), soundStart(source), kSoundTolerance);
        expectGapsOf(file, source);
    }
}

/// Small steps between the frames of sound that add up, as where each frame is timed as longer than it is, take the
/// sound out of step by their sum.
void expectNoDriftOfSound(const Probed& file, const Probed& source)
{
    // Sound alone is held to its samples instead (expectSoundOf).
    if (source.pictureTimes.empty() || !runsOnAsInTheSource(file, source))
        return;
    const auto drift = [](const std::vector<double>& steps) { return std::reduce(steps.begin(), steps.end()); };
    EXPECT_NEAR(drift(file.soundSteps), drift(source.soundSteps), kSoundTolerance);
}

/// A WAV file keeps the rate, channels and loudness of the source's sound, as ffprobe and GStreamer read them.
void expectRateChannelsAndLoudnessOf(const std::string& output, const std::string& input)
{
    // As loud: the tone, not noise of its length.
    const double sourceLoudness = loudness("-i " + input);
    EXPECT_NEAR(loudness("-i " + output), sourceLoudness, 0.1 * sourceLoudness);
    const std::string fields = probe(input, "a:0", "sample_rate,channels");
    EXPECT_EQ(probe(output, "a:0", "sample_rate,channels"), fields);
    // GStreamer's decode does not link to a sink that takes only the source's rate and channels where they differ.
    const std::string caps =
        "rate=" + fields.substr(0, fields.find(',')) + ",channels=" + fields.substr(fields.find(',') + 1);
    EXPECT_EQ(run("timeout 60 gst-launch-1.0 -q filesrc location=" + output + " ! decodebin ! audio/x-raw," + caps +
                  " ! fakesink")
                  .exitCode,
              0)
        << caps;
}

/// GStreamer, fed the file as a stream, decodes every picture that ffprobe does and shows each later than the one
/// before it.
void expectShownInOrderFromAStream(const std::string& path, const Probed& file)
{
    const std::vector<double> shown = timesPrintedBy(
        outputOf("timeout 120 gst-launch-1.0 -v pushfilesrc location=" + path +
                 " ! decodebin name=d d. ! queue ! video/x-raw ! identity name=shown silent=false ! fakesink"),
        "shown");
    EXPECT_EQ(shown.size(), file.pictureTimes.size());
    EXPECT_TRUE(std::ranges::adjacent_find(shown, std::greater_equal<>()) == shown.end())
        << "GStreamer shows the pictures of the stream at " << testing::PrintToString(shown);
}

/// Whether GStreamer decodes the pictures of a file. Where it reads no codec of theirs (H.265 in AVI), a decode of
/// both pictures and sound into one file waits for them until it times out.
bool decodesPictures(const std::string& path)
{
    constexpr int kTimedOut = 124;
    const std::string decode =
        "gst-launch-1.0 -q filesrc location=" + path + " ! decodebin name=d d. ! queue ! video/x-raw ! fakesink";
    const int alone = run("timeout 20 " + decode).exitCode;
    // On a loaded machine the demuxer may wait for the sound's pad, left unlinked, for ever; with the sound taken too
    // it does not.
    return alone == 0 ||
           (alone == kTimedOut && run("timeout 60 " + decode + " d. ! queue ! audio/x-raw ! fakesink").exitCode == 0);
}

/// Of the sound from the first picture, as GStreamer plays the two: its decode of both, put in a Matroska file at the
/// times at which it would play them, as ffprobe reads that. None where it plays no picture or no sound.
std::optional<double> soundStartInGStreamer(const std::string& path, bool byTone = false)
{
    const TempDir dir;
    const std::string played = dir.file("played.mkv");
    if (!decodesPictures(path) || !playInMatroska(path, played))
        return std::nullopt;
    const Probed file = probed(played);
    if (file.pictureTimes.empty() || file.soundTimes.empty())
        return std::nullopt;
    return byTone ? toneSetsIn(played) - std::ranges::min(file.pictureTimes) : soundStart(file);
}

/// An FLV file states when each picture is shown, and GStreamer shows it then, as ffprobe reads it: GStreamer starts
/// the file at its first tag's time and shows what comes before that late, the first pictures at once where that tag
/// is sound timed after them.
void expectShownWhenStated(const std::string& path, const std::vector<double>& shown)
{
    const Bytes file = readFile(path);
    if (!std::ranges::equal(ByteView(file).first(std::min<size_t>(file.size(), 3)), std::string_view("FLV")))
        return;
    std::vector<double> stated = probedNumbers(path, "-select_streams v:0 -show_entries packet=pts_time");
    std::ranges::sort(stated);
    ASSERT_EQ(shown.size(), stated.size());
    const auto apart = [](double got, double expected) { return std::abs(got - expected) > 0.001; };
    const auto late = std::ranges::mismatch(shown, stated, std::not_fn(apart));
    EXPECT_TRUE(late.in1 == shown.end()) << "GStreamer shows picture " << late.in1 - shown.begin() << " at "
                                         << *late.in1 << " s, which the file shows at " << *late.in2 << " s";
}

/// GStreamer decodes all that ffmpeg does, and shows the pictures in order unless `inOrder` is false. A piece of the
/// sound may begin up to `soundOverlap` before the one before it ends. With `gapsHeard`, it leaves the gaps in the
/// sound that ffprobe reads.
void expectDecodedByGStreamer(const std::string& output, const Probed& file, bool inOrder = true,
                              double soundOverlap = 0.002, bool gapsHeard = false)
{
    const TempDir decoded;
    const Decoded got = decodedByGStreamer(decoded, output, file);
    EXPECT_EQ(got.pictures, int(file.pictureTimes.size()));
    if (!file.soundTimes.empty()) {
        EXPECT_NEAR(got.soundLength, file.soundLength, kSoundTolerance);
    }
    // The decoder gives the pictures out in the order shown, each later than the one before: a file that times
    // reordered pictures in the order decoded shows two at once and skips a slot.
    EXPECT_EQ(got.shown.size(), size_t(got.pictures));
    if (inOrder) {
        EXPECT_TRUE(std::ranges::adjacent_find(got.shown, std::greater_equal<>()) == got.shown.end())
            << "GStreamer shows the pictures at " << testing::PrintToString(got.shown);
        expectShownWhenStated(output, got.shown);
    }
    // Each piece of the sound begins where the one before it ends, or later: one timed earlier is played over it.
    const auto stepsBack = [&](const Span& before, const Span& after) {
        return after.start < before.start + before.length - soundOverlap;
    };
    const auto back = std::ranges::adjacent_find(got.heard, stepsBack);
    EXPECT_TRUE(back == got.heard.end()) << "GStreamer plays a piece of the sound at " << back->start << " s for "
                                         << back->length << " s, and the next at " << std::next(back)->start << " s";
    // The gaps that ffprobe reads in the sound, GStreamer keeps as long. Where it prints no duration of a piece, the
    // piece lasts as long as most are apart.
    if (!file.soundGaps.empty() && gapsHeard) {
        std::vector<double> starts;
        for (const Span& piece : got.heard)
            starts.push_back(piece.start);
        const double usual = usualSpacing(starts);
        std::vector<std::pair<double, bool>> heardGaps; // And whether the piece before told its length.
        for (size_t piece = 1; piece < got.heard.size(); ++piece) {
            const Span& before = got.heard[piece - 1];
            const double length = before.length > 0 ? before.length : usual;
            if (const double gap = got.heard[piece].start - (before.start + length); gap > kLeastSoundGap)
                heardGaps.emplace_back(gap, before.length > 0);
        }
        ASSERT_EQ(heardGaps.size(), file.soundGaps.size())
            << "GStreamer leaves gaps of " << testing::PrintToString(heardGaps) << " s in the sound";
        for (size_t gap = 0; gap < heardGaps.size(); ++gap) {
            if (heardGaps[gap].second) {
                EXPECT_NEAR(heardGaps[gap].first, file.soundGaps[gap].second, kSoundTolerance)
                    << "how long gap " << gap << " lasts";
            }
        }
    }
}

/// ffmpeg's TS muxer holds the last sound before a gap until the sound after it comes, behind the pictures of the gap:
/// in FLV, which follows the order of the source, GStreamer then plays what follows from times of its own, the sound
/// and a picture or two.
bool playsSoundBeforeTheGapLateInGStreamer(const std::string& source, const std::string& target)
{
    return source == "H264WithB_25_Aac_TsSoundDropsOut" && target == "flv";
}

/// Program streams whose sound starts seconds behind the pictures: GStreamer's reader plays neither these nor ffmpeg's
/// own program stream of such a source (it waits for ever), so ffprobe's reading alone judges them.
bool unplayedByGStreamer(const std::string& source, const std::string& target)
{
    static const std::set<std::string> sources = {
        "H264_25_Aac_TsSound3sTrails", "H264_25_Aac_TsSound3sTrailsThroughZav", "GStreamerH264_25_Aac_TsSound3sTrails",
        "GStreamerH264_25_Aac_TsSound3sTrailsThroughZav"};
    static const std::set<std::string> programStreams = {"ps", "zvps", "gdps", "gaysps"};
    return sources.contains(source) && programStreams.contains(target);
}

/// GStreamer's and ffmpeg's own program streams of sound that starts seconds behind the pictures, which GStreamer's
/// reader does not play either: ffprobe tells where the source's sound starts.
bool sourceUnplayedByGStreamer(const std::string& source)
{
    return source == "GStreamerH264_25_Aac_PsSound3sTrails" || source == "Mpeg2_25_Mp2_PsWithoutMapSound3sTrails";
}

/// MPEG-2 in AVI without B pictures, whose sequence says that a decoder may hold one back: ffmpeg's decoder shows each
/// picture a frame after its chunk, where GStreamer, and ffmpeg's own copy of the file into a container with times,
/// show it at its chunk, beside the sound. So it does of the AVI file made of the kit's frames of it.
bool shownLateByFfmpegAlone(const std::string& source)
{
    static const std::set<std::string> sources = {
        "Mpeg2_15_Mp2_Avi",   "Mpeg2_15_Mp2_AviThroughZav",   "Mpeg2_10_Mp2_Avi",      "Mpeg2_10_Mp2_AviThroughZav",
        "Mpeg2_12_5_Mp2_Avi", "Mpeg2_12_5_Mp2_AviThroughZav", "Mpeg2_Variable_Mp2_Avi"};
    return sources.contains(source);
}

/// MPEG-1 with B pictures in AVI: ffmpeg stamps the first picture at its chunk, yet shows each later one a frame after
/// its own, as it shows every picture of MPEG-2 and MPEG-4 with B pictures. It plays the first a frame before the
/// second, beside the sound as it plays the rest.
bool firstStampedAtItsChunkByFfmpeg(const std::string& source)
{
    static const std::set<std::string> sources = {"Mpeg1WithB_25_Mp2_Avi", "Mpeg1WithB_25_Mp2_AviThroughZav"};
    return sources.contains(source);
}

/// What ffprobe reads of a file; of such an AVI file, what it reads of ffmpeg's copy of it into MOV, or with the first
/// picture a frame before the second.
Probed probedAsPlayed(const TempDir& dir, const std::string& path, const std::string& source)
{
    if (firstStampedAtItsChunkByFfmpeg(source) && path.ends_with(".avi")) {
        Probed file = probed(path);
        std::vector<double> times = file.pictureTimes;
        std::ranges::sort(times);
        if (times.size() > 1)
            *std::ranges::min_element(file.pictureTimes) = times[1] - file.frameLength;
        return file;
    }
    if (!shownLateByFfmpegAlone(source) || !path.ends_with(".avi"))
        return probed(path);
    const std::string copy = dir.file(std::filesystem::path(path).stem().string() + "_copied.mov");
    outputOf(kFfmpeg + "-i " + path + " -c copy " + copy);
    return probed(copy);
}

class Conformance : public testing::TestWithParam<Case> {};

TEST_P(Conformance, FfmpegAndGStreamerGetWhatTheSourceHad)
{
    const Case& test = GetParam();
    const TempDir dir;
    const std::string input = made(test.source);
    const std::string output = dir.file("out." + test.target);
    const std::string frames = dir.file("frames.zav");
    const auto toldOfShapeLeftOut =
        testing::MatchesRegex("zv-convert: [^\n]* loses the shape of the pixels of [^\n]*\n");
    if (test.source.throughZav) {
        const ProcessResult written = zvConvert("zav", input, frames);
        ASSERT_EQ(written.exitCode, 0) << written.err;
        // The frames have no place for the shape either: what their codec cannot state is lost there already.
        if (test.outcome == Outcome::LeavesShapeOut) {
            EXPECT_THAT(written.err, toldOfShapeLeftOut);
        }
    }
    const ProcessResult converted =
        zvConvert(test.target, test.source.throughZav ? frames : input, output, test.streamForm, test.fromPipe);

    if (test.outcome == Outcome::Refuses) {
        EXPECT_EQ(converted.exitCode, 1);
        EXPECT_THAT(converted.err, testing::MatchesRegex("zv-convert: [^\n]+\n"));
        // It says what the destination cannot do, and names the codec as ffprobe does.
        EXPECT_THAT(converted.err, testing::HasSubstr(test.target));
        if (converted.err.find(" video codec of ") != std::string::npos) {
            const std::string codec = probe(input, "v:0", "codec_name");
            EXPECT_THAT(converted.err, testing::HasSubstr("(" + codec.substr(0, codec.find(',')) + ")"));
        }
        EXPECT_FALSE(std::filesystem::exists(output));
        return;
    }
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    // What zv-convert prints besides what it says of the sound.
    std::string unexplained = converted.err;
    if (test.outcome == Outcome::LeavesShapeOut && !test.source.throughZav) {
        EXPECT_THAT(converted.err, toldOfShapeLeftOut);
        unexplained.clear();
    }

    const Probed source = probedAsPlayed(dir, input, test.source.name);
    const Probed file = probedAsPlayed(dir, output, test.source.name);
    if (!source.pictureTimes.empty() && test.target != "wav") {
        ASSERT_FALSE(file.pictureTimes.empty()) << "ffprobe finds no picture in " << output;
        expectPicturesOf(file, source, test.source.heldBack, test.source.cutShort);
        // Pixels that are not square GStreamer too shows as ffprobe reads them in the source.
        const double pixelAspect = displayAspect(input) * source.height / source.width;
        if (test.outcome == Outcome::LeavesShapeOut) {
            // As the pictures' own headers state it: those of these sources call their pixels square.
            EXPECT_NEAR(displayAspect(output), double(file.width) / file.height, 0.001);
        } else {
            EXPECT_NEAR(displayAspect(output), displayAspect(input), 0.001);
            if (std::abs(pixelAspect - 1) > 0.001) {
                EXPECT_NEAR(pixelAspectInGStreamer(output), pixelAspect, 0.001);
            }
        }
        // A stream states no length.
        if (test.target == "asf" && !test.streamForm)
            expectStatedLengthOf(output, file);
        if (test.target == "asf")
            expectPlayedFromTheStart(file);
    }

    if (test.outcome == Outcome::CarriesG711) {
        EXPECT_EQ(unexplained, "");
        expectG711Like(dir, output, file, input, source);
    } else if (test.outcome == Outcome::LeavesSoundOut) {
        EXPECT_THAT(converted.err, testing::MatchesRegex("zv-convert: [^\n]*has no sound[^\n]*\n"));
        EXPECT_TRUE(file.soundTimes.empty());
    } else if (test.outcome == Outcome::LeavesLateSoundOut) {
        // Not that the target cannot carry it: it came too late.
        EXPECT_THAT(converted.err, testing::MatchesRegex("zv-convert: [^\n]* has no sound: the sound of [^\n]* came "
                                                         "after the " +
                                                         test.target + " stream had begun without it\n"));
        EXPECT_TRUE(file.soundTimes.empty());
    } else if (!source.soundTimes.empty()) {
        EXPECT_EQ(unexplained, "");
        const bool silenceForGaps = !source.soundGaps.empty() && file.soundGaps.empty();
        // AVI's sound that starts behind the pictures begins with silence as long.
        const bool ledIn = test.target == "avi" && !source.pictureTimes.empty() && !source.soundTimes.empty() &&
                           soundStart(source) > kSoundTolerance;
        expectSoundOf(silenceForGaps ? withSilenceAsGaps(output, file)
                      : ledIn        ? withLeadInAsStart(output, file)
                                     : file,
                      source);
        expectNoDriftOfSound(file, source);
        if (test.target == "wav")
            expectRateChannelsAndLoudnessOf(output, input);
        // Where the sound starts apart from the pictures, and where an edit list tells where it starts, GStreamer
        // too starts it as far from them as in the source. Where the two players place the source's sound apart, as
        // in AVI with B frames, whose pictures ffmpeg shows later, ffprobe's reading alone judges the output.
        const bool edited = test.target.starts_with("mp4") || test.target.starts_with("mov");
        const bool checked = !file.pictureTimes.empty() && !source.pictureTimes.empty() &&
                             !unplayedByGStreamer(test.source.name, test.target);
        if (checked && (edited || std::abs(soundStart(source)) > kSoundTolerance)) {
            const std::optional<double> played = sourceUnplayedByGStreamer(test.source.name)
                                                     ? std::optional(soundStart(source))
                                                     : soundStartInGStreamer(input);
            if (played && std::abs(*played - soundStart(source)) <= kSoundTolerance) {
                const std::optional<double> got = soundStartInGStreamer(output, ledIn);
                ASSERT_TRUE(got.has_value()) << "GStreamer plays no picture or no sound of " << output;
                // Silence that leads the sound in is told from it by where the tone sets in, in the source as well:
                // the encoder's delay comes before it in both.
                EXPECT_NEAR(*got, ledIn ? toneSetsIn(input) - std::ranges::min(source.pictureTimes) : *played,
                            kSoundTolerance);
            }
        }
    }
    if (unplayedByGStreamer(test.source.name, test.target))
        return;
    const bool lateBeforeTheGap = playsSoundBeforeTheGapLateInGStreamer(test.source.name, test.target);
    // A file without an index GStreamer reads by scanning its chunks, each of which it takes for a key picture: it
    // shows reordered pictures in the order decoded, as it does those of ffmpeg's own AVI written live. Read as the
    // stream it is, it leaves their order to the decoder.
    const bool readAsStream = test.streamForm && test.target == "avi";
    expectDecodedByGStreamer(output, file, !readAsStream && !lateBeforeTheGap, 0.002,
                             !source.soundGaps.empty() && !lateBeforeTheGap);
    if (readAsStream)
        expectShownInOrderFromAStream(output, file);
}

const std::string kPictures = "-f lavfi -i testsrc2=size=320x240:duration=2:rate=";
const std::string kTone = " -f lavfi -i sine=frequency=440:duration=2:sample_rate=";

Source ffmpeg(const std::string& name, const std::string& extension, const std::string& arguments, int heldBack = 0)
{
    return {name, extension, arguments, false, heldBack};
}

/// The source made into the kit's own frames first, and these converted.
Source throughZav(Source source)
{
    source.name += "ThroughZav";
    source.throughZav = true;
    return source;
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
/// The same without B frames, in AVI, whose empty chunks each leave a frame out.
const Source kVariableAvi =
    ffmpeg("H264_Variable_Aac_Avi", "avi",
           kPictures + "50" + kTone +
               "48000 -vf 'select=lt(t\\,1)*not(mod(n\\,2))+gte(t\\,1)' -fps_mode vfr -c:v libx264 -bf 0 -c:a aac");
/// 2 s at 25 pictures a second, then 2 s at 50: the rate changes after the first second, from which the kit's frames
/// learn it, and the stream states the later one from the start.
const std::string kLateFasterPictures =
    "-f lavfi -i testsrc2=size=320x240:duration=4:rate=50 -f lavfi -i sine=frequency=440:duration=4:sample_rate=48000 "
    "-vf 'select=lt(t\\,2)*not(mod(n\\,2))+gte(t\\,2)' -fps_mode vfr -c:a aac -c:v libx264";
const Source kLateFaster = ffmpeg("H264WithB_25Then50_Aac_Flv", "flv", kLateFasterPictures + " -bf 2");
const Source kLateFasterTs = ffmpeg("H264WithB_25Then50_Aac_Ts", "ts", kLateFasterPictures + " -bf 2");
/// Without B frames, in AVI, whose empty chunks leave out every other frame of the first 2 s.
const Source kLateFasterAvi = ffmpeg("H264_25Then50_Aac_Avi", "avi", kLateFasterPictures + " -bf 0");
const Source kH265 = ffmpeg("H265_25_Aac_Ts", "ts",
                            kPictures + "25" + kTone + "48000 -c:v libx265 -x265-params log-level=none -c:a aac");
const Source kMpeg2 = ffmpeg("Mpeg2_25_Mp2_Ts", "ts", kPictures + "25" + kTone + "48000 -c:v mpeg2video -c:a mp2");
/// MPEG-2 names rates such as 15 by one of its own and a fraction of it.
const Source kMpeg2At15Avi =
    ffmpeg("Mpeg2_15_Mp2_Avi", "avi", kPictures + "15" + kTone + "48000 -c:v mpeg2video -c:a mp2");
const Source kMpeg4 =
    ffmpeg("Mpeg4WithB_25_Mp2_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v mpeg4 -bf 2 -c:a mp2");
const Source kAdpcm =
    ffmpeg("Mpeg4_25_ImaAdpcm_Avi", "avi", kPictures + "25" + kTone + "8000 -c:v mpeg4 -c:a adpcm_ima_wav");
const Source kAlaw =
    ffmpeg("H264_25_Alaw_Avi", "avi", kPictures + "25" + kTone + "8000 -c:v libx264 -bf 0 -c:a pcm_alaw");
const Source kJpeg = ffmpeg("Jpeg_25_Avi", "avi", kPictures + "25 -c:v mjpeg");
const Source kPsMpeg4 =
    ffmpeg("Mpeg4_25_Mp2_PsWithoutMap", "ps", kPictures + "25" + kTone + "48000 -c:v mpeg4 -c:a mp2 -f vob");
/// A time-lapse camera's night: a picture every 30 s for 14 hours, longer than 32 bits of the 90 kHz clock count.
const Source kTimeLapse = ffmpeg("H264_OnePer30s_14h_Ts", "ts",
                                 "-f lavfi -i testsrc2=size=64x64:duration=50400:rate=1/30 -c:v libx264 -bf 0 -g 10");
const Source kMsAdpcm =
    ffmpeg("Mpeg4_25_MsAdpcm_Avi", "avi", kPictures + "25" + kTone + "22050 -c:v mpeg4 -c:a adpcm_ms");
const Source kPcm24 =
    ffmpeg("H264_25_Pcm24_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 0 -c:a pcm_s24le");
const Source kAc3 = ffmpeg("H264_25_Ac3_Ts", "ts", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 0 -c:a ac3");
const Source kFlv =
    ffmpeg("H264WithB_25_Aac_Flv", "flv", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 2 -c:a aac");
const Source kBareH264 =
    ffmpeg("BareH264WithB_30000_1001", "h264", kPictures + "30000/1001 -c:v libx264 -bf 2 -f h264", 2);
const Source kBareH265 =
    ffmpeg("BareH265_25_640x360", "hevc",
           "-f lavfi -i testsrc2=size=640x360:duration=2:rate=25 -c:v libx265 -x265-params log-level=none -f hevc", 2);
const Source kBareMpeg4 = ffmpeg("BareMpeg4_30000_1001", "m4v", kPictures + "30000/1001 -c:v mpeg4 -f m4v", 1);
const Source kBareMpeg4WithB = ffmpeg("BareMpeg4WithB_25", "m4v", kPictures + "25 -c:v mpeg4 -bf 2 -f m4v", 1);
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

const Source kGStreamerMpeg2Ps = {"GStreamerMpeg2_25_Ps", "ps",
                                  "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! "
                                  "mpeg2enc format=3 ! mpegpsmux ! filesink location=",
                                  true};

// AVI, WAV and bare streams as GStreamer writes them.
const std::string kGStreamerSound = "audiotestsrc num-buffers=100 samplesperbuffer=320 ! audio/x-raw,channels=1,";
const Source kGStreamerAlawAvi = {"GStreamerH264_25_Alaw_Avi", "avi",
                                  kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + kGStreamerSound +
                                      "rate=8000 ! alawenc ! mux. avimux name=mux ! filesink location=",
                                  true};
const Source kGStreamerPcmAvi = {"GStreamerH264WithB_25_Pcm_Avi", "avi",
                                 kGStreamerPictures + "bframes=2 ! h264parse ! mux. " + kGStreamerSound +
                                     "rate=16000 ! mux. avimux name=mux ! filesink location=",
                                 true};
// Sound that comes before the first picture: three frames ahead of it in time, and first in GStreamer's AVI.
const Source kSoundAhead =
    ffmpeg("H264_25_Pcm22050_FlvSoundAhead", "flv",
           "-itsoffset 0.12 " + kPictures + "25" + kTone + "22050 -c:v libx264 -bf 0 -c:a pcm_s16le");
// Sound 0.41 s ahead of the pictures: MPEG audio goes out in smaller packets than AAC, and so comes first. ffmpeg's FLV
// sends its sound first too.
const Source kMp2SoundLeads =
    ffmpeg("H264WithB_25_Mp2_TsSoundLeads", "ts",
           "-itsoffset 0.4 " + kPictures + "25" + kTone + "48000 -c:v libx264 -bf 2 -c:a mp2");
const Source kGStreamerPcmFirst = {"GStreamerH264_25_Pcm22050_Avi", "avi",
                                   kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + kGStreamerSound +
                                       "rate=22050 ! mux. avimux name=mux ! filesink location=",
                                   true};
const Source kGStreamerAacAvi = {"GStreamerH264_25_Aac_Avi", "avi",
                                 kGStreamerPictures + "bframes=0 ! h264parse ! mux. audiotestsrc num-buffers=94 "
                                                      "samplesperbuffer=1024 ! audio/x-raw,rate=48000 ! voaacenc ! "
                                                      "aacparse ! mux. avimux name=mux ! filesink location=",
                                 true};
const Source kGStreamerWav = {"GStreamerPcm_Wav", "wav",
                              kGStreamerSound + "rate=16000 ! wavenc ! filesink location=", true};
const Source kGStreamerAlawWav = {"GStreamerAlaw_Wav", "wav",
                                  kGStreamerSound + "rate=8000 ! alawenc ! wavenc ! filesink location=", true};
const Source kGStreamerBareH264 = {
    "GStreamerBareH264WithB_25", "h264",
    kGStreamerPictures + "bframes=2 ! video/x-h264,stream-format=byte-stream ! filesink location=", true, 1};
const Source kGStreamerBareH265 = {"GStreamerBareH265_25_640x360", "h265",
                                   "videotestsrc num-buffers=50 ! video/x-raw,width=640,height=360,framerate=25/1 ! "
                                   "x265enc ! video/x-h265,stream-format=byte-stream ! filesink location=",
                                   true, 1};

/// What tshark reads of one RTP packet.
struct WirePacket {
    int payloadType = 0;
    uint16_t sequence = 0;
    uint32_t ssrc = 0;
    uint32_t timestamp = 0;
    bool marker = false;
    size_t payloadSize = 0;
};

/// The framed packets, one to a UDP datagram, as tshark decodes them.
std::vector<WirePacket> readByTshark(const TempDir& dir, ByteView packets)
{
    std::string dump;
    for (MediaBase::ByteReader in(packets); in.ok() && !in.atEnd();) {
        dump += "000000";
        for (const uint8_t byte : in.bytes(in.be16())) {
            char digits[4];
            std::snprintf(digits, sizeof(digits), " %02x", byte);
            dump += digits;
        }
        dump += "\n";
    }
    const std::string text = dir.write("packets.txt", asBytes(dump));
    outputOf("text2pcap -q -u 5004,5004 " + text + " " + dir.file("packets.pcap"));
    std::istringstream lines(outputOf("tshark -r " + dir.file("packets.pcap") +
                                      " -d udp.port==5004,rtp -T fields -E separator=, -e rtp.p_type -e rtp.ssrc "
                                      "-e rtp.timestamp -e rtp.marker -e udp.length -e rtp.seq 2>/dev/null"));
    std::vector<WirePacket> result;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cells(line);
        std::string type, ssrc, timestamp, marker, length, sequence;
        std::getline(cells, type, ',');
        std::getline(cells, ssrc, ',');
        std::getline(cells, timestamp, ',');
        std::getline(cells, marker, ',');
        std::getline(cells, length, ',');
        std::getline(cells, sequence, ',');
        result.push_back({std::stoi(type), uint16_t(std::stoul(sequence)), uint32_t(std::stoul(ssrc, nullptr, 16)),
                          uint32_t(std::stoul(timestamp)), marker == "1" || marker == "True",
                          std::stoul(length) - 8 - 12});
    }
    return result;
}

struct RtpCase {
    Source source;
    int audioPayloadType = 0; ///< 0 without sound.
    StreamParser::EncodeType audioCodec = StreamParser::EncodeType::Unknown;
    int sampleRate = 0;
};

void PrintTo(const RtpCase& test, std::ostream* out)
{
    *out << test.source.name;
}

class RtpConformance : public testing::TestWithParam<RtpCase> {};

/// Pixels of 4:3 in an AVI file whose video properties alone state it, where the stream says nothing of them.
const Source kShapedByItsHeader = {.name = "H264_25_AviShapedByItsHeader",
                                   .extension = "avi",
                                   .maker = "-f lavfi -i testsrc2=size=320x240:duration=2:rate=25 -c:v libx264 -bf 0",
                                   .copiedFrom = "ts",
                                   .copiedWith = " -aspect 16:9"};

// Each medium is a stream of its own, stamped at its own clock (RFC 3550, 3551, 6184, 3640), and the kit's RTP reader
// takes back every picture and all the sound.
TEST_P(RtpConformance, TsharkFindsAStreamForEachMediumTimedByItsClock)
{
    const RtpCase& test = GetParam();
    const TempDir dir;
    const std::string input = made(test.source);
    const std::string output = dir.file("out.rtp");
    const ProcessResult converted = run(buildPath("bin/zv-convert") + " --to rtp " + input + " " + output);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const Bytes packets = readFile(output);
    const Probed source = probed(input);

    std::map<uint32_t, std::vector<WirePacket>> streams;
    for (const WirePacket& packet : readByTshark(dir, packets))
        streams[packet.ssrc].push_back(packet);
    ASSERT_EQ(streams.size(), test.audioPayloadType != 0 ? 2 : 1);
    std::vector<WirePacket> video;
    std::vector<WirePacket> sound;
    for (const auto& [ssrc, stream] : streams) {
        const int type = stream.front().payloadType;
        EXPECT_TRUE(std::ranges::all_of(stream, [&](const WirePacket& packet) { return packet.payloadType == type; }));
        for (size_t at = 1; at < stream.size(); ++at)
            ASSERT_EQ(uint16_t(stream[at].sequence - stream[at - 1].sequence), 1) << "SSRC " << ssrc;
        (type == 96 ? video : sound) = stream;
    }
    ASSERT_FALSE(video.empty());

    // A picture's packets share its time stamp; shown in order, the pictures are one frame apart at 90 kHz.
    std::vector<int64_t> pictureTimes;
    for (const WirePacket& packet : video) {
        if (packet.marker)
            pictureTimes.push_back(int32_t(packet.timestamp - video.front().timestamp));
    }
    EXPECT_GE(int(pictureTimes.size()), int(source.pictureTimes.size()) - test.source.heldBack);
    // Each picture is stamped with the instant at which it is shown, not decoded (RFC 6184, 5.1): in the order sent,
    // as the source's packets state it.
    if (const auto shown = probedNumbers(input, "-select_streams v:0 -show_entries packet=pts_time");
        shown.size() == pictureTimes.size()) {
        for (size_t at = 0; at < shown.size(); ++at)
            ASSERT_NEAR(pictureTimes[at], (shown[at] - shown.front()) * 90000, 1) << "picture " << at;
    }
    std::ranges::sort(pictureTimes);
    const double frameTicks = source.frameLength * 90000;
    for (size_t at = 1; at < pictureTimes.size(); ++at)
        ASSERT_NEAR(pictureTimes[at] - pictureTimes[at - 1], frameTicks, 1) << "picture " << at;

    if (test.audioPayloadType != 0) {
        ASSERT_FALSE(sound.empty());
        EXPECT_EQ(sound.front().payloadType, test.audioPayloadType);
        // Each packet of sound begins where the one before it ends, by the count of its samples; a source's times
        // of 90 kHz may round that by a tick, FLV's of whole milliseconds by one of them.
        const bool isAac = test.audioCodec == StreamParser::EncodeType::Aac;
        const double rounding = test.source.extension == "flv" ? test.sampleRate / 1000.0 : 1;
        for (size_t at = 1; at < sound.size(); ++at) {
            const size_t samples = isAac ? MediaBase::kAacSamplesPerFrame : sound[at - 1].payloadSize;
            ASSERT_NEAR(double(sound[at].timestamp - sound[at - 1].timestamp), double(samples), rounding)
                << "packet " << at;
        }
        const double soundLength =
            double(sound.back().timestamp - sound.front().timestamp) / test.sampleRate +
            (isAac ? double(MediaBase::kAacSamplesPerFrame) : double(sound.back().payloadSize)) / test.sampleRate;
        EXPECT_NEAR(soundLength, source.soundLength, kSoundTolerance);
        const double start = double(int32_t(sound.front().timestamp - video.front().timestamp)) / test.sampleRate -
                             double(pictureTimes.front()) / 90000;
        EXPECT_NEAR(start, soundStart(source), kSoundTolerance);
    }

    // The kit's own reader, told the payload types, as a receiver is by an SDP.
    const int parser = StreamParser_CreateWithType(int(StreamParser::StreamType::Rtp), 0);
    const StreamParser::ParserRtpParam param{.encodeType = int32_t(StreamParser::EncodeType::H264),
                                             .payloadType = 96,
                                             .audioSampleRate = test.sampleRate,
                                             .audioChannels = 1,
                                             .audioPayloadType = test.audioPayloadType,
                                             .audioEncodeType = int32_t(test.audioCodec)};
    ASSERT_EQ(StreamParser_SetRtpParam(parser, 0, &param, sizeof(param)), StreamParser::kOk);
    Bytes pictures;
    std::vector<Bytes> sounds;
    for (MediaBase::ByteReader in(packets); !in.atEnd();) {
        const ByteView packet = in.bytes(in.be16());
        StreamParser_InputData(parser, packet.data(), int(packet.size()));
        for (StreamParser::ParserFrameInfo frame; StreamParser_GetFrame(parser, &frame) == StreamParser::kOk;) {
            if (frame.usable() && frame.frameType == StreamParser::FrameType::Video)
                append(pictures, frame.payloadBytes());
            if (frame.usable() && frame.frameType == StreamParser::FrameType::Audio)
                sounds.push_back(copyOf(frame.payloadBytes()));
        }
    }
    StreamParser_Destroy(parser);
    // RTP has no place for the pixels' shape that the source's container alone states: the pictures' own headers
    // state it.
    EXPECT_NEAR(displayAspect(dir.write("pictures.h264", pictures)), displayAspect(input), 0.001);
    const auto sourcePictures = pictureMd5s(input);
    const auto readPictures = pictureMd5s(pictures, VideoCodec::H264);
    EXPECT_GE(readPictures.size(), sourcePictures.size() - test.source.heldBack);
    EXPECT_TRUE(std::ranges::mismatch(readPictures, sourcePictures).in1 == readPictures.end());
    if (test.audioPayloadType == 0)
        return;
    const bool isAac = test.audioCodec == StreamParser::EncodeType::Aac;
    // Containers such as FLV hold AAC without its ADTS headers.
    const Bytes sourceSound =
        copyOf(asBytes(outputOf(kFfmpeg + "-i " + input + " -map 0:a -c copy -f " + (isAac ? "adts" : "data") + " -")));
    if (isAac) {
        std::vector<Bytes> units;
        for (const Bytes& frame : sounds) {
            for (const ByteView unit : MediaBase::adtsAccessUnits(frame))
                units.push_back(copyOf(unit));
        }
        std::vector<Bytes> sourceUnits;
        for (const ByteView unit : MediaBase::adtsAccessUnits(sourceSound))
            sourceUnits.push_back(copyOf(unit));
        EXPECT_EQ(units, sourceUnits);
    } else {
        Bytes joinedSound;
        for (const Bytes& frame : sounds)
            append(joinedSound, frame);
        EXPECT_EQ(joinedSound, sourceSound);
    }
}

INSTANTIATE_TEST_SUITE_P(, RtpConformance,
                         testing::Values(RtpCase{kAlaw, 8, StreamParser::EncodeType::G711A, 8000},
                                         RtpCase{kH264WithB, 97, StreamParser::EncodeType::Aac, 48000},
                                         RtpCase{kFlv, 97, StreamParser::EncodeType::Aac, 48000},
                                         RtpCase{kGStreamerFlv, 97, StreamParser::EncodeType::Aac, 48000},
                                         RtpCase{kGStreamerTs, 97, StreamParser::EncodeType::Aac, 48000},
                                         RtpCase{kBareH264}, RtpCase{kShapedByItsHeader}),
                         [](const auto& info) { return info.param.source.name; });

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

/// Into FLV, as a file and as a stream.
std::vector<Case> intoFlv(const Source& source)
{
    return {{source, "flv"}, {.source = source, .target = "flv", .streamForm = true}};
}

/// AVI and ASF as targets of B-frame sources, and the sources of AVI, WAV and bare streams that GStreamer writes.
std::vector<Case> moviesAndTheirSources()
{
    const std::vector<std::string> movies = {"avi", "asf"};
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    for (const Source& source : {kH264WithB, kNtsc, kFlv, kGStreamerTs, kGStreamerFlv, kGStreamerPs, kMpeg2, kBareH264})
        add(row(source, movies));
    // The kit's own frames bring B frames in the order decoded, each stamped with when it is shown: the pictures are
    // shown by their order, beside the sound as the source has it.
    add(row(throughZav(kH264WithB), {"avi", "asf", "flv", "ts", "ps", "zvps", "gdps", "gaysps"}));
    for (const Source& source : {kSixty, kAdpcm, kJpeg, kGStreamerVideo})
        add(row(source, {"asf"}));
    // Into TS, PS and "zvps" this sound is encoded, down to its last frame that the samples fill no more than part of;
    // into MP4 and MOV too, where players that read no end of an edit list play the last frame whole.
    for (const Source& source : {kAlaw, kGStreamerAlawAvi})
        add(row(source, {"avi", "asf", "flv", "wav", "ts", "ps", "zvps", "mp4", "mp464", "mp4noseek", "mov", "mov64"}));
    const Source ulaw =
        ffmpeg("H264_25_Ulaw_Avi", "avi", kPictures + "25" + kTone + "8000 -c:v libx264 -bf 0 -c:a pcm_mulaw");
    add(row(ulaw, {"mp4", "mov", "avi", "ts"}));
    add(row(kGStreamerPcmAvi, {"avi", "asf", "wav", "ts", "ps"}));
    add(row(kGStreamerWav, {"wav"}));
    add(row(kGStreamerAlawWav, {"wav"}));
    add(row(ffmpeg("Alaw_Wav", "wav", kTone.substr(1) + "8000 -c:a pcm_alaw"), {"wav"}));
    add(row(kMpeg4, {"mp4", "mov", "avi", "ts"}));
    add(row(kMsAdpcm, {"mp4", "avi", "asf", "wav"}));
    const Source aac = ffmpeg("H264_25_Aac_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 0 -c:a aac");
    for (const Source& source : {aac, kGStreamerAacAvi})
        add(row(source, {"mp4", "mov", "avi", "asf", "flv", "wav"}));
    add(row(kGStreamerBareH264, {"mp4", "mov", "avi", "asf", "flv", "ts"}));
    add(row(kGStreamerBareH265, {"ts", "mp4", "avi", "asf"}, {"mp4", "avi", "asf"}));
    return cases;
}

/// The stream forms of ASF, whose header goes out with the first key picture, before the sound behind it has come,
/// and of AVI, whose header waits for that sound and states no counts, no end and no index: they too play from their
/// first picture or sound, beside reordered pictures, sound ahead of the pictures, and pictures that carry no times.
std::vector<Case> movieStreams()
{
    std::vector<Case> cases;
    for (const Source& source : {kH264WithB, kNtsc, kGStreamerTs, kGStreamerPs, kMp2SoundLeads, kSoundAhead, kMpeg2,
                                 kMpeg4, kBareH264, kBareMpeg4WithB, throughZav(kH264WithB)}) {
        for (const std::string target : {"asf", "avi"})
            cases.push_back({.source = source, .target = target, .streamForm = true});
    }
    return cases;
}

/// Where the writers time pictures and sound: sources whose pictures carry no times but are reordered, variable rates,
/// and the rates that are not whole.
/// Bare H.265 with B frames into the target that the other lists leave out for it.
std::vector<Case> reorderedBareStreams()
{
    std::vector<Case> cases;
    for (const Source& source : {kBareH265, kGStreamerBareH265})
        cases.push_back({source, "zvps"});
    return cases;
}

std::vector<Case> writersTiming()
{
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    add(row(kGStreamerPcmAvi, {"flv", "mp4", "mp464", "mov", "mov64", "zvps"}));
    add(row(kVariable, {"asf", "avi", "flv", "zvps"}));
    add(row(kNtsc, {"zvps"}));
    add(row(kPsMpeg4, {"asf", "zvps"}));
    add(row(kMpeg4, {"zvps", "asf"}));
    add(row(kGStreamerPcmAvi, {"mp4noseek"}));
    add(row(kBareMpeg4, {"zvps"}));
    add(row(kTimeLapse, {"ts", "ps", "zvps", "gdps", "gaysps"}));
    // The kit's own frames state whole rates alone: at 30000/1001 and 24000/1001 a second, and at rates between whole
    // ones as 12.5, 7.5 and 25/3, their pictures last as long as their millisecond stamps tell, into every target, and
    // B frames among them are shown in their order.
    const std::vector<std::string> pictureTargets = {"mp4", "mp464", "mp4noseek", "mov", "mov64", "asf",   "avi",
                                                     "flv", "zvps",  "ts",        "ps",  "gdps",  "gaysps"};
    const std::string tone = kTone + "48000 -c:a aac";
    // Long enough that a rate stated a whole number too low shows by more than a picture's length.
    const std::string slow = "-f lavfi -i testsrc2=size=320x240:duration=6:rate=";
    const std::string slowTone = " -f lavfi -i sine=frequency=440:duration=6:sample_rate=48000 -c:a aac";
    for (const Source& source :
         {kNtsc, ffmpeg("H264_30000_1001_Aac_Ts", "ts", kPictures + "30000/1001" + tone + " -c:v libx264 -bf 0"),
          ffmpeg("H264WithB_30000_1001_Aac_Ts", "ts", kPictures + "30000/1001" + tone + " -c:v libx264 -bf 2"),
          ffmpeg("H264WithB_24000_1001_Aac_Ts", "ts", kPictures + "24000/1001" + tone + " -c:v libx264 -bf 2"),
          ffmpeg("H264WithB_15_2_Aac_Ts", "ts", slow + "15/2" + slowTone + " -c:v libx264 -bf 2")})
        add(row(throughZav(source), pictureTargets));
    // Where the rate changes, each picture is shown at its own stamp, and the B frames among them in their order.
    add(row(throughZav(kVariable), pictureTargets));
    add(row(throughZav(kVariableAvi), pictureTargets));
    // Where pictures are left out at a steady rate, as a camera may, the gap each leaves stays.
    for (const Source& source :
         {ffmpeg("H264_30_OneInSevenLeftOut_Aac_Ts", "ts",
                 kPictures + "30" + tone + " -vf 'select=mod(n\\,7)' -fps_mode vfr -c:v libx264 -bf 0"),
          ffmpeg("H264_25_TwoInTenLeftOut_Aac_Ts", "ts",
                 kPictures + "25" + tone + " -vf 'select=gt(mod(n\\,10)\\,1)' -fps_mode vfr -c:v libx264 -bf 0")})
        add(row(throughZav(source), pictureTargets));
    // Where it changes after the first second, and the stream states the later rate from the start, the same.
    for (const Source& source : {kLateFaster, kLateFasterTs, kLateFasterAvi}) {
        add(row(throughZav(source), pictureTargets));
        add(row(source, pictureTargets));
    }
    // Where pictures are left out only after the first second, from which the kit's frames learn their rate, or the
    // rate halves there, the pictures after it keep their places in time too.
    const std::string longer = "-f lavfi -i testsrc2=size=320x240:duration=5:rate=30 -f lavfi -i "
                               "sine=frequency=440:duration=5:sample_rate=48000 -c:a aac";
    for (const Source& source : {ffmpeg("H264_30_OneInSevenLeftOutFrom3s_Aac_Ts", "ts",
                                        longer + " -vf 'select=lt(t\\,3)+mod(n\\,7)' -fps_mode vfr -c:v libx264 -bf 0"),
                                 ffmpeg("H264_50Then25_Aac_Ts", "ts",
                                        "-f lavfi -i testsrc2=size=320x240:duration=4:rate=50 -f lavfi -i "
                                        "sine=frequency=440:duration=4:sample_rate=48000 -c:a aac "
                                        "-vf 'select=lt(t\\,2)+not(mod(n\\,2))' -fps_mode vfr -c:v libx264 -bf 0")})
        add(row(throughZav(source), pictureTargets));
    // So too where the pictures come in another order than shown: each keeps the place in the order shown that its
    // stamp gives it.
    add(row(throughZav(ffmpeg("H264WithB_30_OneInSevenLeftOutFrom3s_Aac_Ts", "ts",
                              longer + " -vf 'select=lt(t\\,3)+mod(n\\,7)' -fps_mode vfr -c:v libx264 -bf 2")),
            pictureTargets));
    add(row(throughZav(ffmpeg("H264WithB_50Then25_Aac_Ts", "ts",
                              "-f lavfi -i testsrc2=size=320x240:duration=4:rate=50 -f lavfi -i "
                              "sine=frequency=440:duration=4:sample_rate=48000 -c:a aac "
                              "-vf 'select=lt(t\\,2)+not(mod(n\\,2))' -fps_mode vfr -c:v libx264 -bf 2")),
            {"mp4", "mp464", "mp4noseek", "mov", "mov64", "asf", "flv", "zvps", "ts", "ps", "gdps", "gaysps"}));
    // At low rates a picture lasts longer than the sound may be apart from it: the first picture is shown beside the
    // sound that came with it, before it or just after it, not a picture's length after the sound's start.
    for (const Source& source :
         {ffmpeg("H264_25_2_Aac_Flv", "flv", slow + "25/2" + slowTone + " -c:v libx264 -bf 0"),
          ffmpeg("H264_25_3_Aac_Ts", "ts", slow + "25/3" + slowTone + " -c:v libx264 -bf 0"),
          ffmpeg("H264_10_Aac_Ts", "ts", slow + "10" + slowTone + " -c:v libx264 -bf 0"),
          ffmpeg("H264_8_Aac_Flv", "flv", slow + "8" + slowTone + " -c:v libx264 -bf 0"),
          ffmpeg("H264_5_Aac_TsSoundAfter", "ts", slow + "5 -itsoffset 0.03" + slowTone + " -c:v libx264 -bf 0")})
        add(row(throughZav(source), pictureTargets));
    // Muxers send sound behind the pictures beside it, a packet of it after several pictures: made into the kit's own
    // frames, which place the sound by their order, the sound goes among the pictures by its time, and starts a little
    // after the first picture, where it did beside it.
    for (const auto& [rate, name] : {std::pair{"10", "10"}, {"25/3", "25_3"}, {"8", "8"}, {"25/2", "25_2"}})
        add(row(throughZav(ffmpeg("H264_" + std::string(name) + "_Aac_TsSound39msAfter", "ts",
                                  slow + rate + " -itsoffset 0.039" + slowTone + " -c:v libx264 -bf 0")),
                pictureTargets));
    // FLV stamps its tags when they are decoded, and its pictures say how much later they are shown: the kit's frames
    // carry when each is shown, and where that is 0, 0.
    for (const Source& source : {kFlv, kGStreamerFlv})
        add(row(throughZav(source), pictureTargets));
    // The other muxers' containers: ffmpeg's program stream names no codec, and FLV holds no MPEG-4.
    for (const Source& source : {kGStreamerTs, kGStreamerPs})
        add(row(throughZav(source), pictureTargets));
    add(row(throughZav(kPsMpeg4), pictureTargets, {"flv"}));
    // An AVI's frames carry no times: made into the kit's frames, its pictures are shown by their order, reordered or
    // not, and its sound by its samples, beside them as the file has it.
    const auto except = [&](const std::vector<std::string>& left) {
        std::vector<std::string> targets = pictureTargets;
        std::erase_if(targets,
                      [&](const std::string& target) { return std::ranges::find(left, target) != left.end(); });
        return targets;
    };
    add(row(throughZav(
                ffmpeg("H264WithB_25_Aac_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 2 -c:a aac")),
            pictureTargets));
    // MPEG-1, and MPEG-2 of a sequence that states no low delay, may or may not hold a picture back: the pictures after
    // the first tell which, whether the first sound comes before them or not. FLV holds neither.
    const std::string mp2 = kTone + "48000 -c:a mp2";
    for (const Source& source :
         {ffmpeg("Mpeg1_25_Mp2_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v mpeg1video -c:a mp2"),
          ffmpeg("Mpeg1_25_Mp2_Mpg", "mpg", kPictures + "25" + mp2 + " -f mpeg -c:v mpeg1video"), kMpeg2,
          kGStreamerMpeg2Ps})
        add(row(throughZav(source), pictureTargets, {"flv"}));
    const Source mpeg1WithB = ffmpeg("Mpeg1WithB_25_Mp2_Avi", "avi", kPictures + "25" + mp2 + " -c:v mpeg1video -bf 2");
    for (const Source& source : {mpeg1WithB, throughZav(mpeg1WithB)})
        add(row(source, pictureTargets, {"flv"}));
    // MPEG-2 of such a sequence at low rates, at which ffmpeg's decoder, holding each picture of the AVI file back,
    // shows it later than the sound by more than the sound may be apart: the sound starts with the first picture, as
    // the file has it and GStreamer plays it.
    const auto mpeg2Avi = [&](const std::string& rate, const std::string& name) {
        return ffmpeg("Mpeg2_" + name + "_Mp2_Avi", "avi", kPictures + rate + kTone + "48000 -c:v mpeg2video -c:a mp2");
    };
    for (const Source& source : {mpeg2Avi("10", "10"), mpeg2Avi("12.5", "12_5")})
        add(row(source, pictureTargets, {"flv"}));
    for (const Source& source : {kMpeg2At15Avi, mpeg2Avi("10", "10"), mpeg2Avi("12.5", "12_5")})
        add(row(throughZav(source), pictureTargets, {"flv"}));
    add(row(kMpeg2At15Avi, {"gdps", "gaysps"}));
    for (const Source& source :
         {ffmpeg("Mpeg2WithB_25_Mp2_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v mpeg2video -bf 2 -c:a mp2"),
          kMpeg4})
        add(row(throughZav(source), pictureTargets, {"flv"}));
    add(row(throughZav(kAlaw), except({"gdps", "gaysps"})));
    add(row(throughZav(kGStreamerPcmAvi),
            {"mp4", "mp464", "mp4noseek", "mov", "mov64", "asf", "avi", "flv", "zvps", "ts", "ps"}));
    add(row(throughZav(kGStreamerAacAvi), pictureTargets));
    return cases;
}

/// Sources of the codecs, rates and muxers that the lists above lack, each into every target that ffmpeg and
/// GStreamer read.
std::vector<Case> everyMuxersCodecsAndRates()
{
    const std::vector<std::string> everyTarget = {"mp4", "mp464", "mp4noseek", "mov",  "mov64", "wav",
                                                  "asf", "avi",   "flv",       "zvps", "ts",    "ps"};
    const auto allBut = [&](const std::vector<std::string>& left) {
        std::vector<std::string> targets;
        std::ranges::copy_if(everyTarget, std::back_inserter(targets),
                             [&](const std::string& target) { return std::ranges::find(left, target) == left.end(); });
        return targets;
    };
    const std::string pictures = "video/x-raw,width=320,height=240,framerate=";
    const std::string mp3 = "audiotestsrc num-buffers=200 samplesperbuffer=441 ! audio/x-raw,rate=44100 ! lamemp3enc ! "
                            "mpegaudioparse ! mux. ";
    const std::string aac = "audiotestsrc num-buffers=94 samplesperbuffer=1024 ! audio/x-raw,rate=48000 ! voaacenc ! "
                            "aacparse ! mux. ";
    const Source jpeg = {"GStreamerJpeg_25_Pcm_Avi", "avi",
                         "videotestsrc num-buffers=50 ! " + pictures + "25/1 ! jpegenc ! mux. " + kGStreamerSound +
                             "rate=16000 ! mux. avimux name=mux ! filesink location=",
                         true};
    const Source ntsc = {"GStreamerH264WithB_30000_1001_Mp3_Ts", "ts",
                         "videotestsrc num-buffers=60 ! " + pictures +
                             "30000/1001 ! x264enc bframes=2 ! h264parse ! mux. " + mp3 +
                             "mpegtsmux name=mux ! filesink location=",
                         true};
    const Source sixty = {"GStreamerH264_60_Mp2_Ps", "ps",
                          "videotestsrc num-buffers=120 ! " + pictures +
                              "60/1 ! x264enc bframes=0 ! h264parse ! mux. audiotestsrc num-buffers=100 "
                              "samplesperbuffer=960 ! audio/x-raw,rate=48000 ! twolamemp2enc ! mpegaudioparse ! mux. "
                              "mpegpsmux name=mux ! filesink location=",
                          true};
    // GStreamer's MPEG-4 encoder gives its pictures no times, so its muxers cannot place them beside sound.
    const Source mpeg4 = {"GStreamerMpeg4_25_Avi", "avi",
                          "videotestsrc num-buffers=50 ! " + pictures +
                              "25/1 ! avenc_mpeg4 ! mpeg4videoparse ! avimux ! filesink location=",
                          true};
    const Source h265 = {"GStreamerH265_25_Aac_Ts", "ts",
                         "videotestsrc num-buffers=50 ! " + pictures + "25/1 ! x265enc ! h265parse ! mux. " + aac +
                             "mpegtsmux name=mux ! filesink location=",
                         true};
    const Source variable = {
        "GStreamerH264WithB_Variable_Aac_Ts",
        "ts",
        "videoconvert ! x264enc bframes=2 ! h264parse ! mux. " + aac + "mpegtsmux name=mux ! filesink location=",
        true,
        0,
        kPictures +
            "50 -vf 'select=lt(t\\,1)*not(mod(n\\,2))+gte(t\\,1)' -fps_mode vfr -c:v rawvideo -pix_fmt yuv420p"};
    const std::vector<Source> everywhere = {
        {"GStreamerH264_25_Mp3_Avi", "avi",
         kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + mp3 + "avimux name=mux ! filesink location=", true},
        {"GStreamerH264_25_Mp3_Flv", "flv",
         kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + mp3 + "flvmux name=mux ! filesink location=", true},
        {"GStreamerH264_25_Alaw_Flv", "flv",
         kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + kGStreamerSound +
             "rate=8000 ! alawenc ! mux. flvmux name=mux ! filesink location=",
         true},
        ffmpeg("H264_25_Mp3_Flv", "flv", kPictures + "25" + kTone + "44100 -c:v libx264 -bf 0 -c:a libmp3lame"),
        ffmpeg("H264_25_Alaw_Flv", "flv", kPictures + "25" + kTone + "8000 -c:v libx264 -bf 0 -c:a pcm_alaw"),
        sixty,
    };
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    for (const Source& source : everywhere)
        add(row(source, everyTarget));
    add(row(jpeg, everyTarget, {"flv", "ts", "ps", "zvps"}));
    add(row(mpeg4, allBut({"wav", "zvps"}), {"flv"}));
    add(row(ntsc, allBut({"zvps"})));
    add(row(throughZav(ntsc), {"mp4", "mov", "asf", "avi", "flv", "ts", "ps"}));
    add(row(h265, everyTarget, allBut({"wav", "ts", "ps", "zvps"})));
    add(row(variable, allBut({"asf", "avi", "flv", "zvps"})));
    // The variable rate in FLV and PS too.
    add(row(
        ffmpeg("H264WithB_Variable_Aac_Flv", "flv",
               kPictures + "50" + kTone +
                   "48000 -vf 'select=lt(t\\,1)*not(mod(n\\,2))+gte(t\\,1)' -fps_mode vfr -c:v libx264 -bf 2 -c:a aac"),
        allBut({"asf", "avi", "flv", "zvps"})));
    for (const auto& [muxer, extension, container] :
         {std::tuple("flvmux", "flv", "Flv"), std::tuple("mpegpsmux", "ps", "Ps")}) {
        Source source = variable;
        source.name = std::string("GStreamerH264WithB_Variable_Aac_") + container;
        source.extension = extension;
        source.maker =
            "videoconvert ! x264enc bframes=2 ! h264parse ! mux. " + aac + muxer + " name=mux ! filesink location=";
        add(row(source, allBut({"avi"})));
    }
    // FLV holds no MPEG-2, and WAV holds no pictures.
    const std::vector<std::string> noMpeg2 = {"flv"};
    std::vector<std::string> noBareMpeg2 = noMpeg2;
    noBareMpeg2.push_back("wav");
    // ffmpeg's program stream of MPEG-2, in packs of a DVD's sectors.
    const Source mpeg2 =
        ffmpeg("Mpeg2_25_Mp2_PsWithoutMap", "ps", kPictures + "25" + kTone + "48000 -c:v mpeg2video -c:a mp2 -f vob");
    add(row(mpeg2, everyTarget, noMpeg2));
    // ffmpeg's MPEG files (its default for .mpg) are program streams of the first MPEG standard, whose pack and PES
    // headers are laid out otherwise.
    const std::string mpegFile = kPictures + "25" + kTone + "48000 -c:a mp2 -f mpeg -c:v ";
    add(row(ffmpeg("Mpeg1_25_Mp2_Mpg", "mpg", mpegFile + "mpeg1video"), everyTarget, noMpeg2));
    add(row(ffmpeg("Mpeg2WithB_25_Mp2_Mpg", "mpg", mpegFile + "mpeg2video -bf 2"), everyTarget, noMpeg2));
    // H.264 as the encoders make it by default: three B pictures, of which the middle one is a reference for the
    // others. Theirs are decoded when they are shown, and their PES headers state no decode time. Cameras send 15
    // pictures a second.
    for (const std::string rate : {"25", "15"}) {
        add(row(ffmpeg("H264WithReferenceB_" + rate + "_Aac_Ts", "ts",
                       kPictures + rate + kTone + "48000 -c:v libx264 -c:a aac"),
                everyTarget));
    }
    for (const std::string muxer : {"ts", "ps"}) {
        add(row({"GStreamerH264WithReferenceB_15_Aac_" + std::string(muxer == "ts" ? "Ts" : "Ps"), muxer,
                 "videotestsrc num-buffers=30 ! " + pictures +
                     "15/1 ! x264enc bframes=3 b-pyramid=true ! h264parse ! mux. audiotestsrc num-buffers=94 "
                     "samplesperbuffer=1024 ! audio/x-raw,rate=48000 ! voaacenc ! aacparse ! mux. mpeg" +
                     muxer + "mux name=mux ! filesink location=",
                 true},
                everyTarget));
    }
    add(row(kMpeg2At15Avi, everyTarget, noMpeg2));
    add(row(ffmpeg("Mpeg2WithB_15_Mp2_Ts", "ts", kPictures + "15" + kTone + "48000 -c:v mpeg2video -bf 2 -c:a mp2"),
            everyTarget, noMpeg2));
    // MPEG-2 with B pictures.
    add(row(ffmpeg("Mpeg2WithB_25_Mp2_Ts", "ts", kPictures + "25" + kTone + "48000 -c:v mpeg2video -bf 2 -c:a mp2"),
            everyTarget, noMpeg2));
    add(row(ffmpeg("Mpeg2WithB_25_Mp2_PsWithoutMap", "ps",
                   kPictures + "25" + kTone + "48000 -c:v mpeg2video -bf 2 -c:a mp2 -f vob"),
            everyTarget, noMpeg2));
    // GStreamer's encoder stamps the pictures in the order decoded, and its muxers keep those times.
    const std::string gstreamerMpeg2WithB =
        "videotestsrc num-buffers=50 ! " + pictures + "25/1 ! mpeg2enc format=3 b-per-refframe=2 ! ";
    for (const Source& source :
         {Source{"GStreamerMpeg2WithB_25_Ps", "ps", gstreamerMpeg2WithB + "mpegpsmux ! filesink location=", true},
          Source{"GStreamerMpeg2WithB_25_Ts", "ts",
                 gstreamerMpeg2WithB + "mpegvideoparse ! mpegtsmux ! filesink location=", true},
          Source{"GStreamerMpeg2WithB_25_Avi", "avi",
                 gstreamerMpeg2WithB + "mpegvideoparse ! avimux ! filesink location=", true},
          ffmpeg("BareMpeg2WithB_25", "m2v", kPictures + "25 -c:v mpeg2video -bf 2 -f mpeg2video", 1)})
        add(row(source, everyTarget, noBareMpeg2));
    add(row(ffmpeg("ImaAdpcm_Wav", "wav", kTone.substr(1) + "22050 -c:a adpcm_ima_wav"), {"wav", "zvps"}));
    // Blocks of 4,096 bytes, each a second of sound at 8 kHz.
    add(row(ffmpeg("ImaAdpcmInLongBlocks_Wav", "wav", kTone.substr(1) + "8000 -c:a adpcm_ima_wav -block_size 4096"),
            {"wav", "zvps"}));
    // G.726, whose rate only the bytes a second tell.
    for (const std::string_view kbits : {"24", "32"}) {
        const std::string rate(kbits);
        add(row(ffmpeg("G726At" + rate + "_Wav", "wav", kTone.substr(1) + "8000 -c:a g726 -b:a " + rate + "k"),
                {"wav", "zvps"}));
    }
    const Source gstreamerMpeg2 = {
        "GStreamerMpeg2_25_Mp2_Ts", "ts",
        "videotestsrc num-buffers=50 ! " + pictures +
            "25/1 ! mpeg2enc format=3 ! mpegvideoparse ! mux. audiotestsrc num-buffers=100 samplesperbuffer=960 ! "
            "audio/x-raw,rate=48000 ! twolamemp2enc ! mpegaudioparse ! mux. mpegtsmux name=mux ! filesink location=",
        true};
    add(row(gstreamerMpeg2, everyTarget, noMpeg2));
    add(row(ffmpeg("Mpeg4_25_Aac_Ts", "ts", kPictures + "25" + kTone + "48000 -c:v mpeg4 -c:a aac"), everyTarget,
            {"flv"}));
    const Source bareMpeg4 = {
        "GStreamerBareMpeg4_25", "m4v",
        "videotestsrc num-buffers=50 ! " + pictures + "25/1 ! avenc_mpeg4 ! mpeg4videoparse ! filesink location=", true,
        1};
    add(row(bareMpeg4, everyTarget, {"flv", "wav"}));
    // With B VOPs, timed in 65535ths of a second, of which a frame holds no whole number.
    const auto bareMpeg4WithB = [&](const std::string& name, const std::string& rate) {
        return Source{name, "m4v",
                      "videotestsrc num-buffers=50 ! " + pictures + rate +
                          " ! avenc_mpeg4 max-bframes=2 ! mpeg4videoparse ! filesink location=",
                      true, 1};
    };
    add(row(bareMpeg4WithB("GStreamerBareMpeg4WithB_25", "25/1"), everyTarget, {"flv", "wav"}));
    add(row(bareMpeg4WithB("GStreamerBareMpeg4WithB_30000_1001", "30000/1001"), everyTarget, {"flv", "wav"}));
    // ffmpeg's, whose last picture in the order decoded, held back, is a B VOP shown before the one decoded ahead of
    // it.
    add(row(ffmpeg("BareMpeg4WithB_30000_1001", "m4v", kPictures + "30000/1001 -c:v mpeg4 -bf 2 -f m4v", 1),
            everyTarget, {"flv", "wav"}));
    const Source bareMpeg2 = {"GStreamerBareMpeg2_25", "m2v",
                              "videotestsrc num-buffers=50 ! " + pictures +
                                  "25/1 ! mpeg2enc format=3 ! mpegvideoparse ! filesink location=",
                              true, 1};
    for (const Source& source :
         {bareMpeg2, ffmpeg("BareMpeg2_25", "m2v", kPictures + "25 -c:v mpeg2video -f mpeg2video", 1)})
        add(row(source, everyTarget, noBareMpeg2));
    add(row(ffmpeg("H264WithB_25_Pcm_Avi", "avi", kPictures + "25" + kTone + "16000 -c:v libx264 -bf 2 -c:a pcm_s16le"),
            {"asf", "avi", "flv", "ps", "ts", "wav"}));
    const Source pcmFlv = {"GStreamerH264_25_Pcm_Flv", "flv",
                           kGStreamerPictures + "bframes=0 ! h264parse ! mux. audiotestsrc num-buffers=100 "
                                                "samplesperbuffer=882 ! audio/x-raw,rate=44100,channels=1 ! mux. "
                                                "flvmux name=mux ! filesink location=",
                           true};
    add(row(pcmFlv, everyTarget));
    // 24-bit PCM under the extensible wave format.
    add(row(kPcm24, everyTarget));
    // 30000/1001 and 60 fps in AVI and FLV.
    add(row(ffmpeg("H264_30000_1001_Aac_Avi", "avi",
                   kPictures + "30000/1001" + kTone + "48000 -c:v libx264 -bf 0 -c:a aac"),
            everyTarget));
    const Source gstreamerSixty = {"GStreamerH264_60_Aac_Flv", "flv",
                                   "videotestsrc num-buffers=120 ! " + pictures +
                                       "60/1 ! x264enc bframes=0 ! h264parse ! mux. " + aac +
                                       "flvmux name=mux ! filesink location=",
                                   true};
    add(row(gstreamerSixty, everyTarget));
    const Source gstreamerNtsc = {"GStreamerH264_30000_1001_Alaw_Avi", "avi",
                                  "videotestsrc num-buffers=60 ! " + pictures +
                                      "30000/1001 ! x264enc bframes=0 ! h264parse ! mux. " + kGStreamerSound +
                                      "rate=8000 ! alawenc ! mux. avimux name=mux ! filesink location=",
                                  true};
    add(row(gstreamerNtsc, allBut({"zvps"})));
    const Source ntscFlv = ffmpeg("H264WithB_30000_1001_Aac_Flv", "flv",
                                  kPictures + "30000/1001" + kTone + "48000 -c:v libx264 -bf 2 -c:a aac");
    add(row(ntscFlv, allBut({"zvps"})));
    // The first sound of ffmpeg's FLV comes before the first picture, and through the kit's frames it is timed after
    // that picture is shown: the picture goes first, so that GStreamer does not start the file late.
    add(intoFlv(throughZav(ntscFlv)));
    add(row(throughZav(ntscFlv),
            {"mp4", "mp464", "mp4noseek", "mov", "mov64", "asf", "avi", "zvps", "ts", "ps", "gdps", "gaysps"}));
    add(row(ffmpeg("Mpeg4_60_Pcm_Avi", "avi", kPictures + "60" + kTone + "16000 -c:v mpeg4 -c:a pcm_s16le"),
            allBut({"zvps"}), {"flv"}));
    // MPEG-4 states no frame length, and the header's whole rate is 29.
    add(row(ffmpeg("Mpeg4WithB_30000_1001_Mp2_Avi", "avi",
                   kPictures + "30000/1001" + kTone + "48000 -c:v mpeg4 -bf 2 -c:a mp2"),
            everyTarget, {"flv"}));
    // AVI's empty chunks, each a frame left out of a variable rate, and AVI's MPEG-2, H.265 and H.264 with B pictures.
    add(row(kVariableAvi, everyTarget));
    add(row(ffmpeg("Mpeg2WithB_25_Mp2_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v mpeg2video -bf 2 -c:a mp2"),
            everyTarget, noMpeg2));
    // The variable rate in AVI with B frames, and MPEG-2 in AVI at a variable rate.
    const std::string leftOut =
        kPictures + "50" + kTone + "48000 -vf 'select=lt(t\\,1)*not(mod(n\\,2))+gte(t\\,1)' -fps_mode vfr -c:v ";
    add(row(ffmpeg("H264WithB_Variable_Aac_Avi", "avi", leftOut + "libx264 -bf 2 -c:a aac"), everyTarget));
    add(row(ffmpeg("H264WithB_Variable_Mp2_Avi", "avi", leftOut + "libx264 -bf 2 -c:a mp2"), everyTarget));
    add(row(ffmpeg("Mpeg2_Variable_Mp2_Avi", "avi", leftOut + "mpeg2video -c:a mp2"), everyTarget, noMpeg2));
    add(row(ffmpeg("Mpeg2WithB_Variable_Mp2_Avi", "avi", leftOut + "mpeg2video -bf 2 -c:a mp2"), everyTarget, noMpeg2));
    add(row(ffmpeg("H265WithB_25_Aac_Avi", "avi",
                   kPictures + "25" + kTone + "48000 -c:v libx265 -x265-params log-level=none -tag:v HEVC -c:a aac"),
            everyTarget, allBut({"wav", "ts", "ps", "zvps"})));
    add(row(ffmpeg("H264WithB_25_Aac_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 2 -c:a aac"),
            everyTarget));
    return cases;
}

/// Sound that is decoded where its container cannot go, and sound that nothing here decodes, which is left out aloud
/// by the writers of streams as by those of files.
std::vector<Case> soundDecodedOrToldOf()
{
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    add(row(kAc3, {"asf", "wav", "ts", "ps", "zvps"}));
    add(row(kMsAdpcm, {"mp464", "mp4noseek", "mov", "mov64", "ts", "ps", "zvps", "flv"}, {"flv"}));
    const Source ac3Avi = ffmpeg("Mpeg4_25_Ac3_Avi", "avi", kPictures + "25" + kTone + "32000 -c:v mpeg4 -c:a ac3");
    add(row(ac3Avi, {"mp4", "mov", "avi", "asf", "wav", "ts", "ps", "zvps"}));
    const Source dts =
        ffmpeg("H264_25_Dts_Ts", "ts", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 0 -c:a dca -strict -2 -ac 2");
    const std::vector<std::string> targets = {"mp4", "mp464", "mp4noseek", "mov", "mov64", "avi",
                                              "asf", "flv",   "ts",        "ps",  "zvps"};
    add(row(dts, targets, {}, targets));
    return cases;
}

/// Sound of the other formats that ffmpeg writes into AVI, WAV and FLV, into the streams that transcode it: carried,
/// decoded, or left out aloud, never dropped without a word.
std::vector<Case> soundOfEveryFormat()
{
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    const auto avi = [](const std::string& name, const std::string& sound) {
        return ffmpeg(name, "avi", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 0 -c:a " + sound);
    };
    // Sound of a format that AVI's reader does not know is left out, and said to be.
    const std::vector<std::string> told = {"mp4", "mp464", "mp4noseek", "mov", "mov64", "avi",
                                           "asf", "flv",   "zvps",      "ts",  "ps"};
    std::vector<std::string> toldOrRefused = told;
    toldOrRefused.push_back("wav");
    add(row(avi("H264_25_Float_Avi", "pcm_f32le"), toldOrRefused, {"wav"}, told));
    add(row(avi("H264_25_Pcm32_Avi", "pcm_s32le"), {"mp4", "avi", "asf", "flv", "wav", "ts", "ps", "zvps"}));
    // GStreamer names 24-bit PCM by the plain wave format, whose samples are three bytes wide.
    const std::string pcm24 = "audiotestsrc num-buffers=100 samplesperbuffer=320 ! "
                              "audio/x-raw,format=S24LE,channels=1,rate=16000 ! ";
    const Source gstreamerPcm24 = {"GStreamerH264_25_Pcm24_Avi", "avi",
                                   kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + pcm24 +
                                       "mux. avimux name=mux ! filesink location=",
                                   true};
    add(row(gstreamerPcm24, {"mp4", "avi", "asf", "flv", "wav", "ts", "ps", "zvps"}));
    add(row({"GStreamerPcm24_Wav", "wav", pcm24 + "wavenc ! filesink location=", true}, {"wav", "zvps"}));
    add(row(ffmpeg("Pcm24_Wav", "wav", kTone.substr(1) + "48000 -c:a pcm_s24le"), {"wav", "zvps"}));
    const Source swf =
        ffmpeg("H264_25_SwfAdpcm_Flv", "flv", kPictures + "25" + kTone + "44100 -c:v libx264 -bf 0 -c:a adpcm_swf");
    const std::vector<std::string> everyTarget = {"mp4", "mp464", "mp4noseek", "mov",  "mov64", "wav",
                                                  "asf", "avi",   "flv",       "zvps", "ts",    "ps"};
    add(row(swf, everyTarget));
    // GStreamer's MPEG-4 encoder gives its pictures no times, so its AVI muxer writes all the sound before them.
    const Source soundFirst = {"GStreamerMpeg4_25_Mp3_AviSoundFirst", "avi",
                               "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! "
                               "avenc_mpeg4 ! mpeg4videoparse ! mux. audiotestsrc num-buffers=200 samplesperbuffer=441 "
                               "! audio/x-raw,rate=44100 ! lamemp3enc ! mpegaudioparse ! mux. avimux name=mux ! "
                               "filesink location=",
                               true};
    add(row(soundFirst, everyTarget, {"flv"}));
    return cases;
}

/// Pictures that transport and program streams name by their codec, so that players decode them, or refuse aloud.
std::vector<Case> picturesNamedByTheirCodec()
{
    std::vector<Case> cases = row(kH265, {"zvps"});
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    const std::vector<std::string> mpegStreams = {"ts", "ps", "zvps"};
    add(row(kJpeg, mpegStreams, mpegStreams));
    const Source sorenson = ffmpeg("SorensonH263_25_Flv", "flv", kPictures + "25 -c:v flv1");
    const std::vector<std::string> targets = {"mp4", "avi", "asf", "flv", "ts", "ps", "zvps"};
    add(row(sorenson, targets, targets));
    return cases;
}

/// What zv-convert refuses, and says why: codecs that a container cannot carry, sound for a container that begins with
/// a picture, pictures for one that holds sound alone, and conversions that need an application's components.
std::vector<Case> printedRefusals()
{
    std::vector<Case> cases;
    const auto refused = [&](const Source& source, const std::vector<std::string>& targets) {
        const auto more = row(source, targets, targets);
        cases.insert(cases.end(), more.begin(), more.end());
    };
    refused(kGStreamerMpeg2Ps, {"flv"});
    refused(kBareH265, {"mp4", "mp464", "mp4noseek", "mov", "mov64", "avi", "asf", "flv"});
    refused(kGStreamerBareH265, {"mp464", "mp4noseek", "mov", "mov64", "flv"});
    refused(kWav, {"mp4", "mp464", "mp4noseek", "mov", "mov64", "avi", "asf", "flv", "ts", "ps"});
    refused(kJpeg, {"wav"});
    refused(kGStreamerVideo, {"wav"});
    refused(ffmpeg("Dts_Ts", "ts", kTone.substr(1) + "48000 -c:a dca -strict -2 -ac 2"), {"wav", "zvps", "mp4"});
    refused(kH264WithB, {"ts_new", "ps_new"});
    return cases;
}

std::vector<Case> peerProgramStreams(const std::vector<Case>& cases);

/// Sound of two channels and of rates other than 8 kHz, into the one target that keeps them as they are.
std::vector<Case> soundOfItsOwnRateAndChannels()
{
    const std::string stereo = kTone.substr(1);
    std::vector<Case> cases;
    for (const Source& source : {
             ffmpeg("Pcm_16000_Stereo_Wav", "wav", stereo + "16000 -ac 2 -c:a pcm_s16le"),
             ffmpeg("Alaw_8000_Stereo_Wav", "wav", stereo + "8000 -ac 2 -c:a pcm_alaw"),
             ffmpeg("Aac_44100_Stereo_Ts", "ts", stereo + "44100 -ac 2 -c:a aac"),
             ffmpeg("Mp2_48000_Stereo_Ts", "ts", stereo + "48000 -ac 2 -c:a mp2"),
             Source{"GStreamerPcm_16000_Stereo_Wav", "wav",
                    "audiotestsrc num-buffers=100 samplesperbuffer=320 ! audio/x-raw,channels=2,rate=16000 ! wavenc ! "
                    "filesink location=",
                    true},
         })
        for (Case& each : row(source, {"wav"}))
            cases.push_back(std::move(each));
    return cases;
}

/// MS ADPCM in WAV files, decoded block by block, of one and two channels.
std::vector<Case> msAdpcmInWav()
{
    std::vector<Case> cases;
    for (const Source& source :
         {ffmpeg("MsAdpcm_22050_Wav", "wav", kTone.substr(1) + "22050 -c:a adpcm_ms"),
          ffmpeg("MsAdpcm_44100_Stereo_Wav", "wav", kTone.substr(1) + "44100 -ac 2 -c:a adpcm_ms")})
        for (Case& each : row(source, {"wav", "zvps"}))
            cases.push_back(std::move(each));
    return cases;
}

/// Bare H.264 whose pictures are so large that its codec shows only a few megabytes into the stream.
std::vector<Case> largePictures()
{
    const std::string lossless =
        "-f lavfi -i testsrc2=size=1280x800:duration=0.4:rate=25 -c:v libx264 -qp 0 -pix_fmt yuv444p -f h264 -vf "
        "noise=allf=t:alls=";
    std::vector<Case> cases;
    for (const auto& [source, targets] :
         {std::pair{ffmpeg("BareH264_25_Lossless_300KB", "h264", lossless + "1", 2),
                    std::vector<std::string>{"mp4", "mp464", "mp4noseek", "mov", "mov64", "avi", "asf", "flv", "ts",
                                             "ps", "zvps"}},
          std::pair{ffmpeg("BareH264_25_Lossless_1800KB", "h264", lossless + "10", 2),
                    std::vector<std::string>{"mp4", "ts"}}})
        for (Case& each : row(source, targets))
            cases.push_back(std::move(each));
    return cases;
}

/// ffmpeg's DVD program streams in packs of other sizes than a DVD's sectors.
std::vector<Case> packsOfOtherSizes()
{
    const std::vector<std::string> targets = {"mp4", "mov", "avi", "asf", "flv", "wav", "ts", "ps", "zvps"};
    std::vector<Case> cases;
    for (const std::string size : {"1024", "4096"}) {
        const Source source =
            ffmpeg("Mpeg2_25_Mp2_Dvd_Packs" + size, "vob",
                   kPictures + "25" + kTone + "48000 -c:v mpeg2video -c:a mp2 -f dvd -packetsize " + size);
        for (Case& each : row(source, targets, {"flv"}))
            cases.push_back(std::move(each));
    }
    return cases;
}

/// Fragmented MP4, as HLS and DASH segments carry it, from both muxers.
std::vector<Case> fragmentedMp4()
{
    const std::vector<std::string> everyTarget = {"mp4", "mp464", "mp4noseek", "mov",  "mov64", "wav",
                                                  "asf", "avi",   "flv",       "zvps", "ts",    "ps"};
    const std::string fragmented = " -movflags frag_keyframe+delay_moov+default_base_moof -f mp4";
    const Source h264 = ffmpeg("H264WithB_25_Aac_FragmentedMp4", "mp4",
                               kPictures + "25" + kTone + "48000 -c:v libx264 -bf 2 -c:a aac" + fragmented);
    const Source ntsc =
        ffmpeg("H264WithB_30000_1001_Mp3_FragmentedMp4", "mp4",
               kPictures + "30000/1001" + kTone + "44100 -c:v libx264 -bf 2 -c:a libmp3lame" + fragmented);
    const Source h265 =
        ffmpeg("H265_25_Aac_FragmentedMp4", "mp4",
               kPictures + "25" + kTone + "48000 -c:v libx265 -x265-params log-level=none -c:a aac" + fragmented);
    const Source gstreamer = {"GStreamerH264WithB_25_Aac_FragmentedMp4", "mp4",
                              kGStreamerPictures + "bframes=2 ! h264parse ! mux. audiotestsrc num-buffers=94 "
                                                   "samplesperbuffer=1024 ! audio/x-raw,rate=48000 ! voaacenc ! "
                                                   "aacparse ! mux. mp4mux name=mux fragment-duration=500 ! "
                                                   "filesink location=",
                              true};
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    for (const Source& source : {h264, ntsc})
        add(row(source, everyTarget));
    // GStreamer's fragments have no edit list, so the sound begins 80 ms before the first picture: GStreamer drops that
    // much of it from any TS, FLV or program stream of such a source (ffmpeg's own TS of it too).
    add(row(gstreamer, {"wav", "avi", "asf", "mp4", "mp464", "mp4noseek", "mov", "mov64"}));
    add(row(h265, everyTarget, {"mp4", "mp464", "mp4noseek", "mov", "mov64", "asf", "avi", "flv"}));
    return cases;
}

/// Sound that a source leaves out for 15 s while its pictures go on, from both muxers: the writers keep the gap, and
/// the sound after it stays at its time.
std::vector<Case> soundLeftOut()
{
    const std::string pictures = "-f lavfi -i testsrc2=size=320x240:duration=20:rate=25";
    const std::string tone = " -f lavfi -i sine=frequency=440:duration=20:sample_rate=";
    const std::string dropsOut = " -af aselect='not(between(t\\,2\\,17))' -c:v libx264";
    const Source ffmpegDropsOut =
        ffmpeg("H264WithB_25_Aac_TsSoundDropsOut", "ts", pictures + tone + "48000" + dropsOut + " -bf 2 -c:a aac");
    // Sound that the writers encode anew: AC-3 as AAC for MP4 and MOV and as MPEG audio for the program streams, and
    // G.711 as MPEG audio for TS too.
    const Source ac3DropsOut =
        ffmpeg("H264WithB_25_Ac3_TsSoundDropsOut", "ts", pictures + tone + "48000" + dropsOut + " -bf 2 -c:a ac3");
    const Source alawDropsOut =
        ffmpeg("H264_25_Alaw_FlvSoundDropsOut", "flv", pictures + tone + "8000" + dropsOut + " -bf 0 -c:a pcm_alaw");
    // Two stretches of sound, the second from 17 s on, whose times the joint keeps as they are.
    const std::string stretch = "audiotestsrc samplesperbuffer=1024 ";
    const std::string rate = "! audio/x-raw,rate=48000 ! sound. ";
    const Source gstreamerDropsOut = {
        "GStreamerH264_25_Aac_TsSoundDropsOut", "ts",
        "videotestsrc num-buffers=500 ! video/x-raw,width=320,height=240,framerate=25/1 ! x264enc bframes=0 ! "
        "h264parse ! mux. concat name=sound adjust-base=false ! audio/x-raw,rate=48000 ! voaacenc ! aacparse ! mux. " +
            stretch + "num-buffers=94 " + rate + stretch + "num-buffers=141 timestamp-offset=17000000000 " + rate +
            "mpegtsmux name=mux ! filesink location=",
        true};
    std::vector<Case> cases;
    const auto add = [&](const Source& source, const std::vector<std::string>& targets) {
        for (const Case& each : row(source, targets))
            cases.push_back(each);
    };
    for (const Source& source : {ffmpegDropsOut, gstreamerDropsOut})
        add(source, {"mp4", "mp464", "mp4noseek", "mov", "mov64", "wav", "asf", "avi", "flv", "zvps", "ts", "ps",
                     "gdps", "gaysps"});
    add(ac3DropsOut, {"mp4", "mov", "ps", "zvps", "ts", "avi"});
    add(alawDropsOut, {"mp4", "mov", "ts", "ps", "zvps", "avi", "flv"});
    return cases;
}

/// Sound that begins well before or after the first picture, from both muxers: the writers keep it as far from the
/// pictures as it was.
std::vector<Case> soundBesideThePictures()
{
    const std::string offset = " -itsoffset 0.4";
    const std::string h264 = " -c:v libx264 -bf 2 -c:a aac";
    const Source ffmpegLeads = ffmpeg("H264WithB_25_Aac_TsSoundLeads", "ts",
                                      offset.substr(1) + " " + kPictures + "25" + kTone + "48000" + h264);
    const Source ffmpegFlvLeads =
        ffmpeg("H264_25_Aac_FlvSoundLeads", "flv",
               offset.substr(1) + " " + kPictures + "25" + kTone + "48000 -c:v libx264 -bf 0 -c:a aac");
    const Source ffmpegTrails =
        ffmpeg("H264WithB_25_Aac_TsSoundTrails", "ts", kPictures + "25" + offset + kTone + "48000" + h264);
    const std::string tone = "audiotestsrc num-buffers=94 samplesperbuffer=1024 ";
    const std::string aac = "! audio/x-raw,rate=48000 ! voaacenc ! aacparse ! mux. ";
    const Source gstreamerTrails = {"GStreamerH264_25_Aac_TsSoundTrails", "ts",
                                    kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + tone +
                                        "timestamp-offset=500000000 " + aac + "mpegtsmux name=mux ! filesink location=",
                                    true};
    const auto gstreamerLeads = [&](const std::string& name, const std::string& extension, const std::string& offset,
                                    const std::string& muxer) {
        return Source{name, extension,
                      "videotestsrc num-buffers=50 timestamp-offset=" + offset +
                          " ! video/x-raw,width=320,height=240,framerate=25/1 ! x264enc bframes=2 ! h264parse ! mux. " +
                          tone + aac + muxer + " name=mux ! filesink location=",
                      true};
    };
    const std::vector<std::string> movies = {"mp4", "mp464", "mp4noseek", "mov", "mov64"};
    std::vector<std::string> timed = movies;
    timed.insert(timed.end(), {"ts", "ps", "zvps", "flv", "asf", "avi"});
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    for (const Source& source : {ffmpegTrails, gstreamerTrails})
        add(row(source, timed));
    // Sound that starts 3 s behind the pictures, later than the writers wait for it before they begin.
    const Source ffmpegFarBehind = ffmpeg("H264_25_Aac_TsSound3sTrails", "ts",
                                          "-f lavfi -i testsrc2=size=320x240:duration=5:rate=25 -itsoffset 3" + kTone +
                                              "48000 -c:v libx264 -bf 0 -c:a aac");
    add(row(ffmpegFarBehind, {"mp4", "mp464", "mp4noseek", "mov", "mov64", "flv", "asf", "avi", "ts", "ps", "zvps"}));
    // AVI's stream form states its streams when its header goes out: from a file, which can be read ahead, that waits
    // for such sound; from a pipe it goes out after two seconds of pictures, and the sound has no place.
    cases.push_back({.source = ffmpegFarBehind, .target = "avi", .streamForm = true});
    cases.push_back({.source = ffmpegFarBehind,
                     .target = "avi",
                     .outcome = Outcome::LeavesLateSoundOut,
                     .streamForm = true,
                     .fromPipe = true});
    // The same from the other containers that name their sound ahead of it, into the stream whose tables go out before
    // the sound comes: they must name it as the later ones do.
    const std::string farBehind = "-f lavfi -i testsrc2=size=320x240:duration=5:rate=25 -itsoffset 3" + kTone;
    const auto gstreamerFarBehind = [&](const std::string& name, const std::string& extension,
                                        const std::string& muxer) {
        return Source{name, extension,
                      "videotestsrc num-buffers=125 ! video/x-raw,width=320,height=240,framerate=25/1 ! x264enc "
                      "bframes=0 ! h264parse ! mux. " +
                          tone + "timestamp-offset=3000000000 " + aac + muxer + " name=mux ! filesink location=",
                      true};
    };
    const Source gstreamerTsFarBehind = gstreamerFarBehind("GStreamerH264_25_Aac_TsSound3sTrails", "ts", "mpegtsmux");
    const std::vector<Source> namedAhead = {
        ffmpeg("H264_25_Aac_AviSound3sTrails", "avi", farBehind + "48000 -c:v libx264 -bf 0 -c:a aac"),
        ffmpeg("H264_25_Alaw_AviSound3sTrails", "avi", farBehind + "8000 -c:v libx264 -bf 0 -c:a pcm_alaw"),
        ffmpeg("H264_25_Aac_FlvSound3sTrails", "flv", farBehind + "48000 -c:v libx264 -bf 0 -c:a aac"),
        gstreamerTsFarBehind,
        gstreamerFarBehind("GStreamerH264_25_Aac_PsSound3sTrails", "mpg", "mpegpsmux"),
        gstreamerFarBehind("GStreamerH264_25_Aac_FlvSound3sTrails", "flv", "flvmux"),
        gstreamerFarBehind("GStreamerH264_25_Aac_FragmentedMp4Sound3sTrails", "mp4", "mp4mux fragment-duration=1000"),
    };
    for (const Source& source : namedAhead)
        add(row(source, {"ts"}));
    // And from those that do not name it ahead of it, the kit's own frames among them: a file's first pictures wait for
    // its sound as long as it trails them, in every target.
    std::vector<std::string> leading = movies;
    leading.insert(leading.end(), {"ts", "ps", "gdps", "zvps", "gaysps", "flv", "asf", "avi"});
    for (const Source& source : {ffmpegFarBehind, gstreamerTsFarBehind})
        add(row(throughZav(source), leading));
    for (const Source& source : {gstreamerTsFarBehind, throughZav(ffmpegFarBehind)})
        cases.push_back({.source = source, .target = "avi", .streamForm = true});
    // From a pipe the kit's frames cannot be read ahead: their pictures wait two seconds, and the sound that comes
    // after that keeps its distance from them all the same. A transport stream's tables, which went out before it
    // came, do not name it: GStreamer takes the tables that do for a new program and plays no sound.
    for (const Source& source : {ffmpegFarBehind, gstreamerTsFarBehind}) {
        for (const std::string& target : leading) {
            if (target != "ts")
                cases.push_back({.source = throughZav(source), .target = target, .fromPipe = true});
        }
    }
    // And into the stream forms: AVI's, whose header has gone out without the sound, says that it left it out.
    const Source kitFramesFarBehind = throughZav(ffmpegFarBehind);
    for (const char* target : {"flv", "asf", "zvps"})
        cases.push_back({.source = kitFramesFarBehind, .target = target, .streamForm = true, .fromPipe = true});
    cases.push_back({.source = kitFramesFarBehind,
                     .target = "avi",
                     .outcome = Outcome::LeavesLateSoundOut,
                     .streamForm = true,
                     .fromPipe = true});
    // From a pipe the pictures wait two seconds, and the tables that go out then name the sound that the source's own
    // tables name ahead of it.
    for (const char* target : {"ts", "ps", "gdps", "gaysps"})
        cases.push_back({.source = ffmpegFarBehind, .target = target, .fromPipe = true});
    cases.push_back({.source = gstreamerTsFarBehind, .target = "gdps", .fromPipe = true});
    for (const Source& source :
         {ffmpeg("Mpeg2_25_Mp2_PsWithoutMapSound3sTrails", "ps", farBehind + "48000 -c:v mpeg2video -c:a mp2 -f vob"),
          ffmpeg("H264_25_Mp3_FlvSound3sTrails", "flv", farBehind + "44100 -c:v libx264 -bf 0 -c:a libmp3lame")})
        add(row(source, {"ts"}));
    // GStreamer's TS writes its first tables with the first key picture, behind the packets of the sound before it.
    for (const Source& source :
         {ffmpegLeads, kMp2SoundLeads, ffmpegFlvLeads,
          gstreamerLeads("GStreamerH264WithB_25_Aac_FlvSoundLeads", "flv", "400000000", "flvmux"),
          gstreamerLeads("GStreamerH264WithB_25_Aac_TsSoundLeads", "ts", "500000000", "mpegtsmux")})
        add(row(source, leading));
    // Sources of the same kinds as ZVAV frames, which time the sound by their order alone: the sound before the first
    // picture plays until that picture is shown.
    const Source mp2Leads =
        ffmpeg("H264_25_Mp2_TsSoundLeads", "ts",
               offset.substr(1) + " " + kPictures + "25" + kTone + "48000 -c:v libx264 -bf 0 -c:a mp2");
    const Source gstreamerTsLeads = {
        "GStreamerH264_25_Aac_TsSoundLeads", "ts",
        "videotestsrc num-buffers=50 timestamp-offset=500000000 ! "
        "video/x-raw,width=320,height=240,framerate=25/1 ! x264enc bframes=0 ! h264parse ! "
        "mux. " +
            tone + aac + "mpegtsmux name=mux ! filesink location=",
        true};
    // And three seconds ahead, longer than the converter's writers hold sound for a picture.
    const Source ffmpegFarAhead = ffmpeg("H264_25_Aac_TsSound3sLeads", "ts",
                                         "-itsoffset 3 " + kPictures +
                                             "25 -f lavfi -i sine=frequency=440:duration=5:sample_rate=48000 -c:v "
                                             "libx264 -bf 0 -c:a aac");
    const Source gstreamerFarAhead = {"GStreamerH264_25_Aac_FlvSound3sLeads", "flv",
                                      "videotestsrc num-buffers=50 timestamp-offset=3000000000 ! "
                                      "video/x-raw,width=320,height=240,framerate=25/1 ! x264enc bframes=0 ! h264parse "
                                      "! mux. audiotestsrc num-buffers=235 samplesperbuffer=1024 " +
                                          aac + "flvmux name=mux ! filesink location=",
                                      true};
    for (const Source& source : {mp2Leads, ffmpegFlvLeads, gstreamerTsLeads})
        add(row(throughZav(source), leading));
    // With B frames, whose frames are stamped in the order shown: the sound leads the first picture shown.
    for (const Source& source :
         {ffmpegLeads, kMp2SoundLeads,
          gstreamerLeads("GStreamerH264WithB_25_Aac_FlvSoundLeads", "flv", "400000000", "flvmux"),
          gstreamerLeads("GStreamerH264WithB_25_Aac_TsSoundLeads", "ts", "500000000", "mpegtsmux")})
        add(row(throughZav(source), leading));
    for (const Source& source : {ffmpegFarAhead, gstreamerFarAhead})
        add(row(throughZav(source), leading));
    // Through ZVAV frames, whose readers place the sound by the frames' order and their stamps, sound that starts
    // behind the first picture keeps its distance from it too.
    for (const Source& source : {ffmpegTrails, gstreamerTrails})
        add(row(throughZav(source), leading));
    // A recording cut within a group of pictures: those before the next key picture come without their parameter sets,
    // and the sound beside them runs a second ahead of it.
    add(row(ffmpeg("H264WithB_25_Mp2_TsCutWithinAGroup", "ts",
                   kPictures + "25" + kTone + "48000 -c:v libx264 -bf 2 -g 25 -c:a mp2 -bsf:v 'noise=drop=lt(n\\,1)'"),
            leading));
    return cases;
}

/// The kit's frames of a low rate whose sound starts within the first picture, later than a player lets pass, from both
/// muxers: the sound keeps its distance from that picture, read from a file or from a pipe.
std::vector<Case> soundWithinTheFirstPicture()
{
    const std::vector<std::string> targets = {"mp4",  "mp464", "mp4noseek", "mov", "mov64", "ts", "ps",
                                              "gdps", "zvps",  "gaysps",    "flv", "asf",   "avi"};
    const Source sources[] = {
        ffmpeg("H264_5_Aac_TsSoundWithinTheFirstPicture", "ts",
               "-f lavfi -i testsrc2=size=320x240:duration=4:rate=5 -itsoffset 0.08" + kTone +
                   "48000 -c:v libx264 -bf 0 -c:a aac"),
        {"GStreamerH264_5_Aac_TsSoundWithinTheFirstPicture", "ts",
         "videotestsrc num-buffers=20 ! video/x-raw,width=320,height=240,framerate=5/1 ! x264enc bframes=0 ! h264parse "
         "! mux. audiotestsrc num-buffers=141 samplesperbuffer=1024 timestamp-offset=80000000 ! "
         "audio/x-raw,rate=48000 ! voaacenc ! aacparse ! mux. mpegtsmux name=mux ! filesink location=",
         true},
    };
    std::vector<Case> cases;
    for (const Source& source : sources) {
        for (const std::string& target : targets) {
            cases.push_back({.source = throughZav(source), .target = target});
            cases.push_back({.source = throughZav(source), .target = target, .fromPipe = true});
        }
        // Straight from the transport stream too, where the sound's lead comes with its own time stamps, into AVI's
        // file and stream forms.
        cases.push_back({.source = source, .target = "avi"});
        cases.push_back({.source = source, .target = "avi", .streamForm = true});
    }
    return cases;
}

/// Sources longer than the others, and slower: sound in hundreds of frames, and pictures of a time-lapse camera, which
/// come seconds behind their sound.
std::vector<Case> longAndSlowSources()
{
    const auto gstreamerTs = [](const std::string& name, int pictures, const std::string& rate, int soundFrames) {
        return Source{
            name, "ts",
            "videotestsrc num-buffers=" + std::to_string(pictures) +
                " ! video/x-raw,width=160,height=120,framerate=" + rate +
                " ! x264enc bframes=2 ! h264parse ! mux. audiotestsrc num-buffers=" + std::to_string(soundFrames) +
                " samplesperbuffer=1024 ! audio/x-raw,rate=48000 ! voaacenc ! aacparse ! mux. mpegtsmux "
                "name=mux ! filesink location=",
            true};
    };
    const std::vector<std::string> everyTarget = {"mp4", "mp464", "mp4noseek", "mov",  "mov64", "wav",
                                                  "asf", "avi",   "flv",       "zvps", "ts",    "ps"};
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    // 8 s of AAC, a packet for each frame: more frames of sound than ASF's object numbers, a byte wide, count.
    add(row(gstreamerTs("GStreamerH264WithB_25_Aac_Ts_8s", 200, "25/1", 375), everyTarget));
    // One picture a second, and one every two: 20 s of sound. GStreamer shows the pictures of TS and program streams
    // at these rates out of their order, those of the source too, and those of FLV at one every two seconds.
    add(row(gstreamerTs("GStreamerH264WithB_1_Aac_Ts_20s", 20, "1/1", 938),
            {"mp4", "mov", "asf", "avi", "flv", "zvps"}));
    add(row(gstreamerTs("GStreamerH264WithB_1_2_Aac_Ts_20s", 10, "1/2", 938), {"mp4", "asf", "avi"}));
    // One picture every 12 s, B frames among them, steps as long as those where recordings are joined. ffprobe reads
    // no size of these pictures beside sound.
    const Source timeLapse = {"GStreamerH264WithB_1_12_Ts", "ts",
                              "videotestsrc num-buffers=20 ! video/x-raw,width=160,height=120,framerate=1/12 ! x264enc "
                              "bframes=2 key-int-max=10 ! h264parse ! mpegtsmux ! filesink location=",
                              true};
    add(row(timeLapse, {"mp4", "mp464", "mp4noseek", "mov", "mov64", "asf", "avi"}));
    // MPEG-2's lower rates, at which a frame of layer III holds half as many samples.
    const Source gstreamerMp3 = {"GStreamerH264_25_Mp3_22050_Flv", "flv",
                                 kGStreamerPictures +
                                     "bframes=0 ! h264parse ! mux. audiotestsrc num-buffers=100 samplesperbuffer=441 ! "
                                     "audio/x-raw,rate=22050 ! lamemp3enc ! mpegaudioparse ! mux. flvmux name=mux ! "
                                     "filesink location=",
                                 true};
    add(row(gstreamerMp3, everyTarget));
    add(row(ffmpeg("H264WithB_25_Mp3_24000_Ts", "ts",
                   kPictures + "25" + kTone + "24000 -c:v libx264 -bf 2 -c:a libmp3lame"),
            everyTarget));
    return cases;
}

/// Sound of more channels than two, which the targets that take fewer mix down; MPEG audio at the quarter rates of
/// MPEG 2.5, whose frames hold half as many samples as those of MPEG-1; and AAC in LOAS frames, as transport streams
/// may carry it. From both muxers where they write it.
std::vector<Case> soundOfOtherLayoutsAndRates()
{
    const std::vector<std::string> everyTarget = {"mp4", "mp464", "mp4noseek", "mov",  "mov64", "wav",
                                                  "asf", "avi",   "flv",       "zvps", "ts",    "ps"};
    const auto withPictures = [](const std::string& name, const std::string& extension, const std::string& rate,
                                 const std::string& codecs) {
        return ffmpeg(name, extension, kPictures + "25" + kTone + rate + " -c:v libx264 " + codecs);
    };
    const std::string gstreamerSound = "audiotestsrc num-buffers=100 samplesperbuffer=";
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    for (const Source& source : {
             withPictures("H264_25_Aac_6_Ts", "ts", "48000", "-bf 0 -c:a aac -ac 6"),
             withPictures("H264_25_Ac3_6_Ts", "ts", "48000", "-bf 0 -c:a ac3 -ac 6"),
             withPictures("H264_25_Pcm_6_Avi", "avi", "48000", "-bf 0 -c:a pcm_s16le -ac 6"),
             Source{"GStreamerH264_25_Pcm_6_Avi", "avi",
                    kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + gstreamerSound +
                        "320 ! audio/x-raw,channels=6,rate=16000 ! mux. avimux name=mux ! filesink location=",
                    true},
             withPictures("H264_25_Mp3_8000_Ts", "ts", "8000", "-bf 0 -c:a libmp3lame"),
             withPictures("H264_25_Mp3_8000_Avi", "avi", "8000", "-bf 0 -c:a libmp3lame"),
             Source{"GStreamerH264_25_Mp3_11025_Ts", "ts",
                    kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + gstreamerSound +
                        "441 ! audio/x-raw,rate=11025 ! lamemp3enc ! mpegaudioparse ! mux. mpegtsmux name=mux ! "
                        "filesink location=",
                    true},
             withPictures("H264WithB_25_AacLatm_Ts", "ts", "48000", "-bf 2 -c:a aac -mpegts_flags latm"),
             withPictures("H264_25_AacLatm_6_44100_Ts", "ts", "44100", "-bf 0 -c:a aac -ac 6 -mpegts_flags latm"),
         })
        add(row(source, everyTarget));
    add(row(
        withPictures("H264_25_Pcm_Quad_Avi", "avi", "48000", "-bf 0 -c:a pcm_s16le -af aformat=channel_layouts=quad"),
        everyTarget));
    // Quad AAC names its speakers in an element that each ADTS frame begins with, which GStreamer's parser of ADTS
    // does not take: in its own TS too. Into the containers that carry it beside the frames, and decoded.
    add(row(withPictures("H264_25_Aac_Quad_Ts", "ts", "48000", "-bf 0 -c:a aac -af aformat=channel_layouts=quad"),
            {"mp4", "mp464", "mp4noseek", "mov", "mov64", "wav", "asf", "avi", "flv"}));
    // ffmpeg's own reader leaves many of the H.264 pictures of its program streams untimed.
    add(row(ffmpeg("Mpeg2_25_Mp3_11025_Ps", "ps",
                   kPictures + "25" + kTone + "11025 -c:v mpeg2video -c:a libmp3lame -f vob"),
            everyTarget, {"flv"}));
    // The same sound alone.
    for (const Source& source : {ffmpeg("Pcm_48000_6_Wav", "wav", kTone.substr(1) + "48000 -ac 6 -c:a pcm_s16le"),
                                 ffmpeg("Mp3_8000_Ts", "ts", kTone.substr(1) + "8000 -c:a libmp3lame"),
                                 ffmpeg("AacLatm_Ts", "ts", kTone.substr(1) + "48000 -c:a aac -mpegts_flags latm")})
        add(row(source, {"wav", "zvps"}));
    return cases;
}

/// Sources from a camera that has run for long: times that start hours from zero, and that pass the largest value that
/// their container's field holds and begin again from zero.
std::vector<Case> timesFarFromZero()
{
    const std::vector<std::string> everyTarget = {"mp4", "mp464", "mp4noseek", "mov", "mov64", "wav",  "asf",
                                                  "avi", "flv",   "zvps",      "ts",  "ps",    "gdps", "gaysps"};
    // The times of TS and program streams pass 2^33 ticks of 90 kHz, 95443.7 s, a second into the source, and in one
    // 2^32 ticks, 47721.9 s; those of FLV pass 2^24 ms, 16777.216 s, past which a byte more holds them.
    const std::string wrapsInTs = " -output_ts_offset 95441.3";
    const std::string wrapsInPs = " -output_ts_offset 95442.5 -f vob";
    const std::string tenHours = " -output_ts_offset 36000";
    const std::string pictures = kPictures + "25" + kTone + "48000 -c:v libx264 ";
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    for (const Source& source :
         {ffmpeg("H264WithB_25_Aac_TsWrapping", "ts", pictures + "-bf 2 -c:a aac" + wrapsInTs),
          ffmpeg("H264_25_Mp2_TsWrapping", "ts", pictures + "-bf 0 -c:a mp2" + wrapsInTs),
          ffmpeg("H264WithB_25_Mp2_PsWrapping", "ps", pictures + "-bf 2 -c:a mp2" + wrapsInPs),
          ffmpeg("H264WithB_25_Aac_TsAtTenHours", "ts", pictures + "-bf 2 -c:a aac" + tenHours),
          ffmpeg("H264WithB_25_Mp2_PsAtTenHours", "ps", pictures + "-bf 2 -c:a mp2 -f vob" + tenHours),
          ffmpeg("H264WithB_25_Aac_FlvPastTheThirdByte", "flv", pictures + "-bf 2 -c:a aac -output_ts_offset 16776")})
        add(row(source, everyTarget));
    add(row(ffmpeg("H264WithB_25_Aac_TsPassing32Bits", "ts", pictures + "-bf 2 -c:a aac -output_ts_offset 47719.5"),
            {"mp4", "mov", "avi", "flv", "ts", "ps", "gdps"}));
    return cases;
}

/// ffmpeg's copy of a source's streams into `extension`, as they stand.
Source copied(Source source, const std::string& name, const std::string& extension)
{
    source.copiedFrom = std::exchange(source.extension, extension);
    source.name = name;
    return source;
}

/// The first half of a source's file, whose last picture may be cut in two.
Source cutShort(Source source)
{
    source.name += "_CutShort";
    source.cutShort = true;
    source.heldBack = 1;
    return source;
}

/// AVI that ffmpeg copies from a transport stream, whose chunks tick at twice the pictures' rate: one in two is empty,
/// a frame left out. And AVI cut short, without its index, as ffmpeg and GStreamer write it, with and without B frames.
std::vector<Case> aviCopiedAndCutShort()
{
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    const std::string h264 = kPictures + "25" + kTone + "48000 -c:v libx264 -c:a aac ";
    const Source copiedWithB = copied(kH264WithB, "H264WithB_25_Aac_TsCopiedToAvi", "avi");
    const Source copiedWithoutB =
        copied(ffmpeg("H264_25_Aac_Ts", "ts", h264 + "-bf 0"), "H264_25_Aac_TsCopiedToAvi", "avi");
    const Source copiedMpeg2 =
        copied(ffmpeg("Mpeg2WithB_25_Mp2_Ts", "ts", kPictures + "25" + kTone + "48000 -c:v mpeg2video -bf 2 -c:a mp2"),
               "Mpeg2WithB_25_Mp2_TsCopiedToAvi", "avi");
    for (const Source& source : {copiedWithB, copiedWithoutB})
        add(row(source, {"mp4", "ts", "flv", "avi"}));
    add(row(copiedMpeg2, {"mp4", "ts"}));
    for (const Source& source : {copiedWithB, copiedWithoutB, ffmpeg("H264WithB_25_Aac_Avi", "avi", h264 + "-bf 2"),
                                 kGStreamerPcmAvi, kGStreamerAacAvi})
        add(row(cutShort(source), {"mp4", "ts", "flv"}));
    add(row(cutShort(copiedMpeg2), {"mp4", "ts"}));
    return cases;
}

/// MPEG-4 whose layer states no fixed rate, in AVI that ffmpeg copies from a transport stream, whose chunks tick at
/// twice the pictures' rate, and from MP4, which keeps the layer headers in the stream's format alone.
std::vector<Case> mpeg4InCopiedAvi()
{
    const std::vector<std::string> everyTarget = {"mp4", "mp464", "mp4noseek", "mov",  "mov64", "wav",
                                                  "asf", "avi",   "flv",       "zvps", "ts",    "ps"};
    const std::vector<std::string> some = {"mp4", "mov", "asf", "avi", "ts", "ps"};
    const auto mpeg4 = [](const std::string& name, const std::string& rate, const std::string& extension,
                          const std::string& codecs) {
        return ffmpeg(name, extension, kPictures + rate + kTone + "48000 -c:v mpeg4 " + codecs);
    };
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    const Source fromTs =
        copied(mpeg4("Mpeg4WithB_25_Aac_Ts", "25", "ts", "-bf 2 -c:a aac"), "Mpeg4WithB_25_Aac_TsCopiedToAvi", "avi");
    const Source fromMp4 = copied(mpeg4("Mpeg4WithB_25_Aac_Mp4", "25", "mp4", "-bf 2 -c:a aac"),
                                  "Mpeg4WithB_25_Aac_Mp4CopiedToAvi", "avi");
    for (const Source& source : {fromTs, fromMp4})
        add(row(source, everyTarget, {"flv"}));
    for (const Source& source :
         {copied(mpeg4("Mpeg4_25_Aac_Ts", "25", "ts", "-c:a aac"), "Mpeg4_25_Aac_TsCopiedToAvi", "avi"),
          copied(mpeg4("Mpeg4WithB_30000_1001_Mp2_Ts", "30000/1001", "ts", "-bf 2 -c:a mp2"),
                 "Mpeg4WithB_30000_1001_Mp2_TsCopiedToAvi", "avi"),
          copied(mpeg4("Mpeg4_30000_1001_Aac_Mp4", "30000/1001", "mp4", "-c:a aac"),
                 "Mpeg4_30000_1001_Aac_Mp4CopiedToAvi", "avi")})
        add(row(source, some));
    add(row(cutShort(fromTs), {"mp4", "ts"}));
    return cases;
}

/// H.265 that ffmpeg copies from a transport stream into AVI, with and without B frames: each chunk but the first
/// begins with a short start code, whose zero in front ends the chunk before it, as each packet does where it copies
/// the stream into another transport stream. Into the targets that carry H.265, and on from the kit's own frames.
std::vector<Case> h265CopiedFromTs()
{
    const std::vector<std::string> everyTarget = {"mp4", "mp464", "mp4noseek", "mov", "mov64", "wav",  "asf",
                                                  "avi", "flv",   "zvps",      "ts",  "ps",    "gdps", "gaysps"};
    const std::vector<std::string> streams = {"ts", "ps", "zvps", "gdps", "gaysps"};
    const std::vector<std::string> refusing = {"mp4", "mp464", "mp4noseek", "mov", "mov64", "asf", "avi", "flv"};
    const std::string h265 = kPictures + "25" + kTone + "48000 -c:a aac -c:v libx265 -x265-params log-level=none";
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    const Source withoutB = ffmpeg("H265_25_Aac_Ts_NoB", "ts", h265 + ":bframes=0");
    for (const Source& source : {copied(kH265, "H265WithB_25_Aac_TsCopiedToAvi", "avi"),
                                 copied(withoutB, "H265_25_Aac_TsCopiedToAvi", "avi")}) {
        add(row(source, everyTarget, refusing));
        add(row(throughZav(source), streams));
    }
    for (const Source& source :
         {copied(kH265, "H265WithB_25_Aac_TsCopiedToTs", "ts"), copied(withoutB, "H265_25_Aac_TsCopiedToTs", "ts")})
        add(row(source, streams));
    // And into a bare stream, whose pictures begin with their delimiters: the last two stay in the parser.
    for (Source source :
         {copied(kH265, "H265WithB_25_TsCopiedToBare", "hevc"), copied(withoutB, "H265_25_TsCopiedToBare", "hevc")}) {
        source.copiedWith = " -map 0:v -f hevc";
        source.heldBack = 2;
        add(row(source, {"ts", "ps", "zvps"}));
    }
    return cases;
}

/// Pictures out of the ordinary: pixels that are not square, fields, sizes of no whole number of macroblocks, rates of
/// no whole number of pictures a second and of one every 2 s, and a codec that no target carries.
std::vector<Case> picturesOutOfTheOrdinary()
{
    const auto pictures = [](const std::string& size, const std::string& rate, const std::string& seconds = "2") {
        return "-f lavfi -i testsrc2=size=" + size + ":duration=" + seconds + ":rate=" + rate +
               " -f lavfi -i sine=frequency=440:duration=" + seconds + ":sample_rate=48000 ";
    };
    const std::string pal = pictures("720x576", "25");
    const std::string odd = pictures("642x362", "25");
    const std::string h265 = "-c:v libx265 -x265-params log-level=none -c:a aac";
    const std::vector<std::string> streams = {"ts", "ps", "zvps"};
    const std::vector<std::string> files = {"mp4", "asf", "avi", "flv", "ts", "ps", "zvps"};
    std::vector<std::string> noFlv = files;
    std::erase(noFlv, "flv");
    const std::string h264 = "-c:v libx264 -bf 2 -c:a aac";
    std::vector<Case> cases;
    const auto add = [&](std::vector<Case> more) { cases.insert(cases.end(), more.begin(), more.end()); };
    // A display of 16:9 from 720 by 576 pixels, as the stream's own headers state it.
    add(row(ffmpeg("H264WithB_25_Aac_Ts_Wide", "ts", pal + "-aspect 16:9 -c:v libx264 -bf 2 -c:a aac"), files));
    add(row(ffmpeg("Mpeg2WithB_25_Mp2_Ts_Wide", "ts", pal + "-aspect 16:9 -c:v mpeg2video -bf 2 -c:a mp2"), noFlv));
    add(row(ffmpeg("Mpeg4WithB_25_Mp2_Avi_Wide", "avi", pal + "-aspect 16:9 -c:v mpeg4 -bf 2 -c:a mp2"),
            {"mp4", "asf", "avi", "ts"}));
    add(row(ffmpeg("H265_25_Aac_Ts_Wide", "ts", pal + "-aspect 16:9 " + h265), streams));
    // And as AVI's video properties alone state it, where the stream says nothing of its pixels, or calls them square.
    // The streams and FLV have no field for it: the pictures' own headers must say it.
    const auto shapedByTheHeader = [](Source source, const std::string& name) {
        Source copy = copied(std::move(source), name, "avi");
        copy.copiedWith = " -aspect 16:9";
        return copy;
    };
    const std::vector<std::string> streamsAndFlv = {"ts", "ps", "zvps", "gdps", "gaysps", "flv"};
    // Into the kit's own frames too, which have no field for it either, and on from them into every target.
    const auto withFrames = [&](const Source& source, const std::vector<std::string>& targets) {
        add(row(source, targets));
        add(row(throughZav(source), targets));
    };
    const std::vector<std::string> pictureTargets = {"mp4", "mp464", "mp4noseek", "mov",  "mov64",  "avi", "asf",
                                                     "ts",  "ps",    "zvps",      "gdps", "gaysps", "flv"};
    add(row(
        shapedByTheHeader(ffmpeg("H264WithB_25_Aac_Ts_576", "ts", pal + h264), "H264WithB_25_Aac_AviShapedByItsHeader"),
        pictureTargets));
    add(row(throughZav(shapedByTheHeader(ffmpeg("H264_25_Aac_Ts_576", "ts", pal + "-c:v libx264 -bf 0 -c:a aac"),
                                         "H264_25_Aac_AviShapedByItsHeader")),
            pictureTargets));
    // Of a 4:3 picture shown as 16:9, with cropping.
    withFrames(shapedByTheHeader(ffmpeg("H264_25_Aac_Ts_642x362", "ts", odd + "-c:v libx264 -bf 0 -c:a aac"),
                                 "H264_25_Aac_642x362_AviShapedByItsHeader"),
               streamsAndFlv);
    withFrames(shapedByTheHeader(ffmpeg("Mpeg4WithB_25_Mp2_Ts_576", "ts", pal + "-c:v mpeg4 -bf 2 -c:a mp2"),
                                 "Mpeg4WithB_25_Mp2_AviShapedByItsHeader"),
               {"ts", "ps"});
    const Source mpeg2 = ffmpeg("Mpeg2WithB_25_Mp2_Ts_576", "ts", pal + "-c:v mpeg2video -bf 2 -c:a mp2");
    withFrames(shapedByTheHeader(mpeg2, "Mpeg2WithB_25_Mp2_AviShapedByItsHeader"), {"ts", "ps", "zvps"});
    // And H.265, whose shape AVI's video properties alone state.
    withFrames(
        shapedByTheHeader(ffmpeg("H265WithB_25_Aac_Ts_576", "ts", pal + h265), "H265WithB_25_Aac_AviShapedByItsHeader"),
        {"ts", "ps", "zvps", "gdps", "gaysps"});
    // MPEG-1 states the pixels of 16:9 pictures of 720 by 576.
    add(row(shapedByTheHeader(ffmpeg("Mpeg1_25_Mp2_Mpg_576", "mpg", pal + "-c:v mpeg1video -c:a mp2"),
                              "Mpeg1_25_Mp2_AviShapedByItsHeader"),
            {"ts", "ps", "zvps"}));
    // MPEG-2 states the display's aspect as 4:3, 16:9 or 2.21:1 only.
    Source twoToOne = shapedByTheHeader(mpeg2, "Mpeg2WithB_25_Mp2_AviShapedByItsHeader2To1");
    twoToOne.copiedWith = " -aspect 2:1";
    for (const Source& source : {twoToOne, throughZav(twoToOne)}) {
        for (Case test : row(source, {"ts", "ps", "zvps"})) {
            test.outcome = Outcome::LeavesShapeOut;
            cases.push_back(test);
        }
    }
    // Two fields to a picture, coded as fields and as frames.
    add(row(ffmpeg("H264WithB_12_5_Aac_TsFields", "ts",
                   pal + "-vf tinterlace=interleave_top -flags +ildct+ilme -c:v libx264 -x264opts interlaced=1 -bf 2 "
                         "-c:a aac"),
            files));
    add(row(ffmpeg("Mpeg2WithB_25_Mp2_TsInterlaced", "ts",
                   pal + "-flags +ildct+ilme -top 1 -c:v mpeg2video -bf 2 -c:a mp2"),
            noFlv));
    // A film at 24000/1001 that the stream tells a decoder to show at 30000/1001, each other picture for three fields.
    // Not into ASF: ffprobe takes a frame of the source for 4/119 s and one of ASF for 1001/24000 s, so that the
    // lengths it measures differ by more than either, where ASF states the true end, two fields after its last picture.
    add(row({"GStreamerMpeg2_24000_1001_PsPulledDown", "ps",
             "videotestsrc num-buffers=48 ! video/x-raw,width=720,height=480,framerate=24000/1001 ! mpeg2enc format=3 "
             "framerate=1 pulldown-3-2=true ! mpegpsmux ! filesink location=",
             true},
            {"mp4", "avi", "ts", "ps"}));
    // Sizes that the streams crop from whole macroblocks.
    add(row(ffmpeg("H264WithB_25_Aac_Ts_642x362", "ts", odd + "-c:v libx264 -bf 2 -c:a aac"), files));
    add(row(ffmpeg("H265_25_Aac_Ts_642x362", "ts", odd + h265), streams));
    add(row(ffmpeg("Mpeg2WithB_25_Mp2_Ts_642x362", "ts", odd + "-c:v mpeg2video -bf 2 -c:a mp2"),
            {"mp4", "avi", "ps"}));
    add(row(ffmpeg("Mpeg4WithB_25_Mp2_Avi_642x362", "avi", odd + "-c:v mpeg4 -bf 2 -c:a mp2"), {"mp4", "asf", "ts"}));
    // Rates of no whole number of pictures a second, and a very low one.
    add(row(ffmpeg("H264WithB_12_5_Aac_Flv", "flv", pictures("320x240", "12.5", "4") + h264), files));
    add(row(ffmpeg("H264WithB_24000_1001_Aac_Flv", "flv", pictures("320x240", "24000/1001", "4") + h264),
            {"mp4", "asf", "avi", "ts"}));
    add(row(ffmpeg("H264WithB_50_Aac_Avi", "avi", pictures("320x240", "50") + h264), {"mp4", "asf", "flv", "ts"}));
    add(row(ffmpeg("H264_OnePer2s_Aac_Flv", "flv", pictures("320x240", "1/2", "4") + "-c:v libx264 -bf 0 -c:a aac"),
            {"mp4", "asf", "avi", "flv"}));
    // RealMedia's pictures, which no target names, are refused; its AC-3, whose bytes it swaps in pairs, is decoded.
    const std::vector<std::string> refusingRealVideo = {"mp4", "asf", "avi", "flv", "ts", "ps", "zvps"};
    std::vector<std::string> realMediaTargets = refusingRealVideo;
    realMediaTargets.push_back("wav");
    add(row(ffmpeg("Rv10_25_Ac3_Rm", "rm", pictures("320x240", "25") + "-c:v rv10 -c:a ac3"), realMediaTargets,
            refusingRealVideo));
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
    add(row(kMpeg2, with(mp4s, {"wav", "flv", "ts"}), {"flv"}));
    add(row(kMpeg4, {"wav", "flv"}, {"flv"}));
    add(row(kAdpcm, with(mp4s, {"wav", "avi", "flv", "ts", "ps"}), {"flv"}));
    add(row(kJpeg, {"mp4", "mov", "avi"}));
    add(row(kBareH264, with(mp4s, {"wav", "flv", "ts"}), {"wav"}));
    add(row(kBareH265, {"ts"}));
    add(row(kPsMpeg4, {"ts"}));
    add(row(kGStreamerVideo, with(mp4s, {"avi", "flv", "ts"})));
    add(row(kWav, {"wav"}));
    add(row(kAc3, with(mp4s, {"avi", "flv"})));
    // The containers that begin with a picture place the sound that starts ahead of it.
    for (const Source& source : {kSoundAhead, kGStreamerPcmFirst})
        add(row(source, {"asf", "flv", "avi"}));
    add(moviesAndTheirSources());
    add(movieStreams());
    add(aviCopiedAndCutShort());
    add(mpeg4InCopiedAvi());
    add(h265CopiedFromTs());
    add(writersTiming());
    add(reorderedBareStreams());
    add(everyMuxersCodecsAndRates());
    add(fragmentedMp4());
    add(soundBesideThePictures());
    add(soundWithinTheFirstPicture());
    add(soundLeftOut());
    add(soundDecodedOrToldOf());
    add(soundOfEveryFormat());
    add(picturesNamedByTheirCodec());
    add(printedRefusals());
    add(soundOfItsOwnRateAndChannels());
    add(msAdpcmInWav());
    add(largePictures());
    add(packsOfOtherSizes());
    add(longAndSlowSources());
    add(timesFarFromZero());
    add(soundOfOtherLayoutsAndRates());
    add(picturesOutOfTheOrdinary());
    // Program streams, written and read, and MPEG-4 timed by its VOPs.
    for (const Source& source : {kH264WithB, kNtsc, kSixty, kVariable, kGStreamerTs, kGStreamerPs, kFlv, kMpeg2, kH265,
                                 kBareH264, kGStreamerVideo})
        add(row(source, {"ps"}));
    for (const Source& source : {kBareMpeg4, kBareMpeg4WithB})
        add(row(source, with(mp4s, {"avi", "flv", "ts", "ps"}), {"flv"}));
    add(row(kGStreamerMpeg2Ps, with(mp4s, {"ts", "ps", "avi", "asf"})));
    add(row(kH264WithB, {"zvps"}));
    add(row(kGStreamerTs, {"zvps"}));
    // Sound held for a first picture that never comes is written at the end.
    add(row(ffmpeg("Aac_Ts", "ts", kTone.substr(1) + "48000 -c:a aac"), {"zvps"}));
    // Its sound is cut into packets wherever they are full.
    add(row(kPsMpeg4, with(mp4s, {"wav", "avi", "flv", "ps"}), {"flv"}));
    // The other targets that the sources above convert into.
    const std::map<std::string, std::vector<std::string>> moreTargets = {
        {"Aac_44100_Stereo_Ts", {"zvps"}},
        {"Aac_Ts", {"wav"}},
        {"Alaw_8000_Stereo_Wav", {"zvps"}},
        {"Alaw_Wav", {"zvps"}},
        {"BareH264WithB_30000_1001", {"zvps"}},
        {"BareH264_25_Lossless_1800KB", {"asf", "avi", "flv", "mov", "mov64", "mp464", "mp4noseek", "ps", "zvps"}},
        {"BareH265_25_640x360", {"ps"}},
        {"BareMpeg4WithB_25", {"asf", "zvps"}},
        {"BareMpeg4_30000_1001", {"asf", "gaysps", "gdps"}},
        {"GStreamerAlaw_Wav", {"zvps"}},
        {"GStreamerBareH264WithB_25", {"mov64", "mp464", "mp4noseek", "ps", "zvps"}},
        {"GStreamerBareH265_25_640x360", {"ps"}},
        {"GStreamerH264WithB_25_Aac_Flv", {"flv", "ps", "wav", "zvps"}},
        {"GStreamerH264WithB_25_Aac_FlvSoundLeads", {"asf", "flv", "wav"}},
        {"GStreamerH264WithB_25_Aac_FragmentedMp4", {"flv", "ps", "ts", "zvps"}},
        {"GStreamerH264WithB_25_Aac_Ps", {"zvps"}},
        {"GStreamerH264WithB_25_Aac_TsSoundLeads", {"asf", "avi", "flv", "wav"}},
        {"GStreamerH264WithB_30000_1001_Mp3_Ts", {"zvps"}},
        {"GStreamerH264WithB_Variable_Aac_Flv", {"avi"}},
        {"GStreamerH264WithB_Variable_Aac_Ps", {"avi"}},
        {"GStreamerH264WithB_Variable_Aac_Ts", {"asf", "avi", "flv", "zvps"}},
        {"GStreamerH264_25_Aac_Avi", {"mov64", "mp464", "mp4noseek", "ps", "ts", "zvps"}},
        {"GStreamerH264_25_Aac_TsSoundTrails", {"wav"}},
        {"GStreamerH264_25_Pcm22050_Avi", {"mov", "mov64", "mp4", "mp464", "mp4noseek", "ps", "ts", "wav", "zvps"}},
        {"GStreamerH264_25_Pcm24_Avi", {"mov", "mov64", "mp464", "mp4noseek"}},
        {"GStreamerH264_25_Ts", {"zvps"}},
        {"GStreamerH264_30000_1001_Alaw_Avi", {"zvps"}},
        {"GStreamerMpeg2_25_Ps", {"zvps"}},
        {"GStreamerMpeg4_25_Avi", {"zvps"}},
        {"GStreamerPcm_16000_Stereo_Wav", {"zvps"}},
        {"GStreamerPcm_Wav", {"zvps"}},
        {"H264WithB_25_Aac_Flv", {"flv", "zvps"}},
        {"H264WithB_25_Aac_TsSoundLeads", {"wav"}},
        {"H264WithB_25_Mp2_TsCutWithinAGroup", {"wav"}},
        {"H264WithB_25_Mp2_TsSoundLeads", {"wav"}},
        {"H264WithB_25_Aac_TsSoundTrails", {"wav"}},
        {"H264WithB_25_Pcm_Avi", {"flv", "mov", "mov64", "mp4", "mp464", "mp4noseek", "zvps"}},
        {"H264WithB_30000_1001_Aac_Flv", {"zvps"}},
        {"H264WithB_Variable_Aac_Flv", {"asf", "avi", "flv", "zvps"}},
        {"H264WithB_Variable_Aac_Ts", {"wav"}},
        {"H264_25_Aac_Avi", {"mov64", "mp464", "mp4noseek", "ps", "ts", "zvps"}},
        {"H264_25_Aac_FlvSoundLeads", {"wav"}},
        {"H264_25_Pcm22050_FlvSoundAhead", {"mov", "mov64", "mp4", "mp464", "mp4noseek", "ps", "ts", "wav", "zvps"}},
        {"H264_25_Pcm32_Avi", {"mov", "mov64", "mp464", "mp4noseek"}},
        {"H264_25_Ulaw_Avi", {"asf", "flv", "mov64", "mp464", "mp4noseek", "ps", "wav", "zvps"}},
        {"H264_60_Aac_Ts", {"zvps"}},
        {"Jpeg_25_Avi", {"mov64", "mp464", "mp4noseek"}},
        {"Mp2_48000_Stereo_Ts", {"zvps"}},
        {"Mpeg2_25_Mp2_Dvd_Packs1024", {"mov64", "mp464", "mp4noseek"}},
        {"Mpeg2_25_Mp2_Dvd_Packs4096", {"mov64", "mp464", "mp4noseek"}},
        {"Mpeg2_25_Mp2_Ts", {"zvps"}},
        {"Mpeg4WithB_25_Mp2_Avi", {"mov64", "mp464", "mp4noseek", "ps"}},
        {"Mpeg4_25_Ac3_Avi", {"mov64", "mp464", "mp4noseek"}},
        {"Mpeg4_25_ImaAdpcm_Avi", {"zvps"}},
        {"Mpeg4_60_Pcm_Avi", {"zvps"}},
        {"Pcm_16000_Stereo_Wav", {"zvps"}},
        {"Pcm_Wav", {"zvps"}},
    };
    // And the targets that they refuse: those that begin with a picture, for sound alone, WAV for pictures alone, and
    // the codecs that a target has no name for.
    const std::vector<std::string> beginWithAPicture = {"mp4", "mp464", "mp4noseek", "mov", "mov64",
                                                        "asf", "avi",   "flv",       "ts",  "ps"};
    std::map<std::string, std::vector<std::string>> refusedTargets = {
        {"H264_25_Dts_Ts", {"wav"}},
        {"Jpeg_25_Avi", {"flv"}},
        {"Mpeg4_25_Ac3_Avi", {"flv"}},
        {"SorensonH263_25_Flv", {"mp464", "mp4noseek", "mov", "mov64", "wav"}},
    };
    for (const std::string name :
         {"Aac_44100_Stereo_Ts", "Aac_Ts", "Alaw_8000_Stereo_Wav", "Alaw_Wav", "Dts_Ts", "GStreamerAlaw_Wav",
          "GStreamerPcm24_Wav", "GStreamerPcm_16000_Stereo_Wav", "GStreamerPcm_Wav", "ImaAdpcm_Wav",
          "Mp2_48000_Stereo_Ts", "MsAdpcm_22050_Wav", "MsAdpcm_44100_Stereo_Wav", "Pcm24_Wav", "Pcm_16000_Stereo_Wav"})
        refusedTargets[name] = beginWithAPicture;
    for (const std::string name : {"BareH264_25_Lossless_1800KB", "BareH264_25_Lossless_300KB", "BareH265_25_640x360",
                                   "BareMpeg4WithB_25", "BareMpeg4_30000_1001", "GStreamerBareH264WithB_25",
                                   "GStreamerBareH265_25_640x360", "GStreamerMpeg2_25_Ps", "GStreamerMpeg4_25_Avi"})
        refusedTargets[name] = {"wav"};
    std::vector<Source> sources;
    for (const Case& each : cases) {
        if (std::ranges::none_of(sources, [&](const Source& source) { return source.name == each.source.name; }))
            sources.push_back(each.source);
    }
    // Each pair once, also where a list above comes to hold it.
    std::set<std::string> pairs;
    for (const Case& each : cases)
        pairs.insert(nameOf(each));
    const auto addNew = [&](const std::vector<Case>& more) {
        for (const Case& each : more) {
            if (pairs.insert(nameOf(each)).second)
                cases.push_back(each);
        }
    };
    for (const Source& source : sources) {
        if (const auto targets = moreTargets.find(source.name); targets != moreTargets.end())
            addNew(row(source, targets->second));
        if (const auto targets = refusedTargets.find(source.name); targets != refusedTargets.end())
            addNew(row(source, targets->second, targets->second));
    }
    addNew(peerProgramStreams(cases));
    return cases;
}

/// "gdps" and "gaysps", from the sources above: MPEG audio and AAC as they are, other sound as G.711, and refusals of
/// what holds no picture.
std::vector<Case> peerProgramStreams(const std::vector<Case>& cases)
{
    const std::vector<std::string> converting = {"BareH264WithB_30000_1001",
                                                 "BareH264_25_Lossless_1800KB",
                                                 "BareH264_25_Lossless_300KB",
                                                 "BareH265_25_640x360",
                                                 "BareMpeg2WithB_25",
                                                 "BareMpeg2_25",
                                                 "BareMpeg4WithB_25",
                                                 "BareMpeg4WithB_30000_1001",
                                                 "GStreamerBareH264WithB_25",
                                                 "GStreamerBareH265_25_640x360",
                                                 "GStreamerBareMpeg2_25",
                                                 "GStreamerBareMpeg4WithB_25",
                                                 "GStreamerBareMpeg4WithB_30000_1001",
                                                 "GStreamerBareMpeg4_25",
                                                 "GStreamerH264WithB_25_Aac_Flv",
                                                 "GStreamerH264WithB_25_Aac_FragmentedMp4",
                                                 "GStreamerH264WithB_25_Aac_Ps",
                                                 "GStreamerH264WithB_25_Aac_Ts",
                                                 "GStreamerH264WithB_30000_1001_Mp3_Ts",
                                                 "GStreamerH264WithReferenceB_15_Aac_Ps",
                                                 "GStreamerH264WithReferenceB_15_Aac_Ts",
                                                 "GStreamerH264WithB_Variable_Aac_Flv",
                                                 "GStreamerH264WithB_Variable_Aac_Ps",
                                                 "GStreamerH264WithB_Variable_Aac_Ts",
                                                 "GStreamerH264_25_Aac_Avi",
                                                 "GStreamerH264_25_Aac_TsSoundTrails",
                                                 "GStreamerH264_25_Mp3_Avi",
                                                 "GStreamerH264_25_Mp3_Flv",
                                                 "GStreamerH264_25_Ts",
                                                 "GStreamerH264_60_Aac_Flv",
                                                 "GStreamerH264_60_Mp2_Ps",
                                                 "GStreamerH265_25_Aac_Ts",
                                                 "GStreamerMpeg2WithB_25_Avi",
                                                 "GStreamerMpeg2WithB_25_Ps",
                                                 "GStreamerMpeg2WithB_25_Ts",
                                                 "GStreamerMpeg2_25_Mp2_Ts",
                                                 "GStreamerMpeg2_25_Ps",
                                                 "GStreamerMpeg4_25_Avi",
                                                 "GStreamerMpeg4_25_Mp3_AviSoundFirst",
                                                 "H264WithB_25_Aac_Flv",
                                                 "H264WithB_25_Aac_Avi",
                                                 "H264WithB_25_Aac_FragmentedMp4",
                                                 "H264WithB_25_Aac_Ts",
                                                 "H264WithB_25_Aac_TsSoundTrails",
                                                 "H264WithB_25_Mp2_TsCutWithinAGroup",
                                                 "H264WithB_30000_1001_Aac_Flv",
                                                 "H264WithB_30000_1001_Mp2_Ts",
                                                 "H264WithB_30000_1001_Mp3_FragmentedMp4",
                                                 "H264WithReferenceB_15_Aac_Ts",
                                                 "H264WithReferenceB_25_Aac_Ts",
                                                 "H264WithB_Variable_Aac_Avi",
                                                 "H264WithB_Variable_Aac_Flv",
                                                 "H264WithB_Variable_Aac_Ts",
                                                 "H264WithB_Variable_Mp2_Avi",
                                                 "H264_25_Aac_Avi",
                                                 "H264_25_Mp3_Flv",
                                                 "H264_25_Aac_6_Ts",
                                                 "H264_25_AacLatm_6_44100_Ts",
                                                 "H264WithB_25_AacLatm_Ts",
                                                 "H264_25_Mp3_8000_Ts",
                                                 "H264_25_Mp3_8000_Avi",
                                                 "Mpeg2_25_Mp3_11025_Ps",
                                                 "GStreamerH264_25_Mp3_11025_Ts",
                                                 "H264_30000_1001_Aac_Avi",
                                                 "H264_60_Aac_Ts",
                                                 "H264_Variable_Aac_Avi",
                                                 "H265_25_Aac_FragmentedMp4",
                                                 "H265WithB_25_Aac_Avi",
                                                 "H265_25_Aac_Ts",
                                                 "Mpeg1_25_Mp2_Mpg",
                                                 "Mpeg2_15_Mp2_Avi",
                                                 "Mpeg2WithB_15_Mp2_Ts",
                                                 "Mpeg2WithB_25_Mp2_Avi",
                                                 "Mpeg2WithB_25_Mp2_Mpg",
                                                 "Mpeg2WithB_25_Mp2_PsWithoutMap",
                                                 "Mpeg2WithB_25_Mp2_Ts",
                                                 "Mpeg2WithB_Variable_Mp2_Avi",
                                                 "Mpeg2_25_Mp2_Dvd_Packs1024",
                                                 "Mpeg2_25_Mp2_Dvd_Packs4096",
                                                 "Mpeg2_25_Mp2_PsWithoutMap",
                                                 "Mpeg2_25_Mp2_Ts",
                                                 "Mpeg2_Variable_Mp2_Avi",
                                                 "Mpeg4WithB_25_Mp2_Avi",
                                                 "Mpeg4WithB_30000_1001_Mp2_Avi",
                                                 "Mpeg4_25_Aac_Ts",
                                                 "Mpeg4_25_Mp2_PsWithoutMap"};
    const std::vector<std::string> toG711 = {"GStreamerH264WithB_25_Pcm_Avi",
                                             "GStreamerH264_25_Pcm_6_Avi",
                                             "H264_25_Ac3_6_Ts",
                                             "H264_25_Pcm_6_Avi",
                                             "GStreamerH264_25_Alaw_Avi",
                                             "GStreamerH264_25_Alaw_Flv",
                                             "GStreamerH264_25_Pcm22050_Avi",
                                             "GStreamerH264_25_Pcm24_Avi",
                                             "GStreamerH264_25_Pcm_Flv",
                                             "GStreamerH264_30000_1001_Alaw_Avi",
                                             "H264WithB_25_Pcm_Avi",
                                             "H264_25_Ac3_Ts",
                                             "H264_25_Alaw_Avi",
                                             "H264_25_Alaw_Flv",
                                             "H264_25_Pcm22050_FlvSoundAhead",
                                             "H264_25_Pcm24_Avi",
                                             "H264_25_Pcm32_Avi",
                                             "H264_25_SwfAdpcm_Flv",
                                             "H264_25_Ulaw_Avi",
                                             "Mpeg4_25_Ac3_Avi",
                                             "Mpeg4_25_ImaAdpcm_Avi",
                                             "Mpeg4_25_MsAdpcm_Avi",
                                             "Mpeg4_60_Pcm_Avi"};
    // Sound that is not decoded here: the conversion says that it left it out.
    const std::vector<std::string> soundless = {"H264_25_Dts_Ts", "H264_25_Float_Avi"};
    const std::vector<std::string> refused = {"Aac_44100_Stereo_Ts",
                                              "Aac_Ts",
                                              "Alaw_8000_Stereo_Wav",
                                              "Alaw_Wav",
                                              "Dts_Ts",
                                              "GStreamerAlaw_Wav",
                                              "GStreamerJpeg_25_Pcm_Avi",
                                              "GStreamerPcm24_Wav",
                                              "GStreamerPcm_16000_Stereo_Wav",
                                              "GStreamerPcm_Wav",
                                              "ImaAdpcm_Wav",
                                              "Jpeg_25_Avi",
                                              "Mp2_48000_Stereo_Ts",
                                              "MsAdpcm_22050_Wav",
                                              "MsAdpcm_44100_Stereo_Wav",
                                              "Pcm24_Wav",
                                              "Pcm_16000_Stereo_Wav",
                                              "Pcm_Wav",
                                              "SorensonH263_25_Flv"};
    const auto among = [](const std::vector<std::string>& names, const std::string& name) {
        return std::ranges::find(names, name) != names.end();
    };
    std::vector<Case> result;
    std::vector<std::string> seen;
    for (const Case& each : cases) {
        const std::string& name = each.source.name;
        if (among(seen, name) ||
            !(among(converting, name) || among(toG711, name) || among(soundless, name) || among(refused, name)))
            continue;
        seen.push_back(name);
        for (const std::string target : {"gdps", "gaysps"}) {
            const Outcome outcome = among(refused, name)     ? Outcome::Refuses
                                    : among(toG711, name)    ? Outcome::CarriesG711
                                    : among(soundless, name) ? Outcome::LeavesSoundOut
                                                             : Outcome::Converts;
            result.push_back({each.source, target, outcome});
        }
    }
    return result;
}

// ffmpeg's program streams begin pictures inside packets and end them in later ones. Its own reader leaves many of
// those pictures without a time, so what it decodes of the elementary stream is the judge.
TEST(ProgramStreamConformance, PicturesAreCutWhereverThePacketsEnd)
{
    struct Case {
        std::string encoder;
        VideoCodec codec;
        std::string muxer;
        std::vector<std::string> targets;
    };
    const std::vector<std::string> anyCodec = {"mp4", "ts", "ps"};
    const std::string h265 = "libx265 -x265-params log-level=none:bframes=2";
    // ffmpeg's MPEG files ("mpeg") are program streams of the first MPEG standard, its VOBs of the second.
    const Case cases[] = {{"libx264 -bf 0", VideoCodec::H264, "vob", anyCodec},
                          {"libx264 -bf 2", VideoCodec::H264, "vob", anyCodec},
                          {"libx264 -bf 2", VideoCodec::H264, "mpeg", anyCodec},
                          {h265, VideoCodec::H265, "vob", {"ts", "ps"}}};
    for (const Case& each : cases) {
        const std::string input = fixture(kPictures + "25 -c:v " + each.encoder + " -f " + each.muxer, "ps");
        const std::string bare = each.codec == VideoCodec::H264 ? "h264" : "hevc";
        const auto sourcePictures =
            pictureMd5s(asBytes(outputOf(kFfmpeg + "-i " + input + " -map 0:v -c copy -f " + bare + " -")), each.codec);
        ASSERT_EQ(sourcePictures.size(), 50u);
        for (const std::string& target : each.targets) {
            SCOPED_TRACE(each.encoder + " in " + each.muxer + " to " + target);
            const TempDir dir;
            const std::string output = dir.file("out." + target);
            const ProcessResult converted = zvConvert(target, input, output);
            ASSERT_EQ(converted.exitCode, 0) << converted.err;
            EXPECT_EQ(pictureMd5s(output), sourcePictures);
            const Probed file = probed(output);
            EXPECT_NEAR(videoLength(file), 2, 0.041);
            const TempDir decoded;
            const Decoded got = decodedByGStreamer(decoded, output, file);
            EXPECT_EQ(got.pictures, 50);
            // A picture that begins behind another in a packet has no time of its own, and is shown in its place.
            EXPECT_TRUE(std::ranges::adjacent_find(got.shown, std::greater_equal<>()) == got.shown.end())
                << testing::PrintToString(got.shown);
        }
    }
}

// AVI and ASF keep each picture as it was cut from the program stream. An MPEG-2 slice may end in a zero byte, which
// its picture cannot do without.
TEST(ProgramStreamConformance, Mpeg2PicturesKeepTheirLastByte)
{
    const std::string input = made(kGStreamerMpeg2Ps);
    const auto sourcePictures = pictureMd5s(input);
    ASSERT_EQ(sourcePictures.size(), 50u);
    for (const std::string target : {"avi", "asf"}) {
        const TempDir dir;
        const std::string output = dir.file("out." + target);
        const ProcessResult converted = zvConvert(target, input, output);
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(pictureMd5s(output), sourcePictures) << target;
    }
}

/// When a file shows its one white picture, and when its tone sets in, as ffmpeg plays it.
std::pair<double, double> flashAndBeep(const std::string& path)
{
    double flash = 0;
    double brightest = -1;
    std::istringstream lines(outputOf("ffprobe -v error -f lavfi movie=" + path +
                                      ",signalstats -show_entries frame=best_effort_timestamp_time:frame_tags="
                                      "lavfi.signalstats.YAVG -of csv=p=0"));
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || line.starts_with("N/A"))
            continue;
        if (const double luma = std::stod(line.substr(comma + 1)); luma > brightest) {
            brightest = luma;
            flash = std::stod(line);
        }
    }
    return {flash, toneSetsIn(path)};
}

/// The same, as GStreamer plays it: what it decodes keeps its times in Matroska.
std::pair<double, double> flashAndBeepInGStreamer(const TempDir& dir, const std::string& path)
{
    const std::string decoded = dir.file("decoded.mkv");
    EXPECT_TRUE(playInMatroska(path, decoded)) << path;
    return flashAndBeep(decoded);
}

/// Two seconds of pictures, of which those of the second second's first frame are white.
const std::string kFlash =
    "-f lavfi -i testsrc2=size=320x240:duration=2:rate=25,drawbox=enable='between(t\\,1\\,1.039)':color=white:t=fill";
/// Two seconds of sound, of which the second holds a tone.
const std::string kToneFromOneSecond =
    "-f lavfi -i sine=frequency=440:duration=2:sample_rate=48000,volume=enable='lt(t\\,1)':volume=0";

// A white picture and a tone set in together. Players that take a container's times for those of decoding and players
// that take them for those of showing must both see and hear them together, whatever B frames are held back, also
// where a muxer starts the decode times of a stream with B frames at its first picture's presentation, as GStreamer's
// FLV and PS do.
TEST(SoundAndPictures, MeetInBothPlayers)
{
    std::vector<std::pair<std::string, std::string>> sources; // What it is, and its path.
    for (const std::string frames : {"-bf 0", "-bf 2"})
        sources.emplace_back(frames,
                             fixture(kFlash + " " + kToneFromOneSecond + " -c:v libx264 -c:a aac " + frames, "ts"));
    const std::string gstreamerInputs =
        "filesrc location=" + fixture(kFlash + " -c:v rawvideo -pix_fmt yuv420p", "mkv") +
        " ! matroskademux ! videoconvert ! x264enc bframes=2 ! h264parse ! queue ! mux. filesrc location=" +
        fixture(kToneFromOneSecond, "wav") + " ! wavparse ! audioconvert ! voaacenc ! aacparse ! queue ! mux. ";
    for (const auto& [muxer, extension] : {std::pair("flvmux", "flv"), std::pair("mpegpsmux", "ps")}) {
        const Source source = {std::string("GStreamerFlashAndTone_") + extension, extension,
                               gstreamerInputs + muxer + " name=mux ! filesink location=", true};
        sources.emplace_back(source.name, made(source));
    }
    for (const auto& [name, input] : sources) {
        const TempDir played;
        const auto [sourceFlash, sourceBeep] = flashAndBeep(input);
        const auto [sourceShown, sourceHeard] = flashAndBeepInGStreamer(played, input);
        // GStreamer's own encoders put the tone a little late.
        ASSERT_NEAR(sourceFlash - sourceBeep, 0, kSoundTolerance) << name;
        for (const std::string target : {"asf", "avi", "flv", "mp4", "ts"}) {
            const TempDir dir;
            const std::string output = dir.file("out." + target);
            const ProcessResult converted = zvConvert(target, input, output);
            ASSERT_EQ(converted.exitCode, 0) << converted.err;
            const auto [flash, beep] = flashAndBeep(output);
            EXPECT_NEAR(flash - beep, sourceFlash - sourceBeep, kSoundTolerance)
                << name << " to " << target << " in ffmpeg";
            const auto [shownFlash, heardBeep] = flashAndBeepInGStreamer(dir, output);
            EXPECT_NEAR(shownFlash - heardBeep, sourceShown - sourceHeard, kSoundTolerance)
                << name << " to " << target << " in GStreamer";
        }
    }
}

// The same, where the sound is encoded here as MPEG audio, whose filter banks delay it by 481 samples: the tone is
// heard as far from the white picture as in the source, within 5 ms, whether the source times its sound (FLV), times it
// by its length from the first picture (AVI) or is the kit's own frames, and also where the sound first comes three
// seconds after the pictures, from a pipe, which the pictures do not wait that long for.
TEST(SoundAndPictures, MeetWhereTheSoundIsEncodedHere)
{
    const std::string alawAt8kHz =
        kFlash + " " + kToneFromOneSecond + ",aresample=8000 -c:v libx264 -bf 0 -c:a pcm_alaw";
    const TempDir dir;
    struct Converted {
        std::string input;
        std::string played; ///< The file that players read of the source.
        bool fromPipe = false;
    };
    std::vector<Converted> sources;
    for (const std::string extension : {"flv", "avi"}) {
        const std::string file = fixture(alawAt8kHz, extension);
        const std::string frames = dir.file(extension + ".zav");
        ASSERT_EQ(zvConvert("zav", file, frames).exitCode, 0);
        sources.push_back({file, file});
        sources.push_back({frames, file});
    }
    const std::string flashAtFour =
        "-f lavfi -i testsrc2=size=320x240:duration=5:rate=25,drawbox=enable='between(t\\,4\\,"
        "4.039)':color=white:t=fill";
    for (const std::string codec : {"pcm_alaw -ar 8000", "pcm_s16le -ar 16000"}) {
        const std::string late =
            fixture(flashAtFour + " -itsoffset 3 " + kToneFromOneSecond + " -c:v libx264 -bf 0 -c:a " + codec, "flv");
        sources.push_back({late, late, true});
    }
    for (const auto& [input, played, fromPipe] : sources) {
        const auto [sourceFlash, sourceBeep] = flashAndBeep(played);
        for (const std::string target : {"ts", "ps", "zvps"}) {
            SCOPED_TRACE(input + " to " + target + (fromPipe ? " from a pipe" : ""));
            const std::string output = dir.file("out." + target);
            const ProcessResult converted = zvConvert(target, input, output, false, fromPipe);
            ASSERT_EQ(converted.exitCode, 0) << converted.err;
            const auto [flash, beep] = flashAndBeep(output);
            EXPECT_NEAR(flash - beep, sourceFlash - sourceBeep, kSoundInStep) << "in ffmpeg";
            // Where the sound is named only once it comes, GStreamer's decode of both into one file waits for it, at
            // times for good: ffmpeg judges alone.
            if (fromPipe)
                continue;
            const auto [shownFlash, heardBeep] = flashAndBeepInGStreamer(dir, output);
            EXPECT_NEAR(shownFlash - heardBeep, sourceFlash - sourceBeep, kSoundInStep) << "in GStreamer";
        }
    }
}

/// A source whose frames an application gives to a packer of a container type that zv-convert does not write.
struct PackerCase {
    Source source;
    StreamPackage::ContainerType type{};
    Outcome outcome = Outcome::Converts; ///< `LeavesSoundOut`: the packer refuses every sound frame.
};

// Sound twelve seconds ahead of the first picture, longer than the packers wait for a picture: what goes out alone
// before it keeps its place, straight from the source and through ZVAV frames. GStreamer's decodes of these wait for
// the pictures behind that much sound, as they do for ffmpeg's own program stream of the source: ffprobe judges alone.
TEST(LongLeads, SoundKeepsItsPlaceAheadOfThePictures)
{
    const std::string tone = " -f lavfi -i sine=frequency=440:duration=14:sample_rate=48000";
    const std::string input =
        fixture("-itsoffset 12 " + kPictures + "25" + tone + " -c:v libx264 -bf 0 -c:a mp2", "ts");
    const Probed source = probed(input);
    const TempDir dir;
    const std::string frames = dir.file("frames.zav");
    ASSERT_EQ(zvConvert("zav", input, frames).exitCode, 0);
    for (const std::string& converted : {input, frames}) {
        for (const std::string target : {"zvps", "ps", "gdps", "gaysps", "ts", "mp4", "flv"}) {
            SCOPED_TRACE(converted + " to " + target);
            const std::string output = dir.file("out." + target);
            const ProcessResult result = zvConvert(target, converted, output);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            // Every picture, as long as the source's; ffprobe reads no size where the first picture lies beyond what
            // it probes.
            const Probed file = probed(output);
            EXPECT_EQ(file.pictureTimes.size(), source.pictureTimes.size());
            EXPECT_NEAR(videoLength(file), videoLength(source), source.frameLength + 0.001);
            expectSoundOf(file, source);
        }
    }
}

// Sound further ahead of the pictures than a writer places it, as from a fault of the source's clock: what it keeps
// plays in step with them, and ends where the source's does.
TEST(LongLeads, SoundBeyondTheLongestLeadStaysInStep)
{
    const std::string tone = " -f lavfi -i sine=frequency=440:duration=67:sample_rate=48000";
    const std::string input = fixture("-itsoffset 65 -f lavfi -i testsrc2=size=160x120:duration=2:rate=25" + tone +
                                          " -c:v libx264 -bf 0 -c:a mp2",
                                      "ts");
    const Probed source = probed(input);
    const TempDir dir;
    for (const std::string target : {"ts", "ps", "gdps", "gaysps", "mp4", "flv", "asf", "avi"}) {
        SCOPED_TRACE(target);
        const std::string output = dir.file("out." + target);
        const ProcessResult result = zvConvert(target, input, output);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Probed file = probed(output);
        ASSERT_FALSE(file.soundTimes.empty());
        EXPECT_EQ(file.pictureTimes.size(), source.pictureTimes.size());
        EXPECT_NEAR(soundStart(file) + file.soundLength, soundStart(source) + source.soundLength, kSoundTolerance);
    }
}

/// The frames of a live stream that a viewer joins within a group of pictures: those before `joinedMs` are left out,
/// but the sound stamped from `soundMs` on comes ahead of the key picture stamped `joinedMs`, and the sound stamped
/// beside that picture just before it.
std::vector<Bytes> joinedWithinAGroup(const std::vector<Bytes>& frames, int joinedMs, int soundMs)
{
    const auto stampOf = [](const Bytes& frame) { return int(frame.at(20)) | int(frame.at(21)) << 8; };
    const auto isSound = [](const Bytes& frame) { return frame.at(4) == uint8_t(MediaBase::ZVAVFrameType::Audio); };
    std::vector<Bytes> joined;
    std::optional<Bytes> keyPicture;
    for (const Bytes& frame : frames) {
        if (stampOf(frame) < (isSound(frame) ? soundMs : joinedMs))
            continue;
        if (!isSound(frame) && !keyPicture && stampOf(frame) == joinedMs) {
            keyPicture = frame;
            continue;
        }
        joined.push_back(frame);
        if (keyPicture && isSound(frame) && stampOf(frame) == joinedMs)
            joined.push_back(*std::exchange(keyPicture, std::nullopt));
    }
    return joined;
}

/// When the tone of `path` sets in, as ffmpeg plays it, from its first picture.
double heardFromFirstPicture(const std::string& path)
{
    return flashAndBeep(path).second - std::ranges::min(probed(path).pictureTimes);
}

// A camera's recording times nothing but by the frames' order: each frame of sound follows the picture during which
// it begins. GStreamer plays its sound where ffmpeg does, frame after frame. A viewer that joins the live stream
// within a group of pictures gets the sound of the group ahead of its next key picture, stamped on the pictures'
// clock: it is heard as far ahead of that picture as its stamps say, not as long as it lasts, in both players.
TEST(CameraRecordings, SoundPlaysInOrderInBothPlayers)
{
    ClipOptions clip;
    clip.alaw = readFile(toneFixture("alaw"));
    ClipOptions framed = clip;
    framed.soundFrameSize = 320;
    // 24 frames of 40 ms, the first stamped 920 ms before the key picture.
    const std::string camera = "camera";
    const std::pair<std::string, std::vector<Bytes>> recordings[] = {
        {camera, zvavFrames(clip)},
        {"joined", joinedWithinAGroup(zvavFrames(framed), 1000, 80)},
    };
    constexpr double kJoinedLead = 0.92;
    const TempDir dir;
    std::map<std::string, std::pair<double, double>> cameraHeard; // By target, in ffmpeg and in GStreamer.
    for (const auto& [name, frames] : recordings) {
        const std::string input = dir.write(name + ".zav", joined(frames));
        for (const std::string target : {"ts", "ps", "zvps", "mp4", "mov", "asf", "avi", "flv"}) {
            SCOPED_TRACE(name + " to " + target);
            const std::string output = dir.file(name + "." + target);
            const ProcessResult converted = zvConvert(target, input, output);
            ASSERT_EQ(converted.exitCode, 0) << converted.err;
            const Probed file = probed(output);
            ASSERT_FALSE(file.soundTimes.empty());
            EXPECT_NEAR(file.soundLength, name == camera ? 2 : 2 - 0.08, kSoundTolerance);
            expectDecodedByGStreamer(output, file);
            const std::optional<double> played = soundStartInGStreamer(output);
            ASSERT_TRUE(played.has_value());
            EXPECT_NEAR(*played, soundStart(file), 0.01);

            const std::string decoded = dir.file(name + "." + target + ".mkv");
            ASSERT_TRUE(playInMatroska(output, decoded));
            const std::pair heard(heardFromFirstPicture(output), heardFromFirstPicture(decoded));
            // The tone sets in with the first picture, also where the sound is encoded here as MPEG audio.
            const bool encodedHere = target == "ts" || target == "ps" || target == "zvps";
            if (name == camera && encodedHere) {
                EXPECT_NEAR(heard.first, 0, kSoundInStep) << "in ffmpeg";
                EXPECT_NEAR(heard.second, 0, kSoundInStep) << "in GStreamer";
            }
            if (name == camera) {
                cameraHeard[target] = heard;
                continue;
            }
            EXPECT_NEAR(heard.first - cameraHeard[target].first, -kJoinedLead, 0.01) << "in ffmpeg";
            EXPECT_NEAR(heard.second - cameraHeard[target].second, -kJoinedLead, 0.01) << "in GStreamer";
        }
    }
}

// A camera stamps its reordered pictures in the order decoded, a picture's length apart: the stamps say nothing of the
// places in the order shown, and each picture keeps the place that its count gives it, in every writer.
TEST(CameraRecordings, ShowReorderedPicturesAtTheirCountsPlaces)
{
    ClipOptions clip;
    clip.video = {.frames = 100, .encoderArguments = "-bf 2"};
    clip.alaw = readFile(toneFixture("alaw", 8000, 4));
    const double length = double(clip.video.frames) / clip.video.frameRate;
    const TempDir dir;
    const std::string input = dir.write("camera.zav", joined(zvavFrames(clip)));
    for (const std::string target : {"ts", "ps", "zvps", "gdps", "gaysps", "mp4", "mov", "asf", "avi", "flv"}) {
        SCOPED_TRACE(target);
        const std::string output = dir.file("out." + target);
        const ProcessResult converted = zvConvert(target, input, output);
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const Probed file = probed(output);
        EXPECT_EQ(file.pictureTimes.size(), size_t(clip.video.frames));
        EXPECT_NEAR(videoLength(file), length, 1.0 / clip.video.frameRate + 0.001);
        expectDecodedByGStreamer(output, file);
    }
}

// A player that seeks to the middle of a file plays on from near there to the end, pictures and sound alike, without
// a critical line: as in ffmpeg's own file of each kind, not from the end, as where the packs' clock stands still.
TEST(Seeks, PlayOnFromTheMiddleInGStreamer)
{
    const std::string tenSeconds = "-f lavfi -i sine=frequency=440:duration=10:sample_rate=";
    const std::string pictures = fixture("-f lavfi -i testsrc2=size=320x240:duration=10:rate=25 " + tenSeconds +
                                             "48000 -c:v libx264 -g 25 -bf 2 -c:a aac",
                                         "ts");
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {pictures, {"mp4", "mp464", "mp4noseek", "mov", "mov64", "asf", "avi", "flv", "ts", "ps", "zvps"}},
        {fixture(tenSeconds + "16000 -c:a pcm_s16le", "wav"), {"wav", "zvps"}},
        {fixture(tenSeconds + "48000 -c:a aac", "ts"), {"zvps"}},
    };
    for (const auto& [input, targets] : cases) {
        for (const std::string& target : targets) {
            SCOPED_TRACE(input + " to " + target);
            const TempDir dir;
            const std::string output = dir.file("out." + target);
            const ProcessResult converted = zvConvert(target, input, output);
            ASSERT_EQ(converted.exitCode, 0) << converted.err;
            const ProcessResult seek = run(buildPath("tests/gst-seek") + " " + output + " 5");
            EXPECT_EQ(seek.exitCode, 0) << seek.out;
            EXPECT_THAT(seek.err, testing::Not(testing::HasSubstr("CRITICAL")));
            // GStreamer's stream times count from 0, where ffprobe reads when the file starts.
            const std::string stated =
                outputOf("ffprobe -v error -of csv=p=0 -show_entries format=start_time " + output);
            const double start =
                stated.empty() || !std::isdigit(static_cast<unsigned char>(stated.front())) ? 0 : std::stod(stated);
            std::istringstream lines(seek.out);
            int streams = 0;
            for (std::string kind; lines >> kind;) {
                double first = 0;
                double end = 0;
                lines >> first >> end;
                ++streams;
                EXPECT_GT(first - start, 1) << kind;
                EXPECT_LT(first - start, 6) << kind;
                EXPECT_NEAR(end - start, 10, 0.2) << kind;
            }
            EXPECT_EQ(streams, input == pictures ? 2 : 1) << seek.out;
        }
    }
}

std::string nameOf(StreamPackage::ContainerType type)
{
    using enum StreamPackage::ContainerType;
    switch (type) {
    case Mp4:
        return "Mp4";
    case Mov:
        return "Mov";
    case Matroska:
        return "Matroska";
    case PsStandard:
        return "PsStandard";
    case PsZv:
        return "PsZv";
    case PsGays:
        return "PsGays";
    case Avi:
        return "Avi";
    case AsfFile:
        return "AsfFile";
    case AsfStream:
        return "AsfStream";
    case FlvFile:
        return "FlvFile";
    case FlvStream:
        return "FlvStream";
    default:
        return std::to_string(int(type));
    }
}

void PrintTo(const PackerCase& test, std::ostream* out)
{
    *out << test.source.name << " to " << nameOf(test.type);
}

/// What the packer answered for the frames of each medium.
struct Packed {
    Bytes file;
    int pictures = 0;
    int refusedPictures = 0;
    int sounds = 0;
    int refusedSounds = 0;
};

/// Every frame that the stream parser reads of the file, given to a packer of that type as the converter gives it.
Packed packedFrames(const std::string& input, StreamPackage::ContainerType type)
{
    Packed result;
    {
        Packer packer(type, std::nullopt);
        const auto give = [&](const StreamParser::ParserFrameInfo& frame) {
            const bool isVideo = frame.frameType == StreamParser::FrameType::Video;
            if (!frame.usable() || (!isVideo && frame.frameType != StreamParser::FrameType::Audio))
                return;
            const StreamPackage::PackageFrameInfo record =
                isVideo ? CPackerStreamConv::videoRecord(frame) : CPackerStreamConv::audioRecord(frame);
            const bool refused = StreamPackage_InputFrame(packer.handle(), &record) != StreamPackage::kOk;
            ++(isVideo ? result.pictures : result.sounds);
            result.refusedPictures += isVideo && refused;
            result.refusedSounds += !isVideo && refused;
        };
        const Bytes stream = readFile(input);
        const int parser = StreamParser_Create(0);
        for (size_t at = 0; at < stream.size(); at += 4096) {
            StreamParser_InputData(parser, stream.data() + at, int(std::min<size_t>(4096, stream.size() - at)));
            for (StreamParser::ParserFrameInfo frame; StreamParser_GetFrame(parser, &frame) == StreamParser::kOk;)
                give(frame);
        }
        StreamParser_InputEnd(parser);
        for (StreamParser::ParserFrameInfo frame; StreamParser_GetFrame(parser, &frame) == StreamParser::kOk;)
            give(frame);
        StreamParser_Destroy(parser);
        result.file = packer.stop();
    }
    return result;
}

class PackerConformance : public testing::TestWithParam<PackerCase> {};

// The packers that only an application reaches, through the packager's interface: what ffmpeg and GStreamer read of
// their output is what the source had, or the packer refuses each frame that its container cannot carry.
TEST_P(PackerConformance, FfmpegAndGStreamerGetWhatTheSourceHad)
{
    const PackerCase& test = GetParam();
    const TempDir dir;
    const std::string input = made(test.source);
    const Packed packed = packedFrames(input, test.type);
    const Probed source = probed(input);
    const bool soundAlone = source.pictureTimes.empty();
    ASSERT_GT(soundAlone ? packed.sounds : packed.pictures, 0);

    if (test.outcome == Outcome::Refuses) {
        EXPECT_EQ(packed.refusedPictures, packed.pictures);
        return;
    }
    EXPECT_EQ(packed.refusedPictures, 0);
    const std::string output = dir.write("out", packed.file);
    const Probed file = probed(output);
    if (!soundAlone) {
        ASSERT_FALSE(file.pictureTimes.empty());
        expectPicturesOf(file, source, test.source.heldBack);
        // Each picture is shown after the one decoded before it, also where the pictures are decoded in another order.
        EXPECT_TRUE(std::ranges::is_sorted(file.pictureTimes));
        // Pixels that are not square both show as ffprobe reads them in the source.
        EXPECT_NEAR(displayAspect(output), displayAspect(input), 0.001);
        if (const double pixelAspect = displayAspect(input) * source.height / source.width;
            std::abs(pixelAspect - 1) > 0.001) {
            EXPECT_NEAR(pixelAspectInGStreamer(output), pixelAspect, 0.001);
        }
        if (test.type == StreamPackage::ContainerType::AsfFile || test.type == StreamPackage::ContainerType::AsfStream)
            expectPlayedFromTheStart(file);
    }
    if (test.outcome == Outcome::LeavesSoundOut) {
        EXPECT_EQ(packed.refusedSounds, packed.sounds);
        EXPECT_TRUE(file.soundTimes.empty());
    } else if (test.outcome == Outcome::CarriesG711) {
        EXPECT_EQ(packed.refusedSounds, 0);
        expectG711Like(dir, output, file, input, source);
    } else if (!source.soundTimes.empty()) {
        EXPECT_EQ(packed.refusedSounds, 0);
        expectSoundOf(file, source);
        expectNoDriftOfSound(file, source);
    }
    expectDecodedByGStreamer(output, file);
}

/// The sources of the conversion table, into the packers' program streams. Sound that neither carries as it is goes
/// out refused; the peers' G.711 is A-law at 8 kHz.
std::vector<PackerCase> packersProgramStreams()
{
    using enum StreamPackage::ContainerType;
    using enum Outcome;
    struct Expected {
        Outcome standard;
        /// None where ffprobe misreads the output: it takes it for MP4 (x264's option text).
        std::optional<Outcome> gays;
        /// Of our own flavour; none where this table leaves it out.
        std::optional<Outcome> zv;
    };
    const std::map<std::string, Expected> expected = {
        {"BareMpeg2_25", {Converts, Converts}},
        {"BareMpeg4_30000_1001", {Converts, Converts}},
        {"GStreamerBareMpeg2_25", {Converts, Converts}},
        {"GStreamerBareMpeg4_25", {Converts, Converts}},
        {"GStreamerH264WithB_25_Aac_Flv", {Converts, Converts}},
        {"GStreamerH264WithB_25_Aac_Ps", {Converts, Converts}},
        {"GStreamerH264WithB_25_Aac_Ts", {Converts, Converts}},
        {"GStreamerH264WithB_30000_1001_Mp3_Ts", {Converts, Converts, Converts}},
        {"GStreamerH264WithReferenceB_15_Aac_Ps", {Converts, Converts}},
        {"GStreamerH264WithReferenceB_15_Aac_Ts", {Converts, Converts}},
        {"H264WithReferenceB_15_Aac_Ts", {Converts, Converts}},
        {"H264WithReferenceB_25_Aac_Ts", {Converts, Converts}},
        {"GStreamerH264WithB_Variable_Aac_Flv", {Converts, Converts}},
        {"GStreamerH264WithB_Variable_Aac_Ps", {Converts, Converts}},
        {"GStreamerH264WithB_Variable_Aac_Ts", {Converts, Converts}},
        {"GStreamerH264_25_Aac_Avi", {Converts, Converts}},
        {"GStreamerH264_25_Mp3_Avi", {Converts, Converts, Converts}},
        {"GStreamerH264_25_Mp3_Flv", {Converts, Converts, Converts}},
        {"GStreamerH264_25_Mp3_22050_Flv", {Converts, Converts, Converts}},
        {"GStreamerH264_60_Aac_Flv", {Converts, Converts}},
        {"GStreamerH264_60_Mp2_Ps", {Converts, Converts}},
        {"GStreamerH265_25_Aac_Ts", {Converts, Converts}},
        {"GStreamerMpeg2_25_Mp2_Ts", {Converts, Converts}},
        {"GStreamerMpeg2_25_Ps", {Converts, Converts}},
        {"GStreamerMpeg4_25_Avi", {Converts, Converts}},
        {"GStreamerMpeg4_25_Mp3_AviSoundFirst", {Converts, Converts, Converts}},
        {"H264WithB_30000_1001_Aac_Flv", {Converts, Converts}},
        {"H264WithB_Variable_Aac_Flv", {Converts, Converts}},
        {"H264WithB_Variable_Aac_Ts", {Converts, Converts}},
        {"H264_25_Mp3_Flv", {Converts, Converts, Converts}},
        {"H264_30000_1001_Aac_Avi", {Converts, Converts}},
        {"Mpeg1_25_Mp2_Mpg", {Converts, Converts}},
        {"Mpeg2WithB_25_Mp2_Mpg", {Converts, Converts}},
        {"Mpeg2WithB_25_Mp2_PsWithoutMap", {Converts, Converts}},
        {"Mpeg2WithB_25_Mp2_Ts", {Converts, Converts}},
        {"Mpeg2WithB_15_Mp2_Ts", {Converts, Converts}},
        {"Mpeg2_25_Mp2_PsWithoutMap", {Converts, Converts}},
        {"Mpeg4_25_Aac_Ts", {Converts, Converts}},
        {"Mpeg4_25_Mp2_PsWithoutMap", {Converts, Converts}},
        {"H264_25_Aac_Avi", {Converts, Converts}},
        // ffmpeg's AVI of reordered pictures: its untimed sound starts where the first picture is decoded, before that
        // picture is shown.
        {"H264WithB_25_Aac_Avi", {Converts, Converts, Converts}},
        {"H265WithB_25_Aac_Avi", {Converts, Converts, Converts}},
        {"Mpeg2WithB_25_Mp2_Avi", {Converts, Converts, Converts}},
        {"Mpeg4WithB_25_Mp2_Avi", {Converts, Converts, Converts}},
        {"GStreamerH264_25_Pcm24_Avi", {LeavesSoundOut, LeavesSoundOut}},
        {"GStreamerH264_25_Pcm_Flv", {LeavesSoundOut, LeavesSoundOut}},
        {"H264_25_Ac3_Ts", {LeavesSoundOut, LeavesSoundOut}},
        {"H264_25_Dts_Ts", {LeavesSoundOut, LeavesSoundOut}},
        {"H264_25_SwfAdpcm_Flv", {LeavesSoundOut, LeavesSoundOut}},
        {"Mpeg4_25_Ac3_Avi", {LeavesSoundOut, LeavesSoundOut}},
        {"Mpeg4_25_ImaAdpcm_Avi", {LeavesSoundOut, LeavesSoundOut}},
        {"Mpeg4_25_MsAdpcm_Avi", {LeavesSoundOut, LeavesSoundOut}},
        {"Mpeg4_60_Pcm_Avi", {LeavesSoundOut, LeavesSoundOut}},
        {"H264_25_Float_Avi", {LeavesSoundOut, LeavesSoundOut}},
        {"H264_25_Pcm24_Avi", {LeavesSoundOut, LeavesSoundOut}},
        {"H264_25_Pcm32_Avi", {LeavesSoundOut, LeavesSoundOut}},
        {"H264_25_Ulaw_Avi", {LeavesSoundOut, CarriesG711}},
        // GStreamer's AVI puts the A-law ahead of the pictures.
        {"GStreamerH264_25_Alaw_Avi", {LeavesSoundOut, CarriesG711}},
        {"GStreamerH264_25_Alaw_Flv", {LeavesSoundOut, CarriesG711}},
        {"GStreamerH264_30000_1001_Alaw_Avi", {LeavesSoundOut, CarriesG711}},
        {"H264_25_Alaw_Flv", {LeavesSoundOut, CarriesG711}},
        {"GStreamerJpeg_25_Pcm_Avi", {Refuses, Refuses}},
        {"Jpeg_25_Avi", {Refuses, Refuses}},
        {"SorensonH263_25_Flv", {Refuses, Refuses}},
    };
    std::vector<PackerCase> cases;
    std::vector<std::string> seen;
    for (const Case& each : allCases()) {
        const auto found = expected.find(each.source.name);
        if (found == expected.end() || std::ranges::find(seen, each.source.name) != seen.end())
            continue;
        seen.push_back(each.source.name);
        cases.push_back({each.source, PsStandard, found->second.standard});
        if (found->second.gays)
            cases.push_back({each.source, PsGays, *found->second.gays});
        if (found->second.zv)
            cases.push_back({each.source, PsZv, *found->second.zv});
    }
    // µ-law goes as A-law.
    const Source ulaw = {"GStreamerH264_25_Ulaw_Avi", "avi",
                         kGStreamerPictures + "bframes=0 ! h264parse ! mux. " + kGStreamerSound +
                             "rate=8000 ! mulawenc ! mux. avimux name=mux ! filesink location=",
                         true};
    cases.push_back({ulaw, PsStandard, LeavesSoundOut});
    cases.push_back({ulaw, PsGays, CarriesG711});
    // Matroska keeps a rate that varies, and shows the pictures of decode times that hide their reordering in order.
    const std::vector<std::string> matroska = {
        "H264WithB_Variable_Aac_Ts",          "H264WithB_Variable_Aac_Flv",
        "GStreamerH264WithB_Variable_Aac_Ts", "GStreamerH264WithB_Variable_Aac_Flv",
        "GStreamerH264WithB_Variable_Aac_Ps", "GStreamerH264WithB_25_Aac_Flv",
        "GStreamerH264WithB_25_Aac_Ps"};
    seen.clear();
    for (const Case& each : allCases()) {
        if (std::ranges::find(matroska, each.source.name) == matroska.end() ||
            std::ranges::find(seen, each.source.name) != seen.end())
            continue;
        seen.push_back(each.source.name);
        cases.push_back({each.source, Matroska, LeavesSoundOut});
    }
    return cases;
}

std::vector<PackerCase> packersOnlyAnApplicationReaches()
{
    using enum StreamPackage::ContainerType;
    std::vector<PackerCase> cases;
    for (const StreamPackage::ContainerType type : {Matroska, PsStandard, PsGays, AsfStream, FlvStream})
        cases.push_back({kGStreamerVideo, type});
    // Program streams carry MPEG audio and AAC as they are.
    for (const Source& source : {kH264WithB, kSixty, kNtsc, kH265, kMpeg2}) {
        for (const StreamPackage::ContainerType type : {PsStandard, PsGays})
            cases.push_back({source, type});
    }
    cases.push_back({kAlaw, PsStandard, Outcome::LeavesSoundOut});
    // Matroska carries pictures alone, of H.264 and MPEG-4; the stream forms of ASF and FLV carry the sound that their
    // headers state, as the converter makes it.
    for (const StreamPackage::ContainerType type : {Matroska, AsfStream, FlvStream}) {
        for (const Source& source : {kH264WithB, kSixty, kNtsc, kAlaw})
            cases.push_back({source, type, Outcome::LeavesSoundOut});
        cases.push_back({kH265, type, Outcome::Refuses});
    }
    cases.push_back({kMpeg2, Matroska, Outcome::Refuses});
    // Pixels whose shape AVI's video properties alone state, which Matroska states by the display's size.
    Source shapedMpeg4 = copied(kMpeg4, "Mpeg4WithB_25_Mp2_AviCopiedShapedByItsHeader", "avi");
    shapedMpeg4.copiedWith = " -aspect 16:9";
    cases.push_back({kShapedByItsHeader, Matroska});
    cases.push_back({shapedMpeg4, Matroska, Outcome::LeavesSoundOut});
    cases.push_back({kMpeg2, AsfStream, Outcome::LeavesSoundOut});
    cases.push_back({kMpeg2, FlvStream, Outcome::Refuses});
    // Sources from other muxers: ffmpeg's FLV, and GStreamer's TS, whose decode times do not show the reordering.
    for (const StreamPackage::ContainerType type : {PsStandard, PsGays})
        cases.push_back({kFlv, type});
    for (const Source& source : {kFlv, kGStreamerTs}) {
        for (const StreamPackage::ContainerType type : {Matroska, AsfStream, FlvStream})
            cases.push_back({source, type, Outcome::LeavesSoundOut});
    }
    cases.push_back({kMpeg4, AsfStream, Outcome::LeavesSoundOut});
    // Bare MPEG-4 with B VOPs: the pictures are shown in order.
    for (const StreamPackage::ContainerType type : {Matroska, PsStandard, PsGays, AsfStream})
        cases.push_back({kBareMpeg4WithB, type});
    cases.push_back({kMpeg4, FlvStream, Outcome::Refuses});
    // FLV's PCM has four rates and 8 or 16 bits: other PCM is refused, not stated as what it is not.
    cases.push_back({kPcm24, FlvStream, Outcome::LeavesSoundOut});
    // Sound that comes before the first picture: in GStreamer's AVI, which writes sound first, and three frames ahead
    // of it in time. It waits for the picture and keeps its place beside it, in both forms of ASF and of FLV, and in
    // AVI.
    for (const Source& source : {kSoundAhead, kGStreamerPcmFirst}) {
        for (const StreamPackage::ContainerType type : {AsfFile, AsfStream, FlvFile, FlvStream})
            cases.push_back({source, type});
    }
    for (const StreamPackage::ContainerType type : {AsfFile, AsfStream})
        cases.push_back({kGStreamerAlawAvi, type});
    // ffmpeg's AVI puts its first sound behind the pictures that a decoder holds back, though it starts where the first
    // of them is decoded.
    const Source soundBehindReordered = ffmpeg("H264WithB_25_Pcm22050_Avi", "avi",
                                               kPictures + "25" + kTone + "22050 -c:v libx264 -bf 2 -c:a pcm_s16le");
    for (const StreamPackage::ContainerType type : {AsfFile, FlvFile, FlvStream, Avi})
        cases.push_back({soundBehindReordered, type});
    // AVI times nothing: sound that leads the first picture puts empty chunks ahead of it. Sound that AVI does not name
    // is refused.
    for (const Source& source : {kSoundAhead, kGStreamerPcmFirst, kGStreamerAlawAvi})
        cases.push_back({source, Avi});
    for (const Source& source : {kH264WithB, kNtsc, kGStreamerAacAvi})
        cases.push_back({source, Avi, Outcome::LeavesSoundOut});
    // MS ADPCM as it is: its readers decode it by the blocks that its format states.
    for (const StreamPackage::ContainerType type : {Avi, AsfFile})
        cases.push_back({kMsAdpcm, type});
    // MP4 starts with the first picture, and the sound that came before it in the stream keeps its place beside it.
    cases.push_back({kGStreamerAacAvi, Mp4});
    // The program streams place the sound that leads the first picture ahead of it, whether it comes before that
    // picture (MPEG audio, in small packets) or after it (AAC, which muxers send in packets of a third of a second).
    // Our own flavour too, given the frames as they come rather than as the converter holds them back. MP4 starts the
    // pictures as much later.
    std::vector<std::string> leading;
    for (const Case& each : soundBesideThePictures()) {
        if (!each.source.name.ends_with("SoundLeads") || std::ranges::find(leading, each.source.name) != leading.end())
            continue;
        leading.push_back(each.source.name);
        for (const StreamPackage::ContainerType type : {PsStandard, PsZv, PsGays, Mp4})
            cases.push_back({each.source, type});
    }
    // Sound alone, as the parser reads it, into the program streams that carry its codec as it is.
    const std::set<std::string> soundAlone = {"Aac_Ts", "Aac_44100_Stereo_Ts", "Mp2_48000_Stereo_Ts"};
    std::set<std::string> seen;
    for (const Case& each : allCases()) {
        if (!soundAlone.contains(each.source.name) || !seen.insert(each.source.name).second)
            continue;
        for (const StreamPackage::ContainerType type : {PsZv, PsStandard})
            cases.push_back({each.source, type});
    }
    // Layer III, which some readers name apart from the other layers of MPEG audio, into MP4 and QuickTime: of FLV, and
    // of GStreamer's AVI, which puts its sound ahead of the pictures, all of it where they carry no times.
    const std::set<std::string> mp3 = {"H264_25_Mp3_Flv", "GStreamerH264_25_Mp3_Flv", "GStreamerH264_25_Mp3_22050_Flv",
                                       "GStreamerH264_25_Mp3_Avi", "GStreamerMpeg4_25_Mp3_AviSoundFirst"};
    seen.clear();
    for (const Case& each : allCases()) {
        if (!mp3.contains(each.source.name) || !seen.insert(each.source.name).second)
            continue;
        for (const StreamPackage::ContainerType type : {Mp4, Mov})
            cases.push_back({each.source, type});
    }
    std::ranges::copy(packersProgramStreams(), std::back_inserter(cases));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, PackerConformance, testing::ValuesIn(packersOnlyAnApplicationReaches()),
                         [](const auto& info) { return info.param.source.name + "_to_" + nameOf(info.param.type); });

// Untimed MPEG-4 with B VOPs, as in AVI and bare streams: where a container gives each picture the time at which it is
// shown, the pictures must come out of the decoder in the order of those times, in both players.
TEST(ReorderedPictures, ShowInTheOrderOfTheirTimes)
{
    for (const Source& source : {kMpeg4, kBareMpeg4WithB}) {
        const std::string input = made(source);
        for (const std::string target : {"mp4", "mov", "asf"}) {
            const TempDir dir;
            const std::string output = dir.file("out." + target);
            const ProcessResult converted = zvConvert(target, input, output);
            ASSERT_EQ(converted.exitCode, 0) << converted.err;
            const std::string decoded = dir.file("decoded.mkv");
            outputOf("timeout 120 gst-launch-1.0 -q filesrc location=" + output +
                     " ! decodebin ! videoconvert ! matroskamux ! filesink location=" + decoded);
            for (const std::string& file : {output, decoded}) {
                const auto shown = probedNumbers(file, "-select_streams v:0 -show_entries frame=pts_time");
                EXPECT_GE(shown.size(), 40U) << source.name << " to " << target << ": " << file;
                EXPECT_TRUE(std::ranges::adjacent_find(shown, std::greater_equal<>()) == shown.end())
                    << source.name << " to " << target << ": " << file;
            }
        }
    }
}

// Samples wider than 16 bits keep their most significant bits: the sound is as loud as the source's, not noise.
TEST(SoundConformance, WidePcmIsAsLoudAsTheSource)
{
    const Source gstreamerPcm24 = {"GStreamerPcm24_Wav", "wav",
                                   "audiotestsrc num-buffers=100 samplesperbuffer=320 ! "
                                   "audio/x-raw,format=S24LE,channels=1,rate=16000 ! wavenc ! filesink location=",
                                   true};
    const Source pcm32 =
        ffmpeg("H264_25_Pcm32_Avi", "avi", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 0 -c:a pcm_s32le");
    for (const Source& source : {kPcm24, pcm32, gstreamerPcm24}) {
        const std::string input = made(source);
        const double sourceLoudness = loudness("-i " + input);
        ASSERT_GT(sourceLoudness, 1000) << source.name;
        for (const std::string target : {"wav", "zvps"}) {
            const TempDir dir;
            const std::string output = dir.file("out." + target);
            const ProcessResult converted = zvConvert(target, input, output);
            ASSERT_EQ(converted.exitCode, 0) << converted.err;
            EXPECT_NEAR(loudness("-i " + output), sourceLoudness, 0.1 * sourceLoudness)
                << source.name << " to " << target;
        }
    }
}

/// What a recording played twice over holds: the second time from where the first one's pictures end, as many frames
/// after the first one as it has. ffprobe may leave a gap before the last picture of a program stream.
Probed twice(const Probed& once)
{
    Probed both = once;
    const double length = double(once.pictureTimes.size()) * once.frameLength;
    for (const double time : once.pictureTimes)
        both.pictureTimes.push_back(time + length);
    for (const double time : once.soundTimes)
        both.soundTimes.push_back(time + length);
    both.soundLength = 2 * once.soundLength;
    both.soundSteps.push_back(length - once.soundLength);
    both.soundSteps.insert(both.soundSteps.end(), once.soundSteps.begin(), once.soundSteps.end());
    if (!once.soundTimes.empty() && length - once.soundLength > kLeastSoundGap)
        both.soundGaps.emplace_back(std::ranges::min(once.soundTimes) + length, length - once.soundLength);
    for (const auto& [start, gap] : once.soundGaps)
        both.soundGaps.emplace_back(start + length, gap);
    return both;
}

/// A recording and the one joined on behind it: the same again, or one made later.
struct JoinedCase {
    Case first;
    Source second;
};

void PrintTo(const JoinedCase& test, std::ostream* out)
{
    *out << test.second.name << " to " << test.first.target;
}

// Recordings joined end to end, as a camera's segments are, so that the times start again where the second begins, or
// leap on by the time between the two: the output plays the one after the other, its sound beside its pictures, as
// players run the joined source on.
class JoinedRecordings : public testing::TestWithParam<JoinedCase> {};

TEST_P(JoinedRecordings, PlayOneAfterTheOther)
{
    const Case& test = GetParam().first;
    const std::string once = made(test.source);
    const TempDir dir;
    const std::string input = dir.file("joined." + test.source.extension);
    ASSERT_EQ(run("cat " + once + " " + made(GetParam().second) + " > " + input).exitCode, 0);
    const std::string output = dir.file("out." + test.target);
    const ProcessResult converted = zvConvert(test.target, input, output);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.err, "");

    const Probed source = twice(probed(once));
    const Probed file = probed(output);
    if (test.target != "wav") {
        ASSERT_FALSE(file.pictureTimes.empty()) << "ffprobe finds no picture in " << output;
        expectPicturesOf(file, source, test.source.heldBack);
    }
    expectSoundOf(file, source);
    expectNoDriftOfSound(file, source);
    // GStreamer closes a leap of a program stream's clock itself, to the picture before it rather than to where that
    // picture ends: both media after the leap come a picture early, in step, and the sound's first piece there over
    // the last one before it.
    const bool programStream = test.target == "ps" || test.target == "gdps" || test.target == "gaysps";
    expectDecodedByGStreamer(output, file, true, programStream ? 0.042 : 0.002);
}

/// The source as the camera records it an hour later.
Source anHourLater(Source source)
{
    source.name += "ThenAnHourLater";
    if (!source.byGStreamer) {
        source.maker += " -output_ts_offset 3600";
        return source;
    }
    // Each of GStreamer's test sources, of pictures and of sound, starts its times that much later.
    const std::string element = "testsrc ";
    for (size_t at = source.maker.find(element); at != std::string::npos; at = source.maker.find(element, at))
        source.maker.insert(at += element.size(), "timestamp-offset=3600000000000 ");
    return source;
}

std::vector<JoinedCase> joinedRecordings()
{
    const Source ps =
        ffmpeg("H264WithB_25_Mp2_Ps", "ps", kPictures + "25" + kTone + "48000 -c:v libx264 -bf 2 -c:a mp2 -f vob");
    std::vector<JoinedCase> cases;
    for (const Source& source : {kH264WithB, kGStreamerTs, ps}) {
        for (const Source& second : {source, anHourLater(source)}) {
            for (const Case& each : row(source, {"mp4", "mp464", "mp4noseek", "mov", "mov64", "wav", "asf", "avi",
                                                 "flv", "zvps", "ts", "ps", "gdps", "gaysps"}))
                cases.push_back({each, second});
        }
    }
    return cases;
}

/// The source as it plays where its times close the leap of both media, the longest step of its pictures: what
/// follows goes on one frame after the last picture before it, sound and pictures alike.
Probed withLeapClosed(const Probed& source)
{
    std::vector<double> shown = source.pictureTimes;
    std::ranges::sort(shown);
    double leapsAt = 0;
    double leap = 0;
    for (size_t at = 1; at < shown.size(); ++at) {
        if (shown[at] - shown[at - 1] - source.frameLength > leap) {
            leap = shown[at] - shown[at - 1] - source.frameLength;
            leapsAt = shown[at];
        }
    }
    // Sound runs up to a frame ahead of the pictures beside it.
    const auto close = [&](std::vector<double>& times) {
        for (double& time : times) {
            if (time > leapsAt - source.frameLength)
                time -= leap;
        }
    };
    Probed closed = source;
    close(closed.pictureTimes);
    close(closed.soundTimes);
    for (double& step : closed.soundSteps) {
        if (step > leap / 2)
            step -= leap;
    }
    std::erase_if(closed.soundGaps, [&](const auto& gap) { return gap.second > leap / 2; });
    return closed;
}

// Both media leap on by an hour, as in recordings joined end to end whose times say so: where the output keeps the
// pictures' leap, as players play the source, the sound keeps it too; where it closes it, both go on together.
class LeapOfBothMedia : public testing::TestWithParam<Case> {};

TEST_P(LeapOfBothMedia, StaysInStep)
{
    const Case& test = GetParam();
    const TempDir dir;
    const std::string input = made(test.source);
    const std::string output = dir.file("out." + test.target);
    const std::string frames = dir.file("frames.zav");
    if (test.source.throughZav) {
        const ProcessResult written = zvConvert("zav", input, frames);
        ASSERT_EQ(written.exitCode, 0) << written.err;
    }
    const ProcessResult converted = zvConvert(test.target, test.source.throughZav ? frames : input, output);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.err, "");

    const Probed played = probed(input);
    const Probed file = probed(output);
    ASSERT_FALSE(file.pictureTimes.empty()) << "ffprobe finds no picture in " << output;
    const bool keepsTheLeap = videoLength(file) > videoLength(played) / 2;
    const Probed source = keepsTheLeap ? played : withLeapClosed(played);
    expectPicturesOf(file, source, test.source.heldBack);
    expectSoundOf(file, source);
    expectNoDriftOfSound(file, source);
    // GStreamer closes a leap of a program stream's clock itself, to the picture before it rather than to where that
    // picture ends: both media after the leap come a picture early, in step, and the sound's first piece there over
    // the last one before it.
    const bool programStream = test.target == "ps" || test.target == "gdps" || test.target == "gaysps";
    expectDecodedByGStreamer(output, file, true, programStream ? 0.042 : 0.002);
}

std::vector<Case> leapsOfBothMedia()
{
    const Source flv = ffmpeg("H264_25_Aac_FlvAnHourApart", "flv",
                              "-f lavfi -i testsrc2=size=320x240:duration=4:rate=25 -f lavfi -i "
                              "sine=frequency=440:duration=4:sample_rate=48000 -vf 'setpts=PTS+gte(T\\,2)*3600/TB' -af "
                              "'asetpts=PTS+gte(T\\,2)*3600/TB' -fps_mode passthrough -c:v libx264 -bf 0 -c:a aac");
    return row(
        flv, {"mp4", "mp464", "mp4noseek", "mov", "mov64", "asf", "avi", "flv", "zvps", "ts", "ps", "gdps", "gaysps"});
}

INSTANTIATE_TEST_SUITE_P(, LeapOfBothMedia, testing::ValuesIn(leapsOfBothMedia()),
                         [](const auto& info) { return info.param.source.name + "_to_" + info.param.target; });

INSTANTIATE_TEST_SUITE_P(, JoinedRecordings, testing::ValuesIn(joinedRecordings()),
                         [](const auto& info) { return info.param.second.name + "_to_" + info.param.first.target; });

INSTANTIATE_TEST_SUITE_P(, Conformance, testing::ValuesIn(allCases()),
                         [](const auto& info) { return nameOf(info.param); });

} // namespace
} // namespace Zarvo::Test
