/*
 * Tests how a port plays streams fed to it in pieces: pacing, buffering, draining, recovery from
 * damage, and the rules for callbacks and misuse. Input goes in from the test's thread, while
 * TestPort's notes collect the pictures, raw frames and drains that the callbacks report, and the
 * tests wait on those notes. Playback streams keep what they are given and follow its timestamps,
 * while live ones hurry and may skip. Many numbers rest on clips of 50 pictures at 25 a second, so
 * picture n is at n * 40 ms.
 */
#include "zvplay/TestPort.h"

#include <atomic>

namespace Zarvo::Test {
namespace {

using namespace Play;
using namespace std::chrono_literals;
using Notes = TestPort::Notes;

const VideoOptions kSmall{.width = 64, .height = 48};

// Timestamps on the wire have 16 bits, so they wrap at 65536 ms. Picture 328, at 65600 ms, arrives
// stamped 64 and must still be reported as 65600.
TEST(PlayStream, PlaybackKeepsAllItsInputAndIsPacedByTimestampsAcrossTheirWrap)
{
    // 70 seconds at 5 pictures a second, many times the buffer's size.
    const VideoOptions video{.width = 64, .height = 48, .frameRate = 5};
    const Bytes stream = joined(zvavFrames({.video = video, .loops = 7}));
    const TestPort port;
    port.playStream(kPlaybackStream, nullptr, 64);
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < stream.size(); at += 1000)
        port.input(ByteView(stream).subspan(at, std::min<size_t>(1000, stream.size() - at)));
    ASSERT_TRUE(port.waitForPictures(350));
    // The last of the 350 pictures is due 349 * 200 = 69800 ms after the first, which takes 1090
    // ms at 64 times the speed. This is a lower bound, since a slow machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 69800ms / 64);

    const auto pictures = port.notes().pictures;
    for (size_t index = 0; index < pictures.size(); ++index)
        ASSERT_EQ(pictures[index].timestamp, int64_t(index) * 200);
    const DisplayInfo& last = pictures.back();
    EXPECT_EQ(std::tuple(last.width, last.height, last.bufferedBytes), std::tuple(64, 48, 0));
    const WallClock& date = last.date;
    // 69 whole seconds after 10:00:00 on 17 May 2024, a Friday.
    EXPECT_EQ(std::tuple(date.year, date.month, date.weekday, date.day, date.hour, date.minute, date.second),
              std::tuple(2024, 5, 5, 17, 10, 1, 9));
}

// None of these endings holds another whole picture, yet the port must still notice that it has
// run dry. The record it then gives keeps the size and date of the last picture shown, beside a
// count of 0 bytes.
TEST(PlayStream, ReportsAnEmptyBufferHoweverTheInputEnds)
{
    const auto frames = zvavFrames({.video = kSmall, .alaw = readFile(toneFixture("alaw"))});
    // A frame of A-law follows each picture here, so frames[1] is sound and frames[2] is the
    // second picture.
    const std::pair<const char*, Bytes> endings[] = {
        {"sound", frames[1]}, {"half a frame", copyOf(ByteView(frames[2]).first(40))}, {"noise", noise(100)}};
    for (const auto& [name, ending] : endings) {
        SCOPED_TRACE(name);
        const TestPort port;
        port.playStream(kPlaybackStream);
        port.input(frames[0]);
        ASSERT_TRUE(port.waitForPictures(1));
        port.input(ending);
        ASSERT_TRUE(port.waitForDrain());
        const DisplayInfo record = port.notes().drains[0];
        EXPECT_EQ(std::tuple(record.bufferedBytes, record.width, record.date.hour), std::tuple(0, 64, 10));
        EXPECT_EQ(PLAY_GetBufferedBytes(port), 0);
    }
}

// B pictures are shown out of the order in which they are decoded, so a decoder holds some back
// until it learns that no more input comes. The second round checks that a port takes new input
// after an end and shows all 50 pictures again.
TEST(PlayStream, ShowsTheLastBPicturesOnceTheInputHasEndedAndOnlyThenReportsNothingLeft)
{
    const Bytes stream = joined(zvavFrames({.video = {.width = 64, .height = 48, .encoderArguments = "-bf 2"}}));
    const TestPort port;
    port.playStream(kPlaybackStream, nullptr, kFast);
    for (const size_t round : {1U, 2U}) {
        // Holds the player until the whole stream and its end are in. Otherwise it could run dry
        // partway and report a drain too many.
        ASSERT_TRUE(PLAY_Pause(port, 1));
        port.input(stream);
        ASSERT_TRUE(PLAY_EndInput(port));
        ASSERT_TRUE(PLAY_Pause(port, 0));
        ASSERT_TRUE(port.waitUntil([&](const Notes& notes) { return notes.drains.size() == round; }));
        EXPECT_EQ(port.notes().pictures.size(), 50 * round);
        // No picture may claim an empty buffer, not even the last; that report belongs to the
        // drain.
        EXPECT_EQ(std::ranges::count(port.notes().pictures, 0, &DisplayInfo::bufferedBytes), 0);
        EXPECT_EQ(PLAY_GetBufferedBytes(port), 0);
    }
}

TEST(PlayStream, PlaysTheStandardContainersAtTheirOwnPace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"libx264 -bf 0", "ts"}, {"libx264 -bf 0", "flv"}, {"mpeg2video", "vob"}};
    for (const auto& [codec, container] : cases) {
        SCOPED_TRACE(container);
        const TestPort port;
        port.playStream(kPlaybackStream, nullptr, kFast);
        port.input(readFile(fixture(std::string("-f lavfi -i testsrc2=s=320x240:r=20:d=2 -c:v ") + codec, container)));
        // A parser knows that a picture is whole only when the next begins.
        ASSERT_TRUE(port.waitForPictures(36));
        const auto pictures = port.notes().pictures;
        EXPECT_EQ(pictures[35].width, 320);
        // 30 pictures at 20 a second are 1500 ms apart. Taking the difference keeps a container's
        // own starting offset out of it.
        EXPECT_NEAR(pictures[35].timestamp - pictures[5].timestamp, 1500, 120);
    }
}

