/*
 * Runs the built zv-frames program on files from disk and checks its exit code, its listing, its
 * error text and the video it saves. Inputs are a clip joined from zvavFrames() or files that
 * ffmpeg-style options produce through fixture(), and zvFrames() starts the program on them. What
 * a run should find comes from the source video or from ffprobe, so the tests hold few expected
 * bytes of their own.
 */
#include "support/Files.h"
#include "support/Media.h"
#include "support/Process.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

#include <map>
#include <sstream>

using namespace Zarvo;
using namespace Zarvo::Test;

namespace {

ProcessResult zvFrames(const std::string& arguments)
{
    return run(buildPath("bin/zv-frames") + " " + arguments);
}

} // namespace

TEST(ZvFrames, ListsARecordingAndSavesItsVideo)
{
    const TempDir folder;
    const std::string clip = folder.write("clip", joined(zvavFrames({.alaw = readFile(toneFixture("alaw"))})));
    const ProcessResult result = zvFrames(clip + " --video " + folder.file("video"));
    EXPECT_EQ(result.exitCode, 0);
    // One line per frame: the clip alternates video and audio, 100 frames together.
    EXPECT_EQ(std::ranges::count(result.out, '\n'), 100);
    // The leading line break pins the match to a whole line. 320 bytes at 8000 one-byte A-law
    // samples a second last 40 ms, the step between timestamps.
    EXPECT_THAT(result.out,
                testing::HasSubstr("\naudio subtype=0 codec=pcm_alaw stream=8 status=0 seq=1 ts=40 bytes=320 "
                                   "rate=8000 bits=16 channels=1 time=2024-05-17T10:00:00\n"));
    EXPECT_EQ(readFile(folder.file("video")), readFile(videoFixture()));
    // Feeding the parser 188 bytes at a time must not change a single character of the listing.
    EXPECT_EQ(zvFrames(clip + " --chunk 188").out, result.out);
}

// The last pictures of a container wait for the start of a next one, which the end of the file stands for.
TEST(ZvFrames, ListsEveryPictureUpToTheEndOfAContainer)
{
    const TempDir folder;
    const std::string pictures = "-r 25 -i " + videoFixture() + " -c copy";
    for (const std::string& file : {fixture(pictures, "ts"), fixture(pictures + " -f vob", "ps")}) {
        // Both runs save to the same path, so the second comparison also fails if the program
        // appends to an existing file instead of replacing it.
        const ProcessResult result = zvFrames(file + " --video " + folder.file("video"));
        EXPECT_EQ(result.exitCode, 0) << file;
        EXPECT_EQ(pictureMd5s(readFile(folder.file("video")), VideoCodec::H264), pictureMd5s(videoFixture())) << file;
    }
}

TEST(ZvFrames, SaysInOneLineWhyItFailed)
{
    const TempDir folder;
    // The first member is the whole argument string, which lets the last case add an option. Its
    // /dev/full is the Linux device on which writes fail for lack of space, so there parsing
    // succeeds and saving does not.
    const std::pair<std::string, const char*> cases[] = {
        {folder.file("missing"), "No such file"},
        {folder.path(), "Is a directory"},
        {folder.write("noise", noise(20000)), "no frame found: the parser detects no format that it knows"},
        {folder.write("claims", joined(claimingLength(zvavFrames(), 0xFFFFFFFF))), "no frame"},
        {fixture("-r 25 -i " + videoFixture() + " -c copy", "mp4"), "MP4 is detected, but the parser does not read it"},
        {fixture("-r 25 -i " + videoFixture() + " -c copy", "mkv"), "Matroska is detected, but the parser does not"},
        {videoFixture() + " --video /dev/full", "No space"},
    };
    for (const auto& [arguments, reason] : cases) {
        const ProcessResult result = zvFrames(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments;
        EXPECT_THAT(result.err, testing::HasSubstr(reason));
        // Exactly one line break means that the reason is neither split nor followed by further
        // messages.
        EXPECT_EQ(std::ranges::count(result.err, '\n'), 1);
    }
}

// The parser files MPEG-1 video as MPEG-2; the listing names each as ffprobe does, on every picture.
TEST(ZvFrames, NamesTheVideoCodecAsFfprobeDoes)
{
    // Two seconds at 25 pictures a second give the 50 pictures counted below.
    const std::string pictures = "-f lavfi -i testsrc=d=2:s=320x240:r=25 -bf 2 -g 12 ";
    for (const std::string& file :
         {fixture(pictures + "-c:v mpeg1video -f mpeg", "mpg"), fixture(pictures + "-c:v mpeg2video -f vob", "vob")}) {
        std::string name = outputOf(
            "ffprobe -v error -select_streams v -show_entries stream=codec_name -of default=nw=1:nk=1 " + file);
        // ffprobe ends its answer with a line break, which would spoil the map key. For an answer
        // of nothing but line breaks the search gives npos, and adding 1 wraps to 0, so the name
        // becomes empty.
        name.erase(name.find_last_not_of("\n") + 1);
        const ProcessResult result = zvFrames(file);
        EXPECT_EQ(result.exitCode, 0) << file;
        std::map<std::string, int> names;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("video ")) {
                // 7 is the length of " codec=", so the name starts right after it and runs to the
                // next space.
                const size_t codec = line.find(" codec=") + 7;
                ++names[line.substr(codec, line.find(' ', codec) - codec)];
            }
        }
        // A map with one entry checks two things together: no picture has another name, and none
        // of the 50 is absent.
        EXPECT_EQ(names, (std::map<std::string, int>{{name, 50}})) << file;
    }
}
