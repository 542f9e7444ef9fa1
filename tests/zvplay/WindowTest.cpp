/*
 * Plays short generated clips into windows of a test screen and compares the pixels with the same
 * picture taken straight from the source fixture, passed through filters where the window should
 * alter it. The comparisons rely on the last picture staying in the window, so tests wait for the
 * expected number of pictures before they read pixels. The cases cover codecs, scaling,
 * encryption, zooming, changes of window and seeking in a file.
 */
#include "zvplay/picture/Window.h"
#include "support/Screen.h"
#include "zvplay/TestPort.h"

namespace Zarvo::Test {
namespace {

using namespace Play;

// Pictures are numbered from zero, so a clip holds kLast + 1, that is 10.
constexpr int kLast = 9;
const VideoOptions kVideo{.frames = kLast + 1};

class PlayWindow : public testing::Test {
protected:
    // Opens the stream as well, so a second clip on the same port goes through `port.input`
    // instead. A key must be set before this call, which feeds the whole clip at once. A failed
    // ASSERT here leaves only this helper, not the calling test.
    static void playClip(const TestPort& port, const ScreenWindow& window, const ClipOptions& clip = {kVideo})
    {
        port.playStream(kPlaybackStream, window.handle(), kFast);
        port.input(joined(zvavFrames(clip)));
        ASSERT_TRUE(port.waitForPictures(kLast + 1));
    }

