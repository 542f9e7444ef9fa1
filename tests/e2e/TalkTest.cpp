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
    EXPECT_EQ(talk.kit.playTalk(nullptr, kDevice), -1);
    EXPECT_TRUE(camera.waitForViewerToLeave());
    EXPECT_EQ(talk.kit.stopTalk(), 0);
}

} // namespace
} // namespace Zarvo::Test
