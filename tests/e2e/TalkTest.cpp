#include "Kit.h"
#include "support/ScriptedRtspPeer.h"
#include "support/Sound.h"

namespace Zarvo::Test {
namespace {

TEST(KitTalk, TheDeviceHearsTheMicrophoneUntilTheNextCall)
{
    const SoundCard card(readFile(toneFixture("s16le", 8000, 60)));
    const ScriptedRtspPeer peer;
    const Service service({.streamUrl = peer.url()});
    Talk talk;
    EXPECT_EQ(talk.kit.getTalkerListener(), &talk);

    ASSERT_EQ(talk.kit.playTalk(kToken, kDevice), 0);
    ASSERT_TRUE(talk.await("result 4 0"));
    ASSERT_TRUE(peer.heard().waitUntil([](const auto& heard) { return heard.talk.size() >= 8; }));
    EXPECT_EQ(talk.kit.playTalk(nullptr, kDevice), -1);
    EXPECT_TRUE(peer.waitForRequests("TEARDOWN"));
    EXPECT_EQ(talk.kit.stopTalk(), 0);

    Bytes alaw;
    for (const Bytes& frame : peer.heard().get().talk)
        append(alaw, MediaBase::parseZVAVFrame(frame).value().body);
    const TempDir folder;
    const std::string pcm = outputOf(kFfmpeg + "-f alaw -ar 8000 -i " + folder.write("talk", alaw) + " -f s16le -");
    const Tone tone = measureTone(asBytes(pcm), 8000);
    EXPECT_NEAR(tone.frequency, 440, 5);
    EXPECT_NEAR(tone.amplitude, 4096, 300);
}

} // namespace
} // namespace Zarvo::Test
