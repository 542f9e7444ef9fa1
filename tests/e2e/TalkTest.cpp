#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/Sound.h"

namespace Zarvo::Test {
namespace {

TEST(KitTalk, TheDeviceHearsTheMicrophoneUntilTheNextCall)
{
    const SoundCard card(readFile(toneFixture("s16le", 8000, 60)));
    ClipCamera camera;
    const Service service({.streamUrl = camera.url()});
    Talk talk;
    EXPECT_EQ(talk.kit.getTalkerListener(), &talk);

    ASSERT_EQ(talk.kit.playTalk(kToken, kDevice), 0);
    ASSERT_TRUE(talk.await("result 4 0"));
    ASSERT_TRUE(eventually([&] { return !camera.talk().empty(); }));
    // The refused call still ends the talk under way: the viewer is seen to leave before
    // stopTalk() is called.
    EXPECT_EQ(talk.kit.playTalk(nullptr, kDevice), -1);
    EXPECT_TRUE(camera.waitForViewerToLeave());
    EXPECT_EQ(talk.kit.stopTalk(), 0);
}

TEST(KitTalk, WithoutAMicrophoneFailsOnceAndLetsTheDeviceGo)
{
    const SoundCard card({}, SoundCard::Microphone::Missing);
    ClipCamera camera;
    const Service service({.streamUrl = camera.url()});
    Talk talk;

    ASSERT_EQ(talk.kit.playTalk(kToken, kDevice), 0);
    ASSERT_TRUE(talk.await("result 1 0"));
    // A second result would come late, so the list is read only after a pause.
    std::this_thread::sleep_for(1s);
    EXPECT_THAT(talk.all(), testing::ElementsAre("result 1 0"));
    EXPECT_EQ(camera.viewers("came"), camera.viewers("left")) << "no half of the talk stays open";
}

} // namespace
} // namespace Zarvo::Test