TEST(PlayStream, ShowsEveryPictureOnceTheInputHasEnded)
{
    // The last picture of a transport stream ends where the next would begin, and the last ones of an AVI with B
    // frames wait for the chunks of the pictures after them.
    for (const char* container : {"ts", "avi"}) {
        SCOPED_TRACE(container);
        const TestPort port;
        port.playStream(kPlaybackStream, nullptr, kFast);
        port.input(readFile(fixture("-f lavfi -i testsrc2=s=320x240:r=20:d=2 -c:v libx264 -bf 2", container)));
        ASSERT_TRUE(PLAY_EndInput(port));
        ASSERT_TRUE(port.waitUntil([&](const Notes& notes) { return !notes.drains.empty(); }));
        // 2 seconds at 20 pictures a second, with none missing at the end.
        EXPECT_EQ(port.notes().pictures.size(), 40);
    }
}

TEST(PlayStream, LiveShowsTheFirstKeyPictureWithoutWaitingForMore)
{
    const auto frames = zvavFrames({kSmall});
    ASSERT_LT(frames[24].size() + frames[25].size(), 4096U) << "the parser could detect the format by itself";
    const TestPort port;
    port.playStream(kLiveStream);
    // This picture builds on ones that were not sent, so it cannot be shown. The next is a key
    // picture, at 25 * 40 = 1000 ms, and must appear although nothing follows it.
    port.input(frames[24]);
    port.input(frames[25]);
    ASSERT_TRUE(port.waitForPictures(1));
    EXPECT_EQ(port.notes().pictures[0].timestamp, 1000);
}

TEST(PlayStream, LiveCatchesUpWithABacklogAndSkipsOneThatOutgrowsTheBuffer)
{
    // A minute: twice our patience, if it were played at its own pace.
    const Bytes stream = joined(zvavFrames({.video = kSmall, .loops = 30}));
    // The larger buffer holds all 30 * 50 = 1500 pictures and shows each of them. The small one
    // overflows, and what is left to show is the last key picture, number 1475, and the 24 after
    // it. Both end on picture 1499, at 59960 ms.
    for (const auto& [bufferBytes, shown] : {std::pair(16 << 20, 1500U), std::pair(4096, 25U)}) {
        const TestPort port;
        port.playStream(kLiveStream, nullptr, 1, bufferBytes);
        port.input(stream);
        ASSERT_TRUE(port.waitUntil(
            [](const Notes& notes) { return !notes.pictures.empty() && notes.pictures.back().timestamp == 59960; }));
        EXPECT_EQ(port.notes().pictures.size(), shown);
    }
}

