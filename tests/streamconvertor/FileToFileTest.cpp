/*
 * Converts recordings to files and judges the results from outside, either in process through
 * IFileToFile or by running the built zv-convert program. Inputs are clips written into a TempDir
 * of the test's own, so a listing of that folder shows what a conversion left behind. Success is
 * measured by comparing MD5s of the output's pictures with those of videoFixture(), and sound by
 * its timing, length and tone. Failures are measured by exit code, printed text and the files that
 * remain.
 */
#include "Conversion.h"
#include "infra/Thread.h"
#include "support/Sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace Zarvo::Test {
namespace {

// Polls until getProgress() both answers true and reports 100. An ASSERT ends only the function it
// stands in, so after a timeout the calling test goes on with the failure recorded.
void waitForTheEnd(const Component::TComPtr<IFileToFile>& converter)
{
    int percent = 0;
    ASSERT_TRUE(eventually([&] { return converter->getProgress(percent) && percent == 100; }));
}

TEST(FileToFile, CompletesItsOutputAndEndsItsThreadWithoutAStop)
{
    const TempDir dir;
    const auto converter = converterTo<IFileToFile>("mov");
    // One converter takes both files, so the second round shows that open() and start() work again
    // after a finished conversion has been stopped.
    for (const std::string name : {"first.mov", "second.mov"}) {
        ASSERT_TRUE(converter->open(dir.write("in", joined(zvavFrames())), dir.file(name)));
        ASSERT_TRUE(converter->start({}));
        waitForTheEnd(converter);

        EXPECT_EQ(pictureMd5s(dir.file(name)), pictureMd5s(videoFixture()));
        // Has to come before stop(), which could end the thread itself and hide one that does not
        // finish by its own. The list belongs to a process-wide instance, so it is empty only when
        // nothing else registered there still runs.
        EXPECT_TRUE(eventually([] { return Infra::ThreadManagerInternal::instance().runningThreads().empty(); }));
        // The first stop() after a finished conversion still answers true; the second finds
        // nothing left to stop and answers false.
        EXPECT_TRUE(converter->stop());
        EXPECT_FALSE(converter->stop());
    }

    // Input without a single byte still has to bring the progress to 100, otherwise a caller that
    // polls for the end would wait forever.
    ASSERT_TRUE(converter->open(dir.write("empty", {}), dir.file("empty.mov")));
    converter->start({});
    waitForTheEnd(converter);
    EXPECT_TRUE(converter->stop());
}

TEST(FileToFile, TellsItsErrorProcOfRefusedKeyFrames)
{
    const TempDir dir;
    const auto converter = converterTo<IFileToFile>("mp4");
    const std::string input = dir.write("in", joined(zvavFrames({.video = {.codec = VideoCodec::H265}})));
    // The output goes to a callback that drops it, since this test looks only at the error code
    // and at what stop() answers.
    ASSERT_TRUE(converter->openWithCallback(input, [](OptionMap&, IStreamConvertorData&) {}));
    Watched<int> error;
    converter->start([&](int code) {
        error.set(code);
        return 0;
    });
    EXPECT_TRUE(error.waitFor(2));
    // Unlike a conversion that ran to its end, one that reported this error leaves nothing for
    // even the first stop() to answer true for.
    EXPECT_FALSE(converter->stop());
}

// The arguments are a single string pasted behind the program's path, so callers supply the spaces
// between them.
ProcessResult zvConvert(const std::string& arguments)
{
    return run(buildPath("bin/zv-convert") + " " + arguments);
}

TEST(ZvConvert, ConvertsAnEncryptedRecordingSilently)
{
    const TempDir dir;
    const Bytes stream = withKeyCheck(zvavFrames({.alaw = toneFromSecondOne(), .key = copyOf(asBytes(kKey))}));
    const ProcessResult result =
        zvConvert("--to mp4 --key " + kKey + " " + dir.write("in", stream) + " " + dir.file("out.mp4"));

    // Compares exit code and both output streams in one go: silent means that nothing is printed
    // on either.
    EXPECT_EQ(std::tie(result.exitCode, result.out, result.err), std::tuple(0, "", ""));
    EXPECT_EQ(pictureMd5s(dir.file("out.mp4"), "-an"), pictureMd5s(videoFixture()));
}

TEST(ZvConvert, GivesOneLineForEachFailure)
{
    const TempDir dir;
    const Bytes stream = withKeyCheck(zvavFrames());
    // The trailing space here and the leading one in `out` let the rows below be put together
    // freely; `in + in` names the input as its own output.
    const std::string in = dir.write("in", stream) + " ";
    const std::string out = " " + dir.file("out");
    // A mistake in the command line is told as such, with the way to the help.
    for (const auto& [arguments, reason] :
         {std::pair<std::string, std::string>{"--to mp4 " + in, "OUT is required"}, {"--to mp5 " + in + out, "mp5"}}) {
        // Exit code 2 marks a command line that cannot be understood, 1 in the cases further down
        // a conversion that was refused or failed.
        const ProcessResult result = zvConvert(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments;
        // MatchesRegex has to match the whole text, and [^\n]* cannot cross a line, so any extra
        // line fails the test. The reason is pasted in as part of the pattern and must not hold
        // characters special to it.
        EXPECT_THAT(result.out + result.err,
                    testing::MatchesRegex("zv-convert: [^\n]*" + reason + "[^\n]*\nRun with --help[^\n]*\n"));
    }
    // Each row pairs arguments with words that the one line of error must hold. The wrong key has
    // sixteen characters, so it passes the length rule that "short" breaks and reaches the
    // comparison with the stream's key check. Writes to /dev/full fail as on a full disk, which
    // gives a write error after a successful open.
    const std::pair<std::string, std::string> cases[] = {
        {"--to mp4 --stream " + in + out, "as a stream"},
        {"--to ts_new " + in + out, "ts_new"},
        {"--to ts " + in + in, "same file"},
        {"--to ts " + in + "/dev/full", "cannot write"},
        {"--to ps --key fedcba9876543210 " + in + out, "key does not match"},
        {"--to wav " + in + out, "wav holds sound alone"},
        {"--to flv " + in + dir.file("no/out"), "no/out"},
        {"--to mp4 " + dir.file("missing") + out, "missing"},
        {"--to mp4 " + in + dir.file("no/out"), "no/out"},
        {"--to mp4 " + in + in, "same file"},
        {"--to mp4 " + in + "/dev/full", "cannot write"},
        {"--to mp4 --key fedcba9876543210 " + in + out, "key does not match"},
        {"--to mp4 --key short " + in + out, "16, 24 or 32"},
        {"--to mp4 " + dir.write("noise", Bytes(9000, 'x')) + out, "nothing"},
        {"--to mp4 " + dir.write("empty", {}) + out, "nothing"},
        {"--to mp4 " +
             dir.write("claims",
                       joined(claimingLength(zvavFrames({.alaw = readFile(toneFixture("alaw"))}), 0xFFFFFFFF))) +
             out,
         "nothing"},
        {"--to mp4 " + dir.write("h265", joined(zvavFrames({.video = {.codec = VideoCodec::H265}}))) + out, "codec"},
    };
    for (const auto& [arguments, reason] : cases) {
        const ProcessResult result = zvConvert(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments;
        EXPECT_THAT(result.out + result.err, testing::MatchesRegex("zv-convert: [^\n]*" + reason + "[^\n]*\n"));
        // What a failure wrote is not the file that was asked for; a device stays.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << arguments;
    }
    // Here the full text is compared, where the patterns above leave the words around the reason
    // open.
    for (const auto& [arguments, reason] : {std::pair("--to mp4 " + in, "OUT is required"),
                                            std::pair("--to mp5 " + in + out, "--to: no such destination: mp5")}) {
        const ProcessResult result = zvConvert(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_EQ(result.out + result.err,
                  "zv-convert: " + std::string(reason) + "\nRun with --help for more information.\n");
    }
    // Some rows named the input as the output too, so it must still hold its bytes.
    EXPECT_EQ(readFile(dir.file("in")), stream);
    // Cleaning up after a failed write by removing the output path would have taken the device
    // away, given the rights to do so.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

/// The names in the folder, hidden ones among them.
std::vector<std::string> namesIn(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order; sorting lets callers compare the result with a
    // fixed list or an earlier one.
    std::ranges::sort(names);
    return names;
}

TEST(ZvConvert, ReplacesAFileThatWasThereOnlyWhenItSucceeds)
{
    const TempDir dir;
    const std::string in = dir.write("in", joined(zvavFrames()));
    const std::string noise = dir.write("noise", Bytes(9000, 'x'));
    const std::string out = dir.write("out", asBytes("a file of the user's"));
    std::filesystem::permissions(out, std::filesystem::perms(0640));
    // Taken once input, noise and the user's file exist, so any later difference is a file that a
    // conversion added or removed.
    const std::vector<std::string> before = namesIn(dir);
    // Runs zv-convert under a limit of the file size. Going over it raises SIGXFSZ, which would
    // kill the process; ignored signals stay ignored across exec, so the write fails with an error
    // instead and the program can report it. The exec also makes the exit code the program's own.
    const auto zvConvertWithin = [&](const std::string& limit, const std::string& arguments) {
        return run("sh -c \"trap '' XFSZ && ulimit -f " + limit + " && exec " + buildPath("bin/zv-convert") + " " +
                   arguments + " " + out + "\"");
    };
    // Each fails once the file that it writes has been begun: at the end of the input, or at a limit of the file size.
    for (const std::string destination : {"mp4", "avi", "ts"}) {
        // The noise fails with "nothing" at the end of the input without any limit; the good
        // recording fails with "cannot write" once its output passes one block.
        for (const auto& [limit, arguments] : {std::pair<std::string, std::string>("unlimited", noise), {"1", in}}) {
            const ProcessResult result = zvConvertWithin(limit, "--to " + destination + " " + arguments);
            EXPECT_EQ(result.exitCode, 1) << destination << " " << arguments;
            EXPECT_THAT(result.err, testing::MatchesRegex("zv-convert: [^\n]*(nothing|cannot write)[^\n]*\n"));
            // Looked up first so that a lost file shows as a failed comparison with "nothing", not
            // as an error while reading.
            const bool kept = std::filesystem::exists(out);
            EXPECT_EQ(kept ? asText(readFile(out)) : "nothing", "a file of the user's") << destination << arguments;
            EXPECT_EQ(namesIn(dir), before) << destination << " " << arguments;
        }
        EXPECT_EQ(zvConvertWithin("unlimited", "--to " + destination + " " + in).exitCode, 0) << destination;
        EXPECT_EQ(pictureMd5s(out), pictureMd5s(videoFixture())) << destination;
        // The new content must come with the mode that the replaced file had, not with the one a
        // fresh file would get.
        EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::mask,
                  std::filesystem::perms(0640));
        EXPECT_EQ(namesIn(dir), before) << destination;
        // Puts the old content back, so the failures of the next destination again have a user's
        // file to spare.
        writeFile(out, asBytes("a file of the user's"));
    }
}

/// Whether the process has a file of the folder open, other than `except`.
bool writesInto(pid_t id, const TempDir& dir, const std::string& except)
{
    // Files can close, or the process end, while the listing is read. With an error code a folder
    // that cannot be opened gives an empty listing and a link that is gone an empty path, which
    // matches nothing below.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(id) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The slash keeps a neighbouring folder whose name merely begins the same from matching.
        // Linux shows even an unlinked or nameless file under its folder's path, so comparing the
        // beginning finds those as well.
        if (target.starts_with(dir.path() + "/") && target != except)
            return true;
    }
    return false;
}

// A conversion killed before its end leaves nothing in the folder, neither at its path nor under another name.
TEST(ZvConvert, LeavesNothingWhenItIsKilled)
{
    const TempDir dir;
    const Bytes frames = joined(zvavFrames());
    const std::string in = dir.file("in");
    // With a FIFO the test decides how much input arrives and when it ends, so the conversion can
    // be held in the middle.
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    for (const std::string destination : {"mp4", "avi", "ts"}) {
        Process conversion(buildPath("bin/zv-convert") + " --to " + destination + " " + in + " " + dir.file("out"));
        Platform::FileDescriptor input(-1);
        // Opening a FIFO for writing without blocking fails until somebody reads it, so success
        // also tells that the conversion has opened its input.
        ASSERT_TRUE(eventually([&] {
            input = Platform::FileDescriptor(open(in.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            return static_cast<bool>(input);
        }));
        // Back to blocking writes: a pipe holds a limited amount, and a write that does not block
        // could stop short of the half checked below.
        ASSERT_EQ(fcntl(input.get(), F_SETFL, 0), 0);
        // Half of the frames, and the input stays open: the conversion has begun its file and waits for the rest.
        const size_t half = frames.size() / 2;
        ASSERT_EQ(write(input.get(), frames.data(), half), ssize_t(half));
        ASSERT_TRUE(eventually([&] { return writesInto(conversion.id(), dir, in); })) << destination;
        // SIGKILL cannot be caught, so no cleanup of the program's own can run; the folder has to
        // be clean without it.
        conversion.signal(SIGKILL);
        EXPECT_EQ(conversion.wait().exitCode, 128 + SIGKILL) << destination;
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"in"}) << destination;
    }
}

TEST(ZvConvert, LeavesOutThePicturesOfACodecThatTheDestinationCannotCarryWithTheirSoundAndSaysSo)
{
    const TempDir dir;
    // Three clips in a row: H.264, H.265 from second 2 and H.264 again from second 4. The outer
    // two are what each destination should keep.
    const ClipOptions h264 = {.alaw = readFile(toneFixture("alaw"))};
    ClipOptions h265 = h264, h264Again = h264;
    h265.video.codec = VideoCodec::H265;
    h265.start.second = 2;
    h264Again.start.second = 4;
    const std::string in =
        dir.write("in", joined({joined(zvavFrames(h264)), joined(zvavFrames(h265)), joined(zvavFrames(h264Again))}));
    const std::vector<std::string> pictures = pictureMd5s(videoFixture());
    std::vector<std::string> twice = pictures;
    twice.insert(twice.end(), pictures.begin(), pictures.end());

    for (const std::string destination : {"mp4", "avi", "asf", "flv"}) {
        const std::string out = dir.file("out." + destination);
        const ProcessResult result = zvConvert("--to " + destination + " " + in + " " + out);
        EXPECT_EQ(result.exitCode, 0) << destination;
        EXPECT_THAT(result.err, testing::HasSubstr("zv-convert: " + out + " lacks pictures of " + in + ": " +
                                                   destination + " cannot carry their codec\n"));
        // The sound of the pictures left out goes with them, so that the pictures after them stay in step with theirs.
        // An MP4 goes on in a file of its own when the codec comes back.
        std::vector<std::pair<std::string, std::vector<std::string>>> files = {{out, twice}};
        if (destination == "mp4")
            files = {{out, pictures}, {dir.file("out_1.mp4"), pictures}};
        for (const auto& [file, expected] : files) {
            EXPECT_EQ(pictureMd5s(file, "-an"), expected) << file;
            // Decodes to mono samples of 16 bits at 8000 Hz, so bytes divided by 2 * 8000 are
            // seconds. At 25 pictures a second, 50 pictures would call for 2 seconds, or 32,000
            // bytes.
            const ProcessResult sound = run(kFfmpeg + "-i " + file + " -vn -ac 1 -ar 8000 -f s16le -");
            EXPECT_EQ(sound.err, "") << file;
            EXPECT_NEAR(double(sound.out.size()) / (2 * 8000), double(expected.size()) / 25, 0.05) << file;
        }
    }
    // No file begins with those pictures: it would have no track.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"in", "out.asf", "out.avi", "out.flv", "out.mp4", "out_1.mp4"}));
}

// The telephone's codecs, as a camera's frames bring them, go into every file and stream that transcodes sound: both
// players hear the tone of the source, from the second second on, beside the pictures.
TEST(ZvConvert, DecodesTheSoundOfTelephoneCodecs)
{
    const TempDir dir;
    const std::string tone = "-f lavfi -i sine=f=440:r=8000:d=1 ";
    const Tone source = measureTone(readFile(fixture(tone + "-f s16le", "pcm")), 8000);
    struct Codec {
        uint8_t code;
        std::string name;
        std::string encoder;
        size_t chunk;     ///< Bytes of each frame.
        int milliseconds; ///< Those of each frame.
    };
    // Chunk and duration have to agree with the bit rate: 32 kbit/s for 160 ms is 5,120 bits, or
    // 640 bytes. The first and third rows carry the same encoding under different codes.
    const Codec codecs[] = {
        {11, "g721", "-c:a g726le -b:a 32k -f g726le", 640, 160},
        {27, "g726_40k", "-c:a g726le -b:a 40k -f g726le", 800, 160},
        {28, "g726_32k", "-c:a g726le -b:a 32k -f g726le", 640, 160},
        {29, "g726_24k", "-c:a g726le -b:a 24k -f g726le", 480, 160},
        {30, "g726_16k", "-c:a g726le -b:a 16k -f g726le", 320, 160},
        {25, "g723_1", "-c:a g723_1 -b:a 6.3k -f g723_1", 24, 30},
    };
    const std::string targets[] = {"avi", "avi --stream", "asf", "flv", "mp4", "mov", "ts", "ps", "zvps"};
    for (const Codec& codec : codecs) {
        const Bytes encoded = readFile(fixture(tone + codec.encoder, codec.name));
        ClipSound sound{.codec = codec.code};
        // Frames are stamped from 1000 ms on: with 640 bytes and 160 ms, the third begins at byte
        // 1280 and is stamped 1320. The last may be shorter than a chunk, hence the min.
        for (size_t at = 0; at < encoded.size(); at += codec.chunk)
            sound.frames.emplace_back(
                1000 + int(at / codec.chunk) * codec.milliseconds,
                Bytes(encoded.begin() + at, encoded.begin() + std::min(at + codec.chunk, encoded.size())));
        const std::string in = dir.write("in" + codec.name, joined(zvavFrames({.sound = sound})));
        for (const std::string& target : targets) {
            // The name has no extension and is shared by all targets of a codec, so --to alone
            // tells the format and each conversion replaces the file before.
            const std::string out = dir.file("out" + codec.name);
            const ProcessResult result = zvConvert("--to " + target + " " + in + " " + out);
            EXPECT_EQ(result.exitCode, 0) << codec.name << " " << target;
            EXPECT_EQ(result.err, "") << codec.name << " " << target;
            EXPECT_EQ(pictureMd5s(out), pictureMd5s(videoFixture())) << codec.name << " " << target;
            for (const auto& [player, heard] :
                 {std::pair("ffmpeg", heardByFfmpeg(out)), std::pair("GStreamer", heardByGStreamer(dir, out))}) {
                const std::string what = codec.name + " " + target + " in " + player;
                // The stamps begin at 1000 ms and the tone lasts one second, so both start and
                // length should be near 1.
                EXPECT_NEAR(heard.start, 1, 0.04) << what;
                EXPECT_NEAR(heard.length, 1, 0.04) << what;
                EXPECT_NEAR(heard.tone.frequency, source.frequency, 5) << what;
                EXPECT_NEAR(heard.tone.amplitude, source.amplitude, source.amplitude / 10) << what;
            }
        }
    }
}

TEST(ZvConvert, CreatesItsFilesAsTheUmaskSays)
{
    const TempDir dir;
    const std::string in = dir.write("in", joined(zvavFrames()));
    for (const auto& [umask, expected] :
         {std::pair<std::string, int>("022", 0644), std::pair<std::string, int>("027", 0640),
          std::pair<std::string, int>("077", 0600)}) {
        for (const std::string destination : {"mp4", "ts"}) {
            // A name for each pair of umask and destination, since a file already there would lend
            // its mode to the new one.
            const std::string out = dir.file(destination + umask);
            // The umask is set in the shell that starts the program, which inherits it; the test's
            // own stays as it is. The expected modes are 0666 without the masked bits: 027 leaves
            // 0640.
            outputOf("sh -c 'umask " + umask + " && " + buildPath("bin/zv-convert") + " --to " + destination + " " +
                     in + " " + out + "'");
            const auto permissions = std::filesystem::status(out).permissions();
            EXPECT_EQ(int(permissions & std::filesystem::perms::mask), expected) << umask << " " << destination;
        }
    }
}

/// How long after the first picture the first sound is shown, as ffprobe reads a file.
double soundAfterPictures(const std::string& path)
{
    const auto firstOf = [&](const std::string& stream) {
        const auto times =
            probedNumbers(path, "-select_streams " + stream + " -show_entries frame=best_effort_timestamp_time");
        // A stream without frames counts as starting at 0, so a missing sound gives no error here
        // but a distance that the caller's checks reject.
        return times.empty() ? 0 : std::ranges::min(times);
    };
    return firstOf("a:0") - firstOf("v:0");
}

// A ZVAV frame's stamp holds milliseconds of 16 bits: sound that starts more than half of their span after the first
// picture keeps its distance through a ZVAV recording all the same, as in the conversion of its source.
TEST(ZvConvert, KeepsSoundThatStartsHalfAMinuteAfterThePicturesInPlaceThroughZvav)
{
    const TempDir dir;
    const std::string stream = fixture("-f lavfi -i testsrc=d=40:s=160x120:r=10 -f lavfi -i sine=f=440:d=2:r=8000 "
                                       "-c:v libx264 -preset ultrafast -bf 0 -g 10 -pix_fmt yuv420p -c:a aac",
                                       "ts");
    // Reads the same file twice, the second time 35 seconds later, and takes pictures from the
    // first and sound from the second without encoding again.
    const std::string late =
        fixture("-i " + stream + " -itsoffset 35 -i " + stream + " -map 0:v -map 1:a -c copy -copyts", "ts");
    const double source = soundAfterPictures(late);
    // Sixteen bits of milliseconds span 65.536 seconds, half of which is 32.768. A source with
    // less distance than that would pass without touching the case in question.
    ASSERT_GT(source, 34);
    const std::string zvav = dir.file("late.zav");
    ASSERT_EQ(zvConvert("--to zav " + late + " " + zvav).exitCode, 0);
    for (const std::string target : {"mp4", "flv", "ts"}) {
        const std::string out = dir.file("out." + target);
        ASSERT_EQ(zvConvert("--to " + target + " " + zvav + " " + out).exitCode, 0) << target;
        // Compared with the distance measured in the source, not with a round 35, so whatever
        // offset the fixture's own streams have does not count as an error.
        EXPECT_NEAR(soundAfterPictures(out), source, 0.04) << target;
    }
}

} // namespace
} // namespace Zarvo::Test
