// The play calls at awkward moments: before the set-up is done, while paused, past the end, against the real server.
#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/ScriptedRtspPeer.h"
#include "support/WireTap.h"

#include <cstring>

namespace Zarvo::Test {
namespace {

using testing::ElementsAre;
using Clock = std::chrono::steady_clock;

/// The picture in the window changes within a few seconds.
bool picturesMove(Player& player)
{
    const Picture before = player.window.pixels();
    return eventually([&] { return before.rgb != player.window.pixels().rgb; }, 10s);
}

// The members are built in the order they stand in, and each needs an earlier one: the camera
// takes the clip, the tap the camera's port, the service the tap's address. The kit is therefore
// sent to the tap instead of the camera, which lets a test read the RTSP requests that went out.
// Destruction runs the other way, so the player goes before the stream it may still be playing.
class KitMoments : public testing::Test {
protected:
    static ClipOptions longClip()
    {
        ClipOptions clip = clipOf(1);
        clip.loops = 30;
        return clip;
    }

    Screen screen;
    const ClipOptions clip = longClip();
    ClipCamera camera{clip};
    const WireTap tap{"127.0.0.2", camera.port()};
    Service service{cloudOf(clip, tap.url())};
    Player player{screen};
};

TEST_F(KitMoments, ALivePauseAndResumeAreToldAndTheCamerasDeathStillIs)
{
    ASSERT_EQ(player.kit.playRtspReal(kToken, kDevice, 1, 0), 0);
    ASSERT_TRUE(player.await("began"));
    expectPauseToHold(player);
    // The first "result 4 0" came with the start, so the resume gives the second; between them
    // stands the "result 6 0" of the pause.
    ASSERT_TRUE(player.await("result 4 0", 2));
    EXPECT_THAT(player.all("result"), ElementsAre("result 4 0", "result 6 0", "result 4 0"))
        << "whether or not the camera can hold a live stream, the picture holds";
    EXPECT_THAT(tap.toServer(), testing::HasSubstr("PAUSE "));

    const auto killed = Clock::now();
    camera.process().signal(SIGKILL);
    ASSERT_TRUE(player.await("result 1 0"));
    EXPECT_LT(Clock::now() - killed, 5s);
}

TEST(KitRefusingDevice, ALivePauseThatTheDeviceRefusesIsToldAsOneAndItsDeathStillIs)
{
    Screen screen;
    // Declared ahead of the peer, whose callback writes to it, so that it outlives the peer.
    std::atomic<bool> pauseRefused = false;
    // Optional so that reset() can end the peer in the middle of the test, while the player is
    // still there.
    std::optional<ScriptedRtspPeer> peer(
        PeerScript{.frames = zvavFrames(),
                   .realTime = true,
                   .loop = true,
                   .onRequest = [&](const PeerRequest& request, PeerConnection& connection) {
                       // Only PAUSE is answered here, with 455 in place of a success. For other
                       // methods the callback returns false; true means that it has replied
                       // itself.
                       if (request.method != "PAUSE")
                           return false;
                       connection.reply(request, 455);
                       pauseRefused = true;
                       return true;
                   }});
    const Service service({.streamUrl = peer->url("127.0.0.2")});
    Player player(screen);

    ASSERT_EQ(player.kit.playRtspReal(kToken, kDevice, 1, 0), 0);
    ASSERT_TRUE(player.await("began"));
    expectPauseToHold(player);
    ASSERT_TRUE(player.await("result 4 0", 2));
    EXPECT_TRUE(pauseRefused);
    EXPECT_THAT(player.all("result"), ElementsAre("result 4 0", "result 6 0", "result 4 0"));

    // A second pause leaves the play paused when the peer goes, so the loss has to be noticed
    // while no picture is due.
    ASSERT_EQ(player.kit.pause(), 0);
    ASSERT_TRUE(player.await("result 6 0", 2));
    const auto killed = Clock::now();
    peer.reset();
    ASSERT_TRUE(player.await("result 1 0"));
    EXPECT_LT(Clock::now() - killed, 5s);
}

TEST_F(KitMoments, APauseAndAResumeDuringTheSetUpAreHeldUntilItIsDone)
{
    // Paused while the open API is still being asked, before the play has a player: it starts paused, and no picture
    // is shown until it is resumed.
    struct Case {
        std::function<int()> play;
        const char* lastRequest;
        const char* setUp; ///< What tells that its stream is there.
        const char* failure;
    };
    // The order counts: "result 1 " is a failure for the live play, but the cloud play begins with
    // "result 1 0", and the events of both gather in one player. With the cloud first, the live
    // case would find that event and fail.
    const Case cases[] = {
        {[&] { return player.kit.playRtspReal(kToken, kDevice, 1, 0); }, "DeviceInfo", "result 6 0", "result 1 "},
        {[&] { return player.kit.playCloud(kToken, kDevice, 1); }, "GenerateRecordUrlById", "data", "result 0 "},
    };
    size_t began = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lastRequest);
        // Holds the last request open for up to 60 s, so that the pause comes before the set-up
        // can end; clearFaults() then lets it go on.
        service.inject(test.lastRequest, {.delay = 60s});
        ASSERT_EQ(test.play(), 0);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(player.kit.pause(), 0);
        // Counted before the request is let go, since events of the earlier case are still in the
        // list: one set-up event more than this means that the new stream is there, and one more
        // "time" that a picture was shown.
        const size_t setUps = player.all(test.setUp).size(), times = player.all("time").size();
        service.clearFaults();
        ASSERT_TRUE(player.await(test.setUp, setUps + 1));
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(player.all("time").size(), times) << "a picture was shown while paused";
        EXPECT_EQ(player.all("began").size(), began);
        ASSERT_EQ(player.kit.resume(), 0);
        ASSERT_TRUE(player.await("began", ++began));
        EXPECT_TRUE(picturesMove(player));
        EXPECT_THAT(player.all(test.failure), ElementsAre());
    }

