// Encryption, playback and talk, from the facade through the cloud to the real server.
#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/Sound.h"
#include "support/WireTap.h"

namespace Zarvo::Test {
namespace {

using testing::ElementsAre;

/// The kit takes transport code 0 for the first host and code 4 for the second.
class KitDevice : public testing::TestWithParam<std::tuple<const char*, bool>> {
protected:
    // One second of video with A-law sound, looped 60 times, so that a pause, a seek and a span of
    // 40 seconds all fit.
    static ClipOptions longClip()
    {
        ClipOptions clip = clipOf(1);
        clip.alaw = readFile(toneFixture("alaw"));
        clip.loops = 60;
        return clip;
    }

    /// Whether any of some short stretches of `data` went by. RTP cuts frames up, so a long one never would.
    static bool shows(const std::string& wire, ByteView data)
    {
        constexpr size_t kStretch = 32;
        // Looks at 32 bytes out of each 128. A stretch that a packet boundary splits is missed,
        // but its neighbours can still match. Data shorter than 32 bytes gives false.
        for (size_t at = 0; at + kStretch <= data.size(); at += 4 * kStretch) {
            if (wire.find(asText(data.subspan(at, kStretch))) != std::string::npos)
                return true;
        }
        return false;
    }

    void expectKeyFramesClearOnlyIfPlain() const
    {
        const auto pictures = packetsOf(videoFixture(clip.video));
        // The first picture is a key picture and the last is not, so encryption must hide the
        // first while the last goes by in the clear either way.
        EXPECT_EQ(shows(tap.toClient(), pictures.at(0).data), !encrypted);
        EXPECT_TRUE(shows(tap.toClient(), pictures.back().data)) << "only key frames are encrypted";
    }

    /// Seeks to the last of `seconds`; playing through would outlast the test's patience.
    void pauseSeekAndFinish(int seconds)
    {
        ASSERT_TRUE(player.await("began"));
        expectPauseToHold(player);
        // Positions count from 0: of 60 seconds the last begins at 59.
        ASSERT_EQ(player.kit.seek(seconds - 1), 0);
        ASSERT_TRUE(player.await("finished"));
        EXPECT_LT(difference(player.window.pixels(), lastPictureOf(clip.video)), kSamePicture);
        EXPECT_THAT(tap.toServer(), testing::HasSubstr("PAUSE "));
        EXPECT_THAT(tap.toClient(), testing::EndsWith("OffLine:File Over"));
        expectKeyFramesClearOnlyIfPlain();
    }

    // The order of these members matters, since later ones are built from earlier ones: the camera
    // from the clip, the tap from the camera's port, the service from the tap's address. They are
    // destroyed in reverse, so the player goes before what it plays from.
    const bool encrypted = std::get<bool>(GetParam());
    Screen screen;
    const SoundCard card{readFile(toneFixture("s16le", 8000, 60))};
    const ClipOptions clip = longClip();
    const ClipCamera camera{clip, encrypted ? kDevice : ""};
    const WireTap tap{std::get<const char*>(GetParam()), camera.port()};
    const Service service{{.streamUrl = tap.url(), .encrypted = encrypted}};
    Player player{screen};
};

TEST_P(KitDevice, PlaysARecordingByNameWithItsSound)
{
    ASSERT_EQ(player.kit.playRtspPlaybackByFileName(kToken, kDevice, "a.zav"), 0);
    ASSERT_TRUE(player.await("began"));
    ASSERT_EQ(player.kit.playAudio(), 0);
    EXPECT_TRUE(eventually([&] { return card.heard().seconds > 0.2; }));
    EXPECT_NEAR(card.heard().frequency, 440, 10);
    pauseSeekAndFinish(60);
}

TEST_P(KitDevice, PlaysASpanOfTime)
{
    // Both ends of the span count, so begin to begin + 39 is 40 seconds, and the first and last
    // times shown lie 39 apart.
    const long begin = startOf(clip) + 10;
    ASSERT_EQ(player.kit.playRtspPlaybackByUtcTime(kToken, kDevice, 1, begin, begin + 39), 0);
    pauseSeekAndFinish(40);
    const auto times = player.all("time");
    EXPECT_EQ(std::stol(times.back().substr(5)) - std::stol(times.front().substr(5)), 39);
}

TEST_P(KitDevice, HearsTheMicrophone)
{
    Talk talk;
    ASSERT_EQ(talk.kit.playTalk(kToken, kDevice), 0);
    ASSERT_TRUE(talk.await("result 4 0"));
    // A-law takes one byte a sample, so 4000 bytes are half a second at 8000 Hz, enough to measure
    // a tone.
    ASSERT_TRUE(eventually([&] { return camera.talk().size() >= 4000; }));
    EXPECT_EQ(talk.kit.stopTalk(), 0);

    const Bytes alaw = camera.talk();
    const TempDir folder;
    const std::string pcm = outputOf(kFfmpeg + "-f alaw -ar 8000 -i " + folder.write("talk", alaw) + " -f s16le -");
    const Tone tone = measureTone(asBytes(pcm), 8000);
    EXPECT_NEAR(tone.frequency, 440, 5);
    EXPECT_NEAR(tone.amplitude, 4096, 300);
    EXPECT_EQ(shows(tap.toServer(), alaw), !encrypted);
}

using KitEncryptedDevice = KitDevice;

// The alias makes a suite of its own on the same fixture, so that these tests can be instantiated
// with encryption alone.
TEST_P(KitEncryptedDevice, ShowsLiveVideo)
{
    ASSERT_EQ(player.kit.playRtspReal(kToken, kDevice, 1, 0), 0);
    ASSERT_TRUE(player.await("began"));
    EXPECT_TRUE(player.window.comesToShow(lastPictureOf(clip.video)));
    EXPECT_THAT(player.all("result"), ElementsAre("result 4 0"));
    expectKeyFramesClearOnlyIfPlain();
}

TEST_P(KitEncryptedDevice, ShowsNothingForAWrongKey)
{
    ASSERT_EQ(player.kit.playRtspReal(kToken, "another device", 1, 0), 0);
    ASSERT_TRUE(player.await("result"));
    ASSERT_EQ(player.kit.playRtspPlaybackByFileName(kToken, "another device", "a.zav"), 0);
    ASSERT_TRUE(player.await("result", 2));
    // No beginning is reported for either call, just the failure. The PLAY request below shows
    // that the kit got past the setup of the stream before it gave up.
    EXPECT_THAT(player.all(), ElementsAre("result 1 0", "result 1 0"));
    EXPECT_THAT(tap.toServer(), testing::HasSubstr("PLAY "));
}

std::string nameOf(const testing::TestParamInfo<KitDevice::ParamType>& info)
{
    const auto [host, encrypted] = info.param;
    // Compares text, as == on the bare pointers would compare addresses. The names must differ
    // within a suite: the second host with encryption gives Code4Encrypted.
    return std::string(std::string_view(host) == "127.0.0.1" ? "Code0" : "Code4") + (encrypted ? "Encrypted" : "");
}

const auto kHosts = testing::Values("127.0.0.1", "127.0.0.2");
INSTANTIATE_TEST_SUITE_P(, KitDevice, testing::Combine(kHosts, testing::Bool()), nameOf);
INSTANTIATE_TEST_SUITE_P(, KitEncryptedDevice, testing::Combine(kHosts, testing::Values(true)), nameOf);

} // namespace
} // namespace Zarvo::Test