TEST(PlayStream, PauseHoldsStepShowsOnePictureAndClearingStartsAfresh)
{
    const auto frames = zvavFrames({kSmall});
    const TestPort port;
    port.playStream(kPlaybackStream, nullptr, kFast);
    ASSERT_TRUE(PLAY_Pause(port, 1));
    const Bytes stream = joined(frames);
    port.input(stream);
    // The start of a frame that is not completed, left in the buffer for the clearing below to
    // remove.
    port.input(ByteView(frames[0]).first(100));
    ASSERT_TRUE(PLAY_StepFrame(port));
    ASSERT_TRUE(port.waitForPictures(1));
    // Expects nothing to happen, so it has a short limit of its own in place of the usual
    // patience.
    EXPECT_FALSE(eventually([&] { return port.notes().frames.size() > 1; }, 100ms));
    // Counts the whole frames still waiting, without the 100 bytes of the partial one.
    EXPECT_EQ(port.notes().pictures[0].bufferedBytes, int(stream.size() - frames[0].size()));

    // The old partial frame must not swallow the new ones, nor the old picture serve as their reference.
    for (int buffer = 1; buffer <= 4; ++buffer)
        ASSERT_TRUE(PLAY_ClearBuffer(port, buffer));
    // Frames 1 and 2 have lost their reference. They still reach the data callback, as the list of
    // frames shows, but the next picture displayed is the key one at 1000 ms.
    port.input(joined({frames[1], frames[2], frames[25]}));
    ASSERT_TRUE(PLAY_Pause(port, 0));
    ASSERT_TRUE(port.waitForPictures(2));
    EXPECT_EQ(port.notes().frames, (std::vector{frames[0], frames[1], frames[2], frames[25]}));
    EXPECT_EQ(port.notes().pictures[1].timestamp, 1000);
}

TEST(PlayStream, RecoversFromDamagedPictures)
{
    const auto frames = zvavFrames({kSmall});
    const TestPort port;
    port.playStream(kPlaybackStream, nullptr, kFast);
    // With a wrong key the key pictures are noise, which no checksum catches.
    ASSERT_TRUE(PLAY_SetDecryptKey(port, "not the real key", 16));
    port.input(joined(zvavFrames({.video = kSmall, .key = noise(16)})));
    port.input(noise(5000));
    port.input(joined(frames));
    // The clip that follows the noise is not encrypted, so the wrong key does not touch it. How
    // many of the damaged pictures appear is left open.
    EXPECT_TRUE(port.waitForPictures(frames.size()));
}

TEST(PlayStream, ShowsNoPictureMadeOfRandomSlicesButTheRealOnesAfterThem)
{
    const Bytes real = readFile(fixture("-f lavfi -i testsrc2=s=160x120:r=25:d=4 -c:v libx264 -bf 0", "h264"));
    // The parameter sets, then slices that begin as the first one does and go on at random.
    const auto slice = std::ranges::search(real, fromHex("00 00 01 65"));
    // Takes all that comes before the first key slice, which the bytes 00 00 01 65 begin.
    Bytes stream(real.begin(), slice.begin());
    for (unsigned n = 0; n < 100; ++n) {
        // The start code, the type byte and three bytes of the slice itself, enough to look like a
        // real beginning. Every third slice is long, 20000 bytes against 1400, and each gets its
        // own seed.
        append(stream, ByteView(slice.begin(), slice.begin() + 7));
        append(stream, noise(n % 3 ? 1400 : 20000, n + 1));
    }

    // Plays the undamaged clip by itself to learn how many pictures to expect after the random
    // ones.
    const TestPort clean;
    clean.playStream(kPlaybackStream, nullptr, kFast);
    clean.input(real);
    ASSERT_TRUE(PLAY_EndInput(clean));
    ASSERT_TRUE(clean.waitForDrain());

    const TestPort port;
    port.playStream(kPlaybackStream, nullptr, kFast);
    port.input(stream);
    ASSERT_TRUE(PLAY_EndInput(port));
    ASSERT_TRUE(port.waitForDrain());
    // The drain has been reported by now, so no picture can still be on its way when this is
    // checked.
    EXPECT_EQ(port.notes().pictures.size(), 0U);
    port.input(real);
    ASSERT_TRUE(PLAY_EndInput(port));
    ASSERT_TRUE(port.waitUntil([](const Notes& notes) { return notes.drains.size() == 2; }));
    EXPECT_EQ(port.notes().pictures.size(), clean.notes().pictures.size());
}