    Screen m_screen;
};

TEST_F(PlayWindow, WindowAndSnapshotShowTheSourcePictureOfEveryCodec)
{
    // A JPEG's rounding comes on top of the decoder's.
    constexpr double kSameAfterJpeg = 4;
    const TempDir folder;
    const std::string snapshot = folder.file("snapshot.jpg");

    for (const VideoCodec codec : {VideoCodec::H264, VideoCodec::H265, VideoCodec::Mpeg4, VideoCodec::Jpeg}) {
        SCOPED_TRACE(int(codec));
        const VideoOptions video{.codec = codec, .frames = kLast + 1};
        const Picture source = pictureOf(videoFixture(video), kLast);
        const ScreenWindow window(m_screen);
        const TestPort port;
        // Nothing has been played on this port yet, so there is no picture to save and the call
        // must fail.
        EXPECT_FALSE(PLAY_Snapshot(port, snapshot.c_str(), kJpegSnapshot));
        playClip(port, window, {video});

        EXPECT_LT(difference(window.pixels(), source), kSamePicture);
        // The picture before the last must differ by more than the limit. Otherwise the check
        // above would also pass with the wrong picture in the window.
        EXPECT_GT(difference(window.pixels(), pictureOf(videoFixture(video), kLast - 1)), kSamePicture);
        ASSERT_TRUE(PLAY_Snapshot(port, snapshot.c_str(), kJpegSnapshot));
        EXPECT_LT(difference(pictureOf(snapshot), source), kSameAfterJpeg);
        // /dev/full can be opened but fails every write for lack of space, so this tests that
        // write errors are reported.
        EXPECT_FALSE(PLAY_Snapshot(port, "/dev/full", kJpegSnapshot));
    }
}

TEST_F(PlayWindow, ManyThreadsAttachToWindowsAtOnce)
{
    const ScreenWindow window(m_screen);
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates.
    std::vector<std::unique_ptr<Play::Window>> attached(8);
    {
        // Leaving this block joins the threads, so all results are in place before they are read
        // below.
        std::vector<std::jthread> threads;
        for (auto& each : attached)
            threads.emplace_back([&] { each = Play::Window::attach(window.id()); });
    }
    for (const auto& each : attached)
        EXPECT_NE(each, nullptr);
}

TEST_F(PlayWindow, DrawsEveryColumnOfAnAwkwardSize)
{
    // 94 is 11 * 8 + 6, so drawing that handles only whole groups of 8 columns would go wrong at
    // the right edge.
    const VideoOptions video{.width = 94, .height = 50, .frames = kLast + 1};
    const ScreenWindow window(m_screen, video.width, video.height);
    const TestPort port;
    playClip(port, window, {video});
    const Picture exact = pictureOf(videoFixture(video), kLast, "scale=flags=neighbor+accurate_rnd");
    EXPECT_LT(difference(window.pixels(), exact), kSamePicture);
}

TEST_F(PlayWindow, ShrinksThePictureIntoASmallerWindow)
{
    struct Case {
        VideoCodec codec;
        int width;
        int height;
        const char* filter;
    };
    // A window of a third averages areas; one of nearly the picture's size filters bilinearly. JPEG is at full range.
    // The colours must stay on the brightness also at an odd width.
    for (const Case& shrink : {Case{VideoCodec::H264, 106, 80, "area"}, Case{VideoCodec::H264, 105, 79, "area"},
                               Case{VideoCodec::H264, 300, 220, "bilinear"}, Case{VideoCodec::Jpeg, 106, 80, "area"}}) {
        SCOPED_TRACE(std::to_string(shrink.width) + " " + shrink.filter);
        const VideoOptions video{.codec = shrink.codec, .frames = kLast + 1};
        const ScreenWindow window(m_screen, shrink.width, shrink.height);
        const TestPort port;
        playClip(port, window, {video});
        // The first case gives "scale=106:80:flags=area", which shrinks the reference to the
        // window's own size.
        const std::string filters =
            "scale=" + std::to_string(shrink.width) + ":" + std::to_string(shrink.height) + ":flags=" + shrink.filter;
        EXPECT_LT(difference(window.pixels(), pictureOf(videoFixture(video), kLast, filters)), kSamePicture);
    }
}

TEST_F(PlayWindow, EncryptedPicturesNeedTheKeyAndReachTheRecorderEncrypted)
{
    const std::string key = "0123456789abcdef";
    const ClipOptions clip{.video = kVideo, .alaw = readFile(toneFixture("alaw")), .key = copyOf(asBytes(key))};
    const ScreenWindow window(m_screen);

    const TestPort keyless;
    keyless.playStream(kPlaybackStream, window.handle(), kFast);
    keyless.input(joined(zvavFrames(clip)));
    // The drain shows that the input has been worked through, so an empty list means that no
    // picture was shown, not that none has arrived yet.
    ASSERT_TRUE(keyless.waitForDrain());
    EXPECT_TRUE(keyless.notes().pictures.empty());

    const TestPort port;
    // A key of 15 bytes is refused; the full 16 are accepted.
    EXPECT_FALSE(PLAY_SetDecryptKey(port, key.data(), 15));
    ASSERT_TRUE(PLAY_SetDecryptKey(port, key.data(), 16));
    playClip(port, window, clip);
    // The clip also carries sound, so waiting for the pictures alone could compare the frames too
    // early.
    ASSERT_TRUE(port.waitForDrain());
    EXPECT_LT(difference(window.pixels(), pictureOf(videoFixture(kVideo), kLast)), kSamePicture);
    // The data callback must get the frames still encrypted, byte for byte and in order, although
    // the window shows them decrypted.
    EXPECT_EQ(port.notes().frames, zvavFrames(clip));
}

TEST_F(PlayWindow, ZoomsPansAndCleans)
{
    const ScreenWindow window(m_screen);
    const TestPort port;
    playClip(port, window);
    // Redraws the last picture with the current zoom and shift before reading the pixels.
    const auto distanceFrom = [&](const std::string& filters) {
        EXPECT_TRUE(PLAY_RefreshPicture(port));
        return difference(window.pixels(), pictureOf(videoFixture(kVideo), kLast, filters));
    };

    ASSERT_TRUE(PLAY_Scale(port, 2, 0));
    // Zoom 2 shows the middle half of the source: 160x120, starting at (320 - 160) / 2 = 80 and
    // (240 - 120) / 2 = 60.
    EXPECT_LT(distanceFrom("crop=160:120:80:60,scale=320:240"), kSamePicture);
    ASSERT_TRUE(PLAY_Translate(port, 1, 0.5, 0));
    // A shift of 1 is half the window. At zoom 2, 160 window pixels are 80 of the source, so x
    // goes from 80 to 0. Half as much of the height is 60 window pixels, or 30 of the source, and
    // y goes from 60 to 90: a positive y moves the picture up.
    EXPECT_LT(distanceFrom("crop=160:120:0:90,scale=320:240"), kSamePicture);
    // A zoom of 0 is refused and must leave the earlier zoom and shift as they were.
    EXPECT_FALSE(PLAY_Scale(port, 0, 0));
    EXPECT_EQ(std::tuple(PLAY_GetScale(port, 0), PLAY_GetTranslateX(port, 0), PLAY_GetTranslateY(port, 0)),
              std::tuple(2.0F, 1.0F, 0.5F));

    ASSERT_TRUE(PLAY_SetIdentity(port, 0));
    ASSERT_TRUE(PLAY_Translate(port, 1, 0, 0));
    // Unzoomed, the shift is 160 pixels to the right: the source's left half fills the right half
    // of the window and the rest is black.
    EXPECT_LT(distanceFrom("crop=160:240:0:0,pad=320:240:160:0"), kSamePicture);
    // Five half-widths are 800 pixels, so the picture lies wholly outside the window and only
    // black remains.
    ASSERT_TRUE(PLAY_Translate(port, 5, 0, 0));
    ASSERT_TRUE(PLAY_RefreshPicture(port));
    EXPECT_EQ(difference(window.pixels(), Picture::filled(320, 240, 0, 0, 0)), 0);

    ASSERT_TRUE(PLAY_CleanScreen(port, 10, 20, 30, 255, 0));
    EXPECT_EQ(difference(window.pixels(), Picture::filled(320, 240, 10, 20, 30)), 0);
}

TEST_F(PlayWindow, FollowsTheWindowsSizeAndOutlivesIt)
{
    const TestPort port;
    {
        ScreenWindow window(m_screen);
        playClip(port, window);
        // No refresh is asked for: the port has to notice the new size by itself.
        window.resize(701, 403);
        EXPECT_TRUE(window.comesToShow(pictureOf(videoFixture(kVideo), kLast, "scale=701:403,format=bgra")));
    }
    // The window is gone by now, yet pictures must still be played and reported: 10 from the first
    // clip and 10 from this one.
    port.input(joined(zvavFrames({kVideo})));
    ASSERT_TRUE(port.waitForPictures(2 * (kLast + 1)));
    EXPECT_FALSE(PLAY_RefreshPicture(port));

    const ScreenWindow another(m_screen);
    // The new window must show the last picture without further input or a refresh.
    ASSERT_TRUE(PLAY_ChangeWindow(port, another.handle()));
    EXPECT_LT(difference(another.pixels(), pictureOf(videoFixture(kVideo), kLast)), kSamePicture);
}

TEST_F(PlayWindow, Mp4SeeksToTheVeryPictureAndPlaysToTheLast)
{
    const ScreenWindow window(m_screen);
    const TestPort port;
    // Opened by hand rather than with playFile, because the position has to be set between opening
    // and playing.
    ASSERT_TRUE(PLAY_OpenFile(port, mp4Fixture().c_str()));
    ASSERT_TRUE(PLAY_SetPosition(port, 0.7F));
    // At this speed a picture lasts 40 * 64 = 2560 ms, which leaves time to pause before the
    // second one appears.
    ASSERT_TRUE(PLAY_SetSpeed(port, 1.0F / 64));
    ASSERT_TRUE(PLAY_Play(port, window.handle()));
    ASSERT_TRUE(port.waitForPictures(1));
    ASSERT_TRUE(PLAY_Pause(port, 1));
    // 0.7 of 2000 ms is 1400 ms, and 1400 / 40 is picture 35. The tolerance of 0.02 below is 40
    // ms, one picture.
    EXPECT_EQ(port.notes().pictures[0].timestamp, 1400);
    EXPECT_NEAR(PLAY_GetPosition(port), 0.7, 0.02);
    EXPECT_LT(difference(window.pixels(), pictureOf(mp4Fixture(), 35)), kSamePicture);

    ASSERT_TRUE(PLAY_SetSpeed(port, kFast));
    ASSERT_TRUE(PLAY_Pause(port, 0));
    ASSERT_TRUE(port.waitForEnd());
    // Pictures 35 to 49 make 15, counting the one shown before the pause. More would mean that
    // pictures ahead of the target were shown, fewer that the end was cut off.
    EXPECT_EQ(port.notes().pictures.size(), 15U);
    EXPECT_LT(difference(window.pixels(), pictureOf(mp4Fixture(), 49)), kSamePicture);
}

} // namespace
} // namespace Zarvo::Test