    // At the latest moment: the description is in, and nothing is set up yet.
    ASSERT_EQ(player.kit.stopCloud(), 0);
    ASSERT_EQ(player.kit.playRtspPlaybackByFileName(kToken, kDevice, "a.zav"), 0);
    // The live play made the first DESCRIBE and the cloud play makes none, so the second belongs
    // to this playback.
    ASSERT_TRUE(eventually([&] { return tap.requests("DESCRIBE").size() >= 2; }));
    EXPECT_EQ(player.kit.pause(), 0);
    // No resume() follows: the seek alone has to set the paused play going, and from second 20.
    EXPECT_EQ(player.kit.seek(20), 0);
    ASSERT_TRUE(player.await("began", 3));
    EXPECT_TRUE(picturesMove(player));
    EXPECT_THAT(player.all("result 1 "), ElementsAre("result 1 0")) << "only the cloud's beginning";
    const auto plays = tap.requests("PLAY");
    ASSERT_FALSE(plays.empty());
    EXPECT_TRUE(plays.back().header("Range").starts_with("npt=20")) << "the seek was sent after the first PLAY";
}

TEST_F(KitMoments, ASeekPastTheEndOfADevicesRecordingEndsItAndASeekInsidePlaysAgain)
{
    ASSERT_EQ(player.kit.playRtspPlaybackByFileName(kToken, kDevice, "a.zav"), 0);
    ASSERT_TRUE(player.await("began"));
    ASSERT_EQ(player.kit.seek(3600), 0);
    ASSERT_TRUE(player.await("finished"));

    ASSERT_EQ(player.kit.seek(clip.loops / 2), 0);
    ASSERT_TRUE(player.await("began", 2));
    EXPECT_TRUE(picturesMove(player));
    ASSERT_EQ(player.kit.seek(clip.loops - 1), 0);
    ASSERT_TRUE(player.await("finished", 2));
    // One result for the play and one for each of the three seeks, to 3600, 15 and 29. Only three
    // PLAY requests stand against them: the start, 15 and 29.
    EXPECT_THAT(player.all("result"), ElementsAre("result 4 0", "result 4 0", "result 4 0", "result 4 0"));
    EXPECT_EQ(tap.requests("PLAY").size(), 3U) << "the seek past the end asks nothing of the device";
}

TEST(KitCloudMoments, ASeekPastTheEndEndsTheRecordingAndASeekInsidePlaysAgain)
{
    Screen screen;
    ClipOptions clip = clipOf(2);
    clip.loops = 15;
    const Service service(cloudOf(clip));
    Player player(screen);

    ASSERT_EQ(player.kit.playCloud(kToken, kDevice, 1), 0);
    ASSERT_TRUE(player.await("began"));
    ASSERT_EQ(player.kit.seek(3600), 0);
    ASSERT_TRUE(player.await("finished"));

    ASSERT_EQ(player.kit.seek(10), 0);
    ASSERT_TRUE(player.await("result 3 4", 2));
    EXPECT_TRUE(picturesMove(player));
    // 15 loops of two seconds make 30 s, so this leaves one second to play to the end.
    ASSERT_EQ(player.kit.seek(29), 0);
    ASSERT_TRUE(player.await("finished", 2));
    EXPECT_LT(difference(player.window.pixels(), lastPictureOf(clip.video)), kSamePicture);
    EXPECT_THAT(player.all("result"), ElementsAre("result 1 0", "result 3 4", "result 3 4", "result 3 4"));
}

TEST(KitCloudMoments, APausedRecordingIsToldOfTheCloudsDeathAsOneThatPlays)
{
    Screen screen;
    // Noise that lossless coding cannot shrink, so that the transfer is still under way when the play is paused.
    ClipOptions clip = clipOf(2);
    clip.video.encoderArguments = "-vf noise=alls=100:allf=t -qp 0 -pix_fmt yuv444p";
    clip.loops = 4;
    const TempDir folder;
    // The cloud runs as a process of its own so that it can be killed outright. Port 0 lets the
    // system choose a free port, which is then read from what the program prints.
    Process cloud(buildPath("bin/zv-cloud") + " --port 0 --ca-out " + folder.file("ca.pem") + " --recording " +
                  folder.write("a.zav", joined(zvavFrames(clip))));
    ASSERT_TRUE(cloud.waitForOutput("listening on")) << cloud.err();
    const std::string address = cloud.out();
    const int port = std::stoi(address.substr(address.find("127.0.0.1:") + std::strlen("127.0.0.1:")));
    ZAVireZER_Api::GetInstance()->initOpenApi("127.0.0.1", port, folder.file("ca.pem").c_str());
    Player player(screen);

    ASSERT_EQ(player.kit.playCloud(kToken, kDevice, 1), 0);
    ASSERT_TRUE(player.await("began"));
    ASSERT_EQ(player.kit.pause(), 0);
    std::this_thread::sleep_for(1s);
    const auto killed = Clock::now();
    cloud.signal(SIGKILL);
    ASSERT_TRUE(player.await("result 0 0"));
    EXPECT_LT(Clock::now() - killed, 5s);
    // The pause of a cloud play gives no result of its own, unlike the "result 6 0" of a live one,
    // so the death comes straight after the beginning.
    EXPECT_THAT(player.all("result"), ElementsAre("result 1 0", "result 0 0"));
}

} // namespace
} // namespace Zarvo::Test
