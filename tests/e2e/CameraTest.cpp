/*
 * Plays live video and sound from a camera process through a service and the kit, records it
 * meanwhile, and compares screen, sound card and file with the fixtures. The test runs once for
 * each host, because the kit picks its transport by the host.
 */
#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/Sound.h"

namespace Zarvo::Test {
namespace {

class KitCamera : public testing::TestWithParam<const char*> {};

TEST_P(KitCamera, ShowsSoundsAndRecordsLiveVideoAfterALogin)
{
    Screen screen;
    const SoundCard card;
    const VideoOptions video = {.frames = 25};
    const CameraProcess camera("--video " + videoFixture(video) + " --audio " + toneFixture("alaw") +
                               " --user admin --password hunter2");
    const Service service({.streamUrl = camera.url(std::string("admin:hunter2@") + GetParam())});
    const TempDir folder;
    Player player(screen);

    ASSERT_EQ(player.kit.playRtspReal(kToken, kDevice, 1, 0), 0);
    ASSERT_TRUE(player.await("began"));
    ASSERT_EQ(player.kit.startRecord(folder.file("live.mp4").c_str()), 0);
    ASSERT_EQ(player.kit.playAudio(), 0);
    // Waiting for the last picture and 1.5 s of sound gives the recording something of both before
    // it stops.
    EXPECT_TRUE(player.window.comesToShow(lastPictureOf(video)));
    EXPECT_TRUE(eventually([&] { return card.heard().seconds > 1.5; }));
    ASSERT_EQ(player.kit.stopRecord(), 0);

    EXPECT_NEAR(card.heard().frequency, 440, 10);
    EXPECT_TRUE(isExcerptOf(folder.file("live.mp4"), video));
    EXPECT_THAT(player.all("result"), testing::ElementsAre("result 4 0"));
}

INSTANTIATE_TEST_SUITE_P(BothTransports, KitCamera, testing::Values("127.0.0.1", "127.0.0.2"));

} // namespace
} // namespace Zarvo::Test
