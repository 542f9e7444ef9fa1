#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/Sound.h"

namespace Zarvo::Test {
namespace {

using testing::HasSubstr;

constexpr uint32_t kRightArrow = 0xFF53;

TEST(ZvPlay, ObeysItsKeys)
{
    Screen screen;
    ClipOptions clip = clipOf(1, kDeviceKey);
    clip.loops = 120;
    const Service service(cloudOf(clip));
    const TempDir folder;
    Process program("-C " + folder.path() + " " + service.environment() + buildPath("bin/zv-play") + " cloud 1 --mute");
    ASSERT_TRUE(program.waitForOutput("Playing.")) << program.err();

    const std::pair<uint32_t, const char*> steps[] = {
        {' ', "Paused."}, {'s', "Saved snapshot-1.jpg."}, {kRightArrow, "Seeking to"}, {'r', "Recording to record-1"}};
    for (const auto& [key, answer] : steps) {
        screen.pressKey(key);
        ASSERT_TRUE(program.waitForOutput(answer)) << program.out() << program.err();
    }
    ASSERT_TRUE(eventually([&] { return !readFile(folder.file("record-1.mp4")).empty(); }));
    screen.pressKey('q');

    const ProcessResult result = program.wait();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, testing::Not(HasSubstr("|"))) << "the kit's log is in the terminal";
    EXPECT_THAT(result.out, testing::Not(HasSubstr("Keys:"))) << "the keys are told to no terminal";
    EXPECT_EQ(pictureOf(folder.file("snapshot-1.jpg")).width, 320);
    EXPECT_TRUE(isExcerptOf(folder.file("record-1.mp4"), clip.video));
}

TEST(ZvPlay, TakesEveryRoadAndSaysWhatWentWrong)
{
    Screen screen;
    const SoundCard card;
    const std::vector<Bytes> frames = zvavFrames(clipOf(1));
    const ClipCamera camera(clipOf(1), kDevice);
    // As the device stores what it records.
    camera.addRecording("enc.zav", clipOf(1, kDeviceKey));
    const Service service(cloudOfZvClip(clipOf(1).video, camera.url()));
    const TempDir folder;
    folder.write("clip.zav", joined(frames));
    folder.write("noise", noise(20000));
    folder.write("claims.zav", joined(claimingLength(frames, 0xFFFFFFFF)));
    outputOf(buildPath("bin/zv-clip") + " --device " + kDevice + " --video " + videoFixture(clipOf(1).video) + " " +
             folder.file("enc.zav"));

    const std::tuple<const char*, int, const char*> cases[] = {
        {"--help", 0, "download"},
        {"live --seconds 0.1", 0, "Playing."},
        {"playback --name a.zav --seconds 0.1", 0, "Playing."},
        {"playback --name enc.zav --seconds 0.1", 0, "Playing."},
        {"playback --from 1715800000 --to 1716100000 --seconds 0.1", 0, "Playing."},
        {"file clip.zav --snapshot a.jpg", 0, "Saved a.jpg."},
        {"talk --seconds 0.1", 0, "Talking."},
        {"file noise", 1, "cannot be played"},
        {"file claims.zav", 1, "cannot be played"},
        {"file enc.zav", 1, "an encrypted recording plays only from the cloud, or from its device"},
        {"live --port 1", 1, "the cloud service cannot be reached: check --host and --port"},
        {"live --ca /etc/ssl/certs/ca-certificates.crt", 1, "the cloud service's certificate is not trusted"},
        {"live --device WRONG", 1, "the device cannot be reached, or it refused the stream"},
        {"playback --name missing.zav", 1, "the device cannot be reached, or it refused the stream"},
        {"cloud 1 --device WRONG", 1, "no picture"},
        {"cloud 1 --record missing/a.mp4", 1, "cannot record"},
        {"download 1 a.mp4 --device WRONG", 1, "another device"},
        {"download 1 missing/a.mp4", 1, "cannot be written"},
        {"live --token ''", 2, "zv-play: --token and --device are required\nRun with --help"},
    };
    for (const auto& [arguments, exitCode, text] : cases) {
        const ProcessResult result =
            run("-C " + folder.path() + " " + service.environment() + buildPath("bin/zv-play ") + arguments);
        EXPECT_EQ(result.exitCode, exitCode) << arguments << ": " << result.err;
        EXPECT_THAT(exitCode == 0 ? result.out : result.err, HasSubstr(text)) << arguments;
    }
}

TEST(ZvPlay, TurnsItsLogFileOverWhenItIsFull)
{
    Screen screen;
    const ClipCamera camera(clipOf(1), kDevice);
    const Service service(cloudOfZvClip(clipOf(1).video, camera.url()));
    const TempDir folder;
    const std::string earlier(10 << 20, '.');
    folder.write("kit.log", asBytes(earlier));

    const ProcessResult result = run("-C " + folder.path() + " " + service.environment() + buildPath("bin/zv-play ") +
                                     "live --seconds 3 --log kit.log");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Bytes older = readFile(folder.file("kit.log.1"));
    ASSERT_GE(older.size(), earlier.size());
    EXPECT_EQ(asText(older).substr(0, earlier.size()), earlier);
    const Bytes fresh = readFile(folder.file("kit.log"));
    EXPECT_LT(fresh.size(), size_t{1} << 20);
    EXPECT_THAT(std::string(asText(fresh)), HasSubstr("|"));
}

} // namespace
} // namespace Zarvo::Test