TEST(PlayPort, StopsClosesAndReleasesFromInsideItsOwnCallback)
{
    // Declared before the port so that it outlives it, since the port's callback writes to it.
    Watched<std::vector<int>> answers;
    const TestPort port;
    PLAY_SetDisplayCallback(
        port,
        [](int self, const DisplayInfo*, void* user) {
            // Braces evaluate their items from left to right, so the callback is removed first and
            // the port released last. Each call must return 1 and not wait for the callback it is
            // made from.
            static_cast<decltype(answers)*>(user)->set({PLAY_SetDisplayCallback(self, nullptr, nullptr),
                                                        PLAY_Stop(self), PLAY_CloseStream(self),
                                                        PLAY_ReleasePort(self)});
        },
        &answers);
    port.playStream(kPlaybackStream);
    port.input(joined(zvavFrames({kSmall})));
    EXPECT_TRUE(answers.waitFor({1, 1, 1, 1}));
    // Stopping takes effect at once: the other 49 frames of the input are not handed out.
    EXPECT_EQ(port.notes().frames.size(), 1U);
}

// Once a callback has been removed, its caller may destroy what it used, so the removal must not
// return while a call is still running. The callback blocks until the test releases it, which
// holds that moment open.
TEST(PlayPort, RemovingACallbackWaitsForTheRunningCall)
{
    enum class Stage { Before, Inside, Released };
    Watched<Stage> stage;
    const TestPort port;
    PLAY_SetDataCallback(
        port,
        [](int, const uint8_t*, int, void* user) {
            auto& watched = *static_cast<Watched<Stage>*>(user);
            watched.set(Stage::Inside);
            EXPECT_TRUE(watched.waitFor(Stage::Released));
        },
        &stage);
    port.playStream(kLiveStream);
    const auto frames = zvavFrames({kSmall});
    port.input(frames[0]);
    ASSERT_TRUE(stage.waitFor(Stage::Inside));
    port.input(frames[1]);

    Watched<bool> removed;
    // Needs a thread of its own, because the call is expected to block while this one checks that
    // it does and then releases the callback.
    const std::jthread remover([&] { removed.set(PLAY_SetDataCallback(port, nullptr, nullptr)); });
    EXPECT_FALSE(removed.waitFor(true, 200ms));
    stage.set(Stage::Released);
    EXPECT_TRUE(removed.waitFor(true));
}

TEST(PlayPort, RefusesWhatItCannotDo)
{
    const uint8_t byte = 0;
    // The temporary port gives its number and is destroyed at the end of this line, which leaves
    // the number of a port that is already released.
    const int released = TestPort();
    const TestPort port;
    for (const int bad : {kNoPort, released}) {
        EXPECT_FALSE(PLAY_OpenStream(bad, nullptr, 0, 1024));
        EXPECT_FALSE(PLAY_InputData(bad, &byte, 1));
        EXPECT_FALSE(PLAY_ReleasePort(bad));
    }
    // The port exists but has nothing open yet, so there is nothing to play or to feed.
    EXPECT_FALSE(PLAY_Play(port, nullptr));
    EXPECT_FALSE(PLAY_InputData(port, &byte, 1));
    port.playStream(kLiveStream);
    // From here on a stream is open, so a second one is refused, and so is closing it as a file.
    EXPECT_FALSE(PLAY_OpenStream(port, nullptr, 0, 1024));
    EXPECT_FALSE(PLAY_CloseFile(port));
    EXPECT_FALSE(PLAY_SetSpeed(port, 0));
    EXPECT_FALSE(PLAY_FisheyeOn(port));
}

} // namespace
} // namespace Zarvo::Test
