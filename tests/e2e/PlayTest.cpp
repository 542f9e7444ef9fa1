/*
 * Plays live streams, cloud recordings and local files through the kit and compares what comes out
 * with the fixtures that went in: pictures in the window, snapshots, recorded files, sound and
 * log. A typical test sets up a screen and a source, starts a play and waits for named events
 * before it looks at anything, since the kit works on while the test runs. The player is declared
 * after the screen, folder and service it uses, so that it is destroyed before them.
 */
#include "Kit.h"
#include "support/GstRtspPeer.h"
#include "support/Sound.h"

namespace Zarvo::Test {
namespace {

using testing::Each;
using testing::ElementsAre;

TEST(KitPlay, RefusesCallsWithoutAWindowAPictureOrTheirTexts)
{
    Screen screen;
    Player player(screen);
    ZAVireZER_VideoPlay& kit = player.kit;
    const auto commands = [&] {
        return std::vector{kit.playAudio(),      kit.stopAudio(),  kit.snapShot("a"),       kit.snapShot(nullptr),
                           kit.startRecord("a"), kit.stopRecord(), kit.startRecord(nullptr)};
    };
    // Stopping, pausing and seeking with nothing playing is no mistake: each returns 0 as long as
    // the kit is initialised, and -1 once it is not.
    const auto controls = [&] {
        return std::vector{kit.stopRtspReal(), kit.stopRtspPlayback(), kit.stopCloud(), kit.stopFile(),
                           kit.pause(),        kit.resume(),           kit.seek(1)};
    };
    // The play by file name always gets a good token and device, so that with a null name its -1
    // can come from nothing else.
    const auto plays = [&](const char* token, const char* device, const char* name) {
        return std::vector{kit.playRtspReal(token, device, 1, 0), kit.playCloud(token, device, 1),
                           kit.playRtspPlaybackByUtcTime(token, device, 1, 2, 3),
                           kit.playRtspPlaybackByFileName(kToken, kDevice, name), kit.playFile(name)};
    };
    EXPECT_EQ(kit.getPlayerListener(), &player);
    EXPECT_THAT(controls(), Each(0));
    EXPECT_THAT(commands(), Each(-1));
    EXPECT_THAT(plays(nullptr, kDevice, nullptr), Each(-1));
    EXPECT_THAT(plays(kToken, nullptr, nullptr), Each(-1));

    // Two ways to an uninitialised kit: the explicit one, and an init that fails for want of a
    // window. The init() at the top of each round makes sure that there is something to end.
    const std::function<void()> endings[] = {[&] { kit.uninitVideoPlay(); },
                                             [&] { EXPECT_EQ(kit.initVideoPlay(5, nullptr), -1); }};
    for (const auto& end : endings) {
        player.init();
        end();
        kit.setPlayerListener(&player);
        EXPECT_EQ(kit.getPlayerListener(), nullptr);
        EXPECT_THAT(controls(), Each(-1));
        EXPECT_THAT(commands(), Each(-1));
        EXPECT_THAT(plays(kToken, kDevice, "a"), Each(-1));
    }
    EXPECT_THAT(player.all(), ElementsAre());
}

TEST(KitPlay, ShowsSnapsAndRecordsLiveVideoFromGStreamer)
{
    Screen screen;
    const VideoOptions video = {.frames = 75};
    GstRtspPeer peer({.video = video});
    const Service service({.streamUrl = peer.url()});
    const TempDir folder;
    Player player(screen);
    // Set before the play starts so that "began" cannot be missed; the recording is thereby
    // started while that event is being handled.
    player.react = [&](const std::string& event) {
        if (event == "began") {
            EXPECT_EQ(player.kit.startRecord(folder.file("live.mp4").c_str()), 0);
        }
    };

    ASSERT_EQ(player.kit.playRtspReal(kToken, kDevice, 1, 0), 0);
    ASSERT_TRUE(player.await("began"));
    // The last picture stays in the window, so waiting for it gives the snapshot below a known
    // picture to be compared with.
    EXPECT_TRUE(player.window.comesToShow(lastPictureOf(video)));
    ASSERT_EQ(player.kit.snapShot(folder.file("live.jpg").c_str()), 0);
    ASSERT_EQ(player.kit.stopRecord(), 0);
    ASSERT_EQ(player.kit.stopRtspReal(), 0);

    EXPECT_TRUE(peer.waitForRequest("TEARDOWN"));
    EXPECT_LT(difference(pictureOf(folder.file("live.jpg")), lastPictureOf(video)), kSameSnapshot);
    // An excerpt is all that can be asked: the recording starts at "began" and is stopped by hand.
    EXPECT_TRUE(isExcerptOf(folder.file("live.mp4"), video));
    EXPECT_EQ(player.all("result").at(0), "result 4 0");
    EXPECT_THAT(player.all("size"), ElementsAre("size 320 240"));
    EXPECT_TRUE(player.await("data", video.frames));
}

TEST(KitPlay, ShowsKeyFramesOfThreeMegabytesFromGStreamer)
{
    Screen screen;
    // Noise that even lossless coding cannot shrink: each picture is a key frame of some 3 MB, 2,200 packets.
    const VideoOptions video = {.width = 1280,
                                .height = 800,
                                .frameRate = 5,
                                .frames = 10,
                                .keyInterval = 1,
                                .encoderArguments = "-vf noise=alls=100:allf=t -qp 0 -pix_fmt yuv444p"};
    // Guards the test itself: 2.8 * 1048576 is just over 2936012, and a smaller key frame would
    // prove nothing.
    ASSERT_GT(packetsOf(videoFixture(video)).front().data.size(), 2'936'012U) << "2.8 MiB";
    GstRtspPeer peer({.video = video, .audio = false});
    const Service service({.streamUrl = peer.url()});
    Player player(screen, 0, video.width, video.height);

    ASSERT_EQ(player.kit.playRtspReal(kToken, kDevice, 1, 0), 0);
    ASSERT_TRUE(player.await("size"));
    EXPECT_THAT(player.all("size"), ElementsAre("size 1280 800"));
    EXPECT_TRUE(player.window.comesToShow(lastPictureOf(video)));
}

TEST(KitPlay, PausesSeeksAndFinishesAnEncryptedCloudRecordingWithItsSound)
{
    Screen screen;
    const SoundCard card;
    ClipOptions clip = clipOf(2, kDeviceKey);
    clip.alaw = readFile(toneFixture("alaw"));
    clip.loops = 25;
    const Service service(cloudOf(clip));
    Player player(screen);

    // 1 << 40 is 1099511627776, too large for 32 bits; the request body is searched for it at the
    // end.
    ASSERT_EQ(player.kit.playCloud(kToken, kDevice, 1LL << 40), 0);
    ASSERT_TRUE(player.await("began"));
    ASSERT_EQ(player.kit.playAudio(), 0);
    EXPECT_TRUE(eventually([&] { return card.heard().seconds > 0.2; }));
    EXPECT_NEAR(card.heard().frequency, 440, 10);
    EXPECT_EQ(player.kit.stopAudio(), 0);
    expectPauseToHold(player);

    ASSERT_EQ(player.kit.seek(49), 0);
    ASSERT_TRUE(player.await("finished"));
    EXPECT_LT(difference(player.window.pixels(), lastPictureOf(clip.video)), kSamePicture);
    EXPECT_THAT(player.all("result"), ElementsAre("result 1 0", "result 3 4"));
    const auto times = player.all("time");
    // "time " has five characters, hence substr(5). From the first to the last time told it is 49
    // s with the seek or without it; only the count below shows that the seconds between were
    // skipped.
    EXPECT_EQ(std::stol(times.back().substr(5)) - std::stol(times.front().substr(5)), 49);
    EXPECT_LT(times.size(), 40u) << "it played through";
    EXPECT_THAT(service.requests("GenerateRecordUrlById").at(0).body, testing::HasSubstr("1099511627776"));
}

TEST(KitPlay, SeeksInACloudRecordingOfByteRanges)
{
    Screen screen;
    ClipOptions clip = clipOf(2);
    clip.loops = 10;
    Sim::CloudOptions options = cloudOf(clip);
    options.byteRanges = true;
    const Service service(std::move(options));
    Player player(screen);

    ASSERT_EQ(player.kit.playCloud(kToken, kDevice, 1), 0);
    ASSERT_TRUE(player.await("began"));
    ASSERT_EQ(player.kit.seek(19), 0);
    ASSERT_TRUE(player.await("finished"));
    EXPECT_LT(difference(player.window.pixels(), lastPictureOf(clip.video)), kSamePicture);
    EXPECT_THAT(player.all("result"), ElementsAre("result 1 0", "result 3 4"));
}

TEST(KitPlay, PlaysAndDownloadsACloudRecordingOfTsSegments)
{
    Screen screen;
    const VideoOptions video = {.frames = 50};
    Service service(cloudOf(clipOf(1)));
    // Puts an HLS recording in place of the service's first one. The streams are copied rather
    // than encoded anew, which is why the MD5 sums at the end can be equal picture by picture.
    publishHls(service,
               "-i " + fixture("-r 25 -i " + videoFixture(video) + " -c copy", "mp4") + " -i " +
                   toneFixture("adts", 16000) + " -c copy",
               "");
    Player player(screen);
    Downloads downloads;

    player.kit.playCloud(kToken, kDevice, 1);
    downloads.start(1);
    ASSERT_TRUE(player.await("finished"));
    ASSERT_TRUE(downloads.await("end 1"));

    // In a TS a picture ends where the next begins; the player and the download end with their input, so both keep
    // the very last one too.
    EXPECT_LT(difference(player.window.pixels(), pictureOf(videoFixture(video), video.frames - 1)), kSamePicture);
    EXPECT_EQ(pictureMd5s(downloads.file(1)), pictureMd5s(videoFixture(video)));
}

TEST(KitPlay, EndsARecordingWhereTheStreamTurnsToH265AndKeepsWhatCameBefore)
{
    Screen screen;
    Service service({.recording = turningToH265()});
    const TempDir folder;
    const std::string file = folder.file("cloud.mp4");
    Player player(screen);

    // An ASSERT inside the helper only leaves the helper; the macro turns it into an end of this
    // test.
    ASSERT_NO_FATAL_FAILURE(recordTheWholeCloudPlay(service, player, file));

    EXPECT_EQ(player.kit.stopRecord(), -1);
    EXPECT_EQ(pictureMd5s(file, "-an"), pictureMd5s(videoFixture(clipOf(2).video)));
    // The sound has to stop with the last picture kept: 2 s, give or take 0.04.
    EXPECT_THAT(probedNumbers(file, "-select_streams a:0 -show_entries stream=duration"),
                ElementsAre(testing::DoubleNear(2, 0.04)));
}

TEST(KitPlay, PlaysACloudRecordingOfFragmentedMp4Segments)
{
    Screen screen;
    const VideoOptions video = {.frames = 50};
    Service service(cloudOf(clipOf(1)));
    // MP4 holds AAC without the ADTS headers of the fixture, so aac_adtstoasc has to take them off
    // while copying.
    publishHls(service,
               "-i " + fixture("-r 25 -i " + videoFixture(video) + " -c copy", "mp4") + " -i " +
                   toneFixture("adts", 16000) + " -c copy -bsf:a aac_adtstoasc",
               "-hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4");
    Player player(screen);

    player.kit.playCloud(kToken, kDevice, 1);
    ASSERT_TRUE(player.await("finished"));
    EXPECT_LT(difference(player.window.pixels(), pictureOf(videoFixture(video), video.frames - 1)), kSamePicture);
}

TEST(KitPlay, PausesAndSeeksInAnMp4WhoseNameIsNotUtf8)
{
    Screen screen;
    const TempDir folder;
    const std::string minute =
        fixture("-stream_loop 29 -i " + fixture("-r 25 -i " + videoFixture() + " -c copy", "mp4") + " -c copy", "mp4");
    Player player(screen);

    // The byte E9 followed by a space is no valid UTF-8, and the name has quotes besides. The
    // space also ends the hex escape, which would otherwise take in any hex digits that follow.
    ASSERT_EQ(player.kit.playFile(folder.write("caf\xE9 \"1\".mp4", readFile(minute)).c_str()), 0);
    ASSERT_TRUE(player.await("began"));
    EXPECT_EQ(player.kit.startRecord(folder.file("copy.mp4").c_str()), -1);
    expectPauseToHold(player);
    ASSERT_EQ(player.kit.seek(59), 0);
    ASSERT_TRUE(player.await("finished")) << "without the seek it takes a minute";

    // Can come after "finished", so it is waited for before the whole list is compared.
    EXPECT_TRUE(player.await("result 1 4"));
    EXPECT_THAT(player.all("result"), ElementsAre("result 1 0", "result 1 2", "result 1 3", "result 1 4"));
    // The play times of a file are ten-thousandths of its length. Second 59 of 60 is 9833, so more
    // than 9900 shows that it played on after the seek, past 59.4 s.
    EXPECT_GT(std::stoi(player.all("time").back().substr(5)), 9900);
}

/// An MP4 to play to its end: the last play time told is the whole file, without a time told twice on the way.
struct FileToPlayOut {
    // Also becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    std::string name;
    std::string arguments;
};

// Lets GoogleTest print the name of a parameter; without it the raw bytes of the struct would
// appear.
std::ostream& operator<<(std::ostream& out, const FileToPlayOut& file)
{
    return out << file.name;
}

class KitPlayToTheEnd : public testing::TestWithParam<FileToPlayOut> {};

// 250 pictures at 25 a second last 10 s, as long as the tone made for the first file.
constexpr int kPictures = 250;

TEST_P(KitPlayToTheEnd, TellsTheWholeFileAsTheLastPlayTime)
{
    Screen screen;
    const std::string file = fixture(GetParam().arguments, "mp4");
    Player player(screen);

    ASSERT_EQ(player.kit.playFile(file.c_str()), 0);
    ASSERT_TRUE(player.await("finished", 1, 30s));
    // Once for each picture at most, in the order shown, and the whole file (ten thousand ten-thousandths) last.
    std::vector<int> times;
    for (const std::string& event : player.all("time"))
        times.push_back(std::stoi(event.substr(5)));
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.back(), 10000);
    // Looks for neighbours of which the left is not smaller, such as 40, 40 or 80, 40; none found
    // means that the times rise strictly.
    EXPECT_TRUE(std::ranges::adjacent_find(times, std::greater_equal()) == times.end())
        << testing::PrintToString(times);
    EXPECT_LE(times.size(), size_t(kPictures) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Mp4, KitPlayToTheEnd,
    testing::Values(FileToPlayOut{"WithBFramesAndAac",
                                  "-r 25 -i " + videoFixture({.frames = kPictures, .encoderArguments = "-bf 2"}) +
                                      " -i " + toneFixture("adts", 16000, 10) + " -c copy"},
                    FileToPlayOut{"PicturesOnly", "-r 25 -i " + videoFixture({.frames = kPictures}) + " -c copy"}),
    [](const auto& info) { return info.param.name; });

TEST(KitPlay, DrawsOnAScreenOf16BitsAndTellsThatOneOf8CannotBeDrawnOn)
{
    const VideoOptions video;
    const TempDir folder;
    const std::string file = folder.file("clip.mp4");
    outputOf(kFfmpeg + "-i " + videoFixture(video) + " -c copy " + file);
    {
        // In a block of its own so that this screen and its player are gone before the one of 8
        // bits is set up.
        Screen screen(16);
        Player player(screen);
        ASSERT_EQ(player.kit.playFile(file.c_str()), 0);
        ASSERT_TRUE(player.await("began"));
        // Five and six bits of each colour lose up to 7 of its 255.
        EXPECT_TRUE(player.window.comesToShow(lastPictureOf(video), 5));
    }
    Screen screen(8);
    Player player(screen);
    ASSERT_EQ(player.kit.playFile(file.c_str()), 0);
    ASSERT_TRUE(player.await("result"));
    // The whole list is compared, so neither "began" nor "size" may have been told.
    EXPECT_THAT(player.all(), ElementsAre("result -1 0"));
}

TEST(KitPlay, SaysOnceInItsLogThatThereIsNoSoundDeviceAndKeepsAlsaQuiet)
{
    // A card that ALSA cannot find, whatever this machine has, and that it complains of.
    const TempDir folder;
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CARD", "99", 1);
    ClipOptions clip = clipOf(2);
    clip.alaw = readFile(toneFixture("alaw"));
    clip.loops = 10;
    Screen screen;
    Player player(screen);
    testing::internal::CaptureStderr();
    ZAVireZer_Utils::SetLogInfo(ZAVireZer_Utils::LogDebug, folder.file("kit").c_str(), 0, ZAVireZer_Utils::TwoFiles);

    ASSERT_EQ(player.kit.playFile(folder.write("clip.zav", joined(zvavFrames(clip))).c_str()), 0);
    ASSERT_TRUE(player.await("began"));
    // Asks for the missing device twice, or a message repeated at each attempt would go unseen.
    for (int round = 0; round < 2; ++round) {
        player.kit.playAudio();
        std::this_thread::sleep_for(300ms);
        player.kit.stopAudio();
    }
    EXPECT_EQ(player.kit.stopFile(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, testing::Not(testing::HasSubstr("ALSA lib")));

    ZAVireZer_Utils::SetLogInfo(ZAVireZer_Utils::LogDebug, folder.file("other").c_str(), 0, ZAVireZer_Utils::TwoFiles);
    const std::string log(asText(readFile(folder.file("kit_0.log"))));
    // Equal positions mean once at most, as both are npos when the text is missing. That is enough
    // for the error output; the log has to hold the text, hence the extra check there.
    EXPECT_EQ(err.find("no sound device"), err.rfind("no sound device")) << err;
    EXPECT_NE(log.find("no sound device"), std::string::npos) << log;
    EXPECT_EQ(log.find("no sound device"), log.rfind("no sound device")) << log;
}

TEST(KitPlay, TellsOfABadFile)
{
    Screen screen;
    const TempDir folder;
    Player player(screen);

    ASSERT_EQ(player.kit.playFile(folder.write("noise.zav", noise(20000)).c_str()), 0);
    ASSERT_TRUE(player.await("result"));
    // "bad file" comes before the result, so waiting for the result is enough to have both.
    EXPECT_THAT(player.all(), ElementsAre("bad file", "result -1 0"));
}

} // namespace
} // namespace Zarvo::Test
