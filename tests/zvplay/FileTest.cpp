/*
 * Tests how a port plays files: the times it reports on opening, the pictures it shows and the
 * files it refuses. An MP4 reports an index and counts its times from zero, while a ZVAV file
 * reports none and gives the dates of its frames. TestPort gathers the callbacks' results in its
 * notes, which add up over the life of a port, so counts after a second run include the first.
 */
#include "streamparser/StreamParser.h"
#include "support/Process.h"
#include "zvplay/TestPort.h"

#include <ctime>

namespace Zarvo::Test {
namespace {

using namespace Play;
using FileTimes = std::vector<std::pair<int64_t, int64_t>>;

TEST(PlayFile, Mp4ReportsItsLengthAndPlaysEveryPictureAgainAfterAStop)
{
    const TestPort port;
    port.playFile(mp4Fixture(), nullptr, kFast);
    EXPECT_EQ(port.notes().fileTimes, (FileTimes{{0, 2}}));
    EXPECT_EQ(port.notes().indexes, 1);
    EXPECT_EQ(PLAY_GetTotalTime(port), 2);
    ASSERT_TRUE(port.waitForEnd());
    EXPECT_EQ(port.notes().pictures.size(), 50U);
    EXPECT_EQ(PLAY_GetPosition(port), 1);

    // Playing again after a stop starts from the first picture, hence 100 pictures in the notes
    // and a second end.
    ASSERT_TRUE(PLAY_Stop(port));
    ASSERT_TRUE(PLAY_Play(port, nullptr));
    ASSERT_TRUE(port.waitUntil([](const TestPort::Notes& notes) { return notes.ends == 2; }));
    EXPECT_EQ(port.notes().pictures.size(), 100U);
}

TEST(PlayFile, OtherFilesGoThroughTheParserAndGiveTheirDates)
{
    // The same moment as the default start of a clip, 17 May 2024 at 10:00:00, read as local time.
    // Months count from 0 and years from 1900, and -1 lets mktime find out whether summer time
    // applies.
    std::tm local{.tm_hour = 10, .tm_mday = 17, .tm_mon = 4, .tm_year = 124, .tm_isdst = -1};
    const int64_t start = std::mktime(&local);
    const TempDir folder;

    const TestPort port;
    port.playFile(folder.write("short.zav", joined(zvavFrames())), nullptr, kFast);
    EXPECT_EQ(port.notes().fileTimes, (FileTimes{{start, start + 2}}));
    EXPECT_EQ(port.notes().indexes, 0);
    // Without an index there is nothing to seek by, so the port refuses.
    EXPECT_FALSE(PLAY_SetPosition(port, 0.5));
    ASSERT_TRUE(port.waitForEnd());
    EXPECT_EQ(port.notes().pictures.size(), 50U);

    // Long enough for only its two ends to be read.
    const Bytes longClip = joined(zvavFrames({.loops = 200}));
    ASSERT_GT(longClip.size(), 8U << 20);
    const TestPort longPort;
    ASSERT_TRUE(PLAY_OpenFile(longPort, folder.write("long.zav", longClip).c_str()));
    // 200 loops of 2 seconds put the last picture at 399.96 s, and its header holds whole seconds.
    // The times are there after opening alone, before anything plays.
    EXPECT_EQ(longPort.notes().fileTimes, (FileTimes{{start, start + 399}}));

    const TestPort undated;
    undated.playFile(videoFixture(), nullptr, kFast);
    EXPECT_EQ(undated.notes().fileTimes, (FileTimes{{0, 2}}));
    EXPECT_TRUE(undated.waitForPictures(48));
}

/// The pictures that ZVAV frames hold, end to end.
Bytes picturesOf(ByteView frames)
{
    Bytes pictures;
    const int parser = StreamParser_CreateWithType(int(StreamParser::StreamType::ZVAV), 0);
    StreamParser_InputData(parser, frames.data(), int(frames.size()));
    // Runs until the parser has no more whole frames. The same frame is filled again on each turn,
    // so the payload is appended before the next call.
    for (StreamParser::ParserFrameInfo frame; StreamParser_GetFrame(parser, &frame) == StreamParser::kOk;) {
        if (frame.frameType == StreamParser::FrameType::Video)
            append(pictures, frame.payloadBytes());
    }
    StreamParser_Destroy(parser);
    return pictures;
}

// What a recording of a file takes keeps the pixels' shape that only the file's container states: the frames have no
// place for it, so the pictures' own headers state it.
TEST(PlayFile, GivesTheFramesThePixelsShapeThatOnlyTheFilesContainerStates)
{
    const std::string pictures = fixture("-f lavfi -i testsrc2=s=320x240:r=25:d=1 -c:v libx264 -bf 0", "ts");
    // Copying leaves the encoded pictures as they are, so just the AVI states the new shape.
    // Showing 320x240, which is 4:3, at 16:9 needs pixels of (16/9) / (4/3) = 4:3.
    const std::string wide = fixture("-i " + pictures + " -c copy -aspect 16:9", "avi");
    const TestPort port;
    port.playFile(wide, nullptr, kFast);
    ASSERT_TRUE(port.waitForEnd());
    Bytes frames;
    for (const Bytes& frame : port.notes().frames)
        append(frames, frame);
    const TempDir folder;
    // A raw H.264 file has no container, so what ffprobe finds must come from the pictures' own
    // headers.
    const std::string recorded = folder.write("recorded.h264", picturesOf(frames));
    EXPECT_EQ(outputOf("ffprobe -v error -show_entries stream=sample_aspect_ratio -of csv=p=0 " + recorded), "4:3\n");
}

TEST(PlayFile, ABadFileGivesZeroTimesAndFails)
{
    const TempDir folder;
    const Bytes mp4 = readFile(mp4Fixture());
    const std::string redirection = "ffconcat version 1.0\nfile good.mp4\n";
    folder.write("good.mp4", mp4);
    // The list names a good file beside it, so opening it would succeed if the player followed
    // such scripts.
    const std::pair<std::string, Bytes> files[] = {{"empty.zav", {}},
                                                   {"noise.zav", noise(20000)},
                                                   {"cut.mp4", copyOf(ByteView(mp4).first(mp4.size() / 2))},
                                                   {"list.mp4", copyOf(asBytes(redirection))}};
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        const TestPort port;
        EXPECT_FALSE(PLAY_OpenFile(port, folder.write(name, content).c_str()));
        EXPECT_EQ(port.notes().fileTimes, (FileTimes{{0, 0}}));
        // The name alone decides this: a broken .mp4 still reports an index once, the others do
        // not.
        EXPECT_EQ(port.notes().indexes, name.ends_with(".mp4"));
        EXPECT_FALSE(PLAY_Play(port, nullptr));
    }

    const TestPort port;
    // These fail before any times are reported, unlike files with bad content, which give zeros.
    // The last one names an existing file, but as a URL and not as a path.
    for (const std::string& path : {folder.file("missing.mp4"), folder.path(), "file:" + folder.file("good.mp4")})
        EXPECT_FALSE(PLAY_OpenFile(port, path.c_str())) << path;
    EXPECT_TRUE(port.notes().fileTimes.empty());
}

} // namespace
} // namespace Zarvo::Test
