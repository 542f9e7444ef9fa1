#include "Fixtures.h"
#include "playercomponent/camera/CameraFactory.h"
#include "playercomponent/obtainer/ObtainerListener.h"
#include "playercomponent/player/FlowControl.h"
#include "playercomponent/player/PlayerFactory.h"
#include "playercomponent/player/RTSPPBPlayer.h"
#include "playercomponent/player/ZVCloudPlayer.h"
#include "support/CameraProcess.h"
#include "support/ScriptedRtspPeer.h"
#include "support/WireTap.h"

#include <filesystem>

namespace Zarvo::QMCommon {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

std::string mp4Of(int seconds)
{
    return fixture(Infra::formatString("-f lavfi -i testsrc=s=320x240:r=25:d=%d -pix_fmt yuv420p -g 25", seconds),
                   "mp4");
}

/// Plays slowly enough for a stream to outrun it even under a sanitizer on a loaded machine.
ClipOptions slowClip()
{
    ClipOptions clip = clipOf(1);
    clip.video.frameRate = 2;
    return clip;
}

/// 256 KiB for each of the clip's pictures, and none of it a picture.
std::vector<Bytes> heavyFrames(const ClipOptions& clip)
{
    constexpr size_t kChecksumRecordSize = 8; // It comes last, and would give the rubbish away.
    const Bytes rubbish(256 << 10, 0x55);
    std::vector<Bytes> frames;
    for (const Bytes& frame : zvavFrames(clip)) {
        const MediaBase::ZVAVFrame parts = MediaBase::parseZVAVFrame(frame).value();
        MediaBase::ByteWriter out(frames.emplace_back());
        MediaBase::writeZVAVFrame(out, parts.header,
                                  parts.extensions.first(parts.extensions.size() - kChecksumRecordSize), rubbish);
    }
    return frames;
}

/// How much data the player tells of in half a second once a failure has been told, and the data that was coming on
/// another of the stream's threads as it was told has been too.
size_t dataAfterAFailure(const View& view)
{
    std::this_thread::sleep_for(100ms);
    const size_t data = view.all("data").size();
    std::this_thread::sleep_for(500ms);
    return view.all("data").size() - data;
}

/// Whether the recording is a run of at least a few of the source's pictures, which may loop.
void expectPicturesOf(const ClipOptions& clip, const std::string& recording)
{
    const auto source = pictureMd5s(videoFixture(clip.video));
    const auto recorded = pictureMd5s(recording);
    ASSERT_GE(recorded.size(), 10u);
    size_t at = std::ranges::find(source, recorded[0]) - source.begin();
    for (const std::string& md5 : recorded)
        ASSERT_EQ(md5, source[at++ % source.size()]);
}

/// A playback player without a stream: the test gives it the stream's data and answers, and tells it how full the
/// library's buffer is.
template <class Base>
struct HandFedPlayer : Base {
    using Base::Base;

    void reportBuffered(int bytes)
    {
        const Play::DisplayInfo info = {.type = Play::RecordType::Drained, .bufferedBytes = bytes};
        Base::onDisplayInfo(this->m_port, &info, this->callbackUser());
    }
};

template <class Base, class Camera>
std::shared_ptr<HandFedPlayer<Base>> handFedPlayer(const std::shared_ptr<View>& view)
{
    auto player = std::make_shared<HandFedPlayer<Base>>(std::make_unique<Camera>());
    player->setListener(view);
    player->attachWindow(nullptr);
    player->setState(PlayerState::Playing);
    return player;
}

TEST(Camera, ReadsWrongTypesAsDefaultsAndRefusesOtherClasses)
{
    for (const char* text : {"", "{", "[]", R"({"className":"Camera"})", R"({"className":{}})"})
        EXPECT_EQ(CCameraFactory::createCamera(text), nullptr) << text;
    EXPECT_EQ(CCameraFactory::createCamera(R"({"className":"RTSPCamera","rtspCamera":7})")->getSource(), "");

    const auto camera = CCameraFactory::createCamera(
        R"({"className":"CloudCamera","useMiniMemory":true,"cloudCamera":
            {"m3uUrl":[],"slicePrefix":true,"needDecrypt":"yes","startTime":12.7,"iProtoType":1e30}})");
    const auto& cloud = dynamic_cast<const CCloudCamera&>(*camera);
    EXPECT_EQ(std::tuple(cloud.useMiniMemory, cloud.m3uUrl, cloud.slicePrefix, cloud.needDecrypt, cloud.startTime),
              std::tuple(true, "", "true", false, 12));
    EXPECT_EQ(cloud.iProtoType, HlsMode::RecordingViaRelay);
}

TEST(FlowControl, PausesWhenFullAndResumesWhenLowButNotTwiceInTwoSeconds)
{
    using enum CFlowControl::Action;
    constexpr int kFull = 8388608, kLow = 2097152;
    const struct {
        uint64_t nowMs;
        int bytes;
        CFlowControl::Action expected;
        bool playing = true;
    } steps[] = {
        {5000, kLow, None},   {5000, kFull - 1, None}, {5000, kFull, None, false},
        {5000, kFull, Pause}, {5100, kFull, None},     {5200, kLow + 1, None},
        {6000, kLow, Resume}, {6100, 0, None},         {7000, kFull, None},
        {7001, kFull, Pause}, {8000, 1, None},         {8001, 1, Resume},
        {9002, kFull, Pause}, {9100, 0, Resume},
    };
    CFlowControl flow;
    for (const auto& step : steps)
        EXPECT_EQ(flow.onBufferLevel(step.bytes, step.playing, step.nowMs), step.expected) << step.nowMs;

    CFlowControl inYoungProcess;
    EXPECT_EQ(inYoungProcess.onBufferLevel(kFull, true, 10), Pause);
    EXPECT_EQ(inYoungProcess.onBufferLevel(kLow, true, 20), Resume);
}

TEST(LivePlayer, PlaysAndRecordsOnBothTransportsAndIgnoresASeek)
{
    const ClipOptions clip = clipOf(1);
    for (const std::string host : {"127.0.0.1", "127.0.0.2"}) {
        const std::string psk = host == "127.0.0.2" ? kDeviceKey : "";
        const ClipCamera camera(clip, psk);
        const WireTap tap(host, camera.port());
        const TempDir dir;
        View view;
        EXPECT_EQ(view.manager.snapPic(dir.file("s.jpg").c_str()), kFailed);
        view.play(rtspCamera(tap.url() + camera.streamUrl().substr(camera.url().size()), false, psk));
        ASSERT_EQ(view.manager.startRecord(dir.file("r.mp4").c_str(), RecorderType::Mp4), kSucceeded);
        ASSERT_TRUE(view.await("size 320 240"));
        EXPECT_EQ(view.manager.snapPic(dir.file("s.jpg").c_str()), kSucceeded);
        view.manager.seekAsync(10);
        ASSERT_TRUE(view.await("data", view.all("data").size() + 40));
        // The recording takes each picture as it is played, which on a loaded machine lags far behind what came in:
        // two more seconds of play put at least a whole second of pictures into it before the stop.
        ASSERT_TRUE(view.await("time", view.all("time").size() + 2));
        view.manager.stopAsync();

        expectPicturesOf(clip, dir.file("r.mp4"));
        EXPECT_TRUE(view.await("recorded 0"));
        ASSERT_TRUE(tap.waitToServer("TEARDOWN "));
        EXPECT_THAT(view.all("result"), ElementsAre("result 4 0"));
        EXPECT_EQ(view.all("began").size(), 1u);
        const std::string sent = tap.toServer();
        EXPECT_EQ(sent.find("PLAY "), sent.rfind("PLAY "));
        EXPECT_THAT(sent, HasSubstr("User-Agent: Rtsp Client/2.0 KRVB\r\n"));
        EXPECT_EQ(sent.find("Connect-Type: p2p\r\n") != std::string::npos, host == "127.0.0.1");
    }
}

TEST(LivePlayer, ReportsAStartThatFails)
{
    for (const std::string& url : {std::string("nonsense"), "rtsp://127.0.0.1/" + std::string(1024, 'x')}) {
        View view;
        view.play(rtspCamera(url, false));
        EXPECT_TRUE(view.await("result 1 0"));
    }
}

TEST(StreamPlayer, FailsAStreamOfRandomRtpThatMakesNoPicture)
{
    // A recording's player takes what passes for frames into its buffer, which at this pace is far from full when the
    // time is up.
    for (const bool isPlayback : {false, true}) {
        std::atomic<bool> done = false;
        const ScriptedRtspPeer peer(
            {.offersPrivateFraming = false, .onRequest = [&](const PeerRequest& request, PeerConnection& connection) {
                 if (request.method != "PLAY")
                     return false;
                 connection.reply(request, 200);
                 for (uint32_t round = 0; !done; ++round) {
                     connection.send(randomInterleavedPacket(round));
                     if (round % 16 == 15)
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
                 return true;
             }});
        View view;
        const auto began = std::chrono::steady_clock::now();
        const auto bound = mostTimeToGiveUp(25s);
        view.play(rtspCamera(peer.url(), isPlayback));
        const bool failed = view.await("result 1 0", 1, bound + 5s);
        const size_t data = dataAfterAFailure(view);
        done = true;
        ASSERT_TRUE(failed) << isPlayback;
        EXPECT_LT(std::chrono::steady_clock::now() - began, bound + 500ms) << isPlayback;
        EXPECT_THAT(view.all("began"), IsEmpty()) << isPlayback;
        EXPECT_THAT(view.all("size"), IsEmpty()) << isPlayback;
        // Given up, it takes no more.
        EXPECT_EQ(data, 0u) << isPlayback;
    }
}

TEST(PlaybackPlayer, PausesResumesSeeksFromAPauseAndFinishesWithTheLastPicture)
{
    const ClipCamera camera(clipOf(9));
    const WireTap tap("127.0.0.1", camera.port());
    View view;
    view.play(rtspCamera(tap.url() + camera.recordingPath(), true));
    ASSERT_TRUE(view.await("result 4 0"));
    ASSERT_TRUE(view.await("began"));
    view.manager.pauseAsync();
    view.manager.pauseAsync();
    ASSERT_TRUE(view.await("result 6 0", 2));
    view.manager.resumeAsync();
    ASSERT_TRUE(view.await("result 4 0", 2));
    view.manager.pauseAsync();
    ASSERT_TRUE(view.await("result 6 0", 3));
    view.manager.seekAsync(8);
    ASSERT_TRUE(view.await("finished"));

    EXPECT_EQ(view.all("time").back(), "time 8");
    EXPECT_EQ(view.all("began").size(), 2u);
    EXPECT_THAT(view.all("result 5"), IsEmpty());
    EXPECT_EQ(tap.requests("PAUSE").size(), 2u);
    const auto plays = tap.requests("PLAY");
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[1].header("Range"), "");
    EXPECT_THAT(plays[2].header("Range"), HasSubstr("npt=8"));
}

TEST(PlaybackPlayer, HoldsAFastStreamBackWithoutTellingTheApplication)
{
    ClipOptions clip = slowClip();
    clip.video.encoderArguments = "-vf noise=alls=100:allf=t -qp 0";
    const ScriptedRtspPeer peer({.frames = zvavFrames(clip), .realTime = false, .loop = true});
    View view;
    view.play(rtspCamera(peer.url(), true));
    ASSERT_TRUE(peer.waitForRequests("PAUSE"));
    ASSERT_TRUE(view.await("result 4 0"));
    view.manager.resumeAsync();
    ASSERT_TRUE(view.await("result 4 0", 2));
    EXPECT_EQ(peer.heard().get().all("PLAY").size(), 1u);
    EXPECT_THAT(view.all("result 6"), IsEmpty());
}

TEST(PlaybackPlayer, HoldsBackAndResumesAStreamThatYieldsNoPicture)
{
    const ScriptedRtspPeer peer({.frames = heavyFrames(slowClip()), .realTime = false, .loop = true});
    View view;
    view.play(rtspCamera(peer.url(), true));
    ASSERT_TRUE(peer.waitForRequests("PAUSE"));
    ASSERT_TRUE(peer.waitForRequests("PLAY", 2));
    EXPECT_TRUE(view.await("data", view.all("data").size() + 10));
    EXPECT_THAT(view.all("result"), ElementsAre("result 4 0"));
    EXPECT_THAT(view.all("began"), IsEmpty());
}

TEST(PlaybackPlayer, FailsAStreamThatGoesOnThoughItWasAskedToPauseAndTakesNoMoreOfIt)
{
    // It answers the flow control's pause and sends on as fast as it can, which soon fills the buffer; or it never
    // answers the application's pause, and sends on in real time for longer than a pause may take.
    for (const bool byFlowControl : {true, false}) {
        const ScriptedRtspPeer peer({.frames = heavyFrames(slowClip()),
                                     .realTime = !byFlowControl,
                                     .loop = true,
                                     .onRequest = [=](const PeerRequest& request, PeerConnection& connection) {
                                         if (request.method == "PAUSE" && byFlowControl)
                                             connection.reply(request, 200);
                                         return request.method == "PAUSE";
                                     }});
        View view;
        const auto began = std::chrono::steady_clock::now();
        view.play(rtspCamera(peer.url(), true));
        ASSERT_TRUE(view.await("result 4 0")) << byFlowControl;
        if (!byFlowControl)
            view.manager.pauseAsync();
        ASSERT_TRUE(view.await("result 1 0", 1, mostTimeToGiveUp(25s))) << byFlowControl;
        // Under a load that lets the player's library keep up with the stream, the buffer fills more slowly than a
        // stream without pictures may last; the stream then fails for that, and takes no more either.
        if (peer.heard().get().all("PAUSE").empty()) {
            EXPECT_GE(std::chrono::steady_clock::now() - began, 20s) << byFlowControl;
        }
        EXPECT_THAT(view.all("result"), ElementsAre("result 4 0", "result 1 0")) << byFlowControl;
        EXPECT_EQ(dataAfterAFailure(view), 0u) << byFlowControl;
    }
}

TEST(PlaybackPlayer, CountsNoTimeThatItHeldTheStreamBackAsTimeWithoutAPicture)
{
    const auto view = std::make_shared<View>();
    const auto player = handFedPlayer<RTSPPBPlayer, CRTSPCamera>(view);
    CObtainerListener& stream = *player;
    const Bytes nothingToPlay(1000, 0x55);
    // A resume starts the count, as a start does. What comes before the hold would leave the library's buffer, and
    // its report of that would end the hold at once.
    player->pause();
    player->resume();
    player->reportBuffered(CFlowControl::kNearlyFull);
    std::this_thread::sleep_for(21s);
    player->reportBuffered(0);
    stream.onData(nothingToPlay);
    EXPECT_THAT(view->all("result"), IsEmpty());
}

TEST(PlaybackPlayer, TellsNothingOfItsFlowControlsAnswersThoughTheyComeLate)
{
    using namespace StreamApp;
    const auto view = std::make_shared<View>();
    const auto player = handFedPlayer<RTSPPBPlayer, CRTSPCamera>(view);
    CObtainerListener& stream = *player;

    player->reportBuffered(CFlowControl::kNearlyFull);
    stream.onMessage(streamClientPaused);
    std::this_thread::sleep_for(std::chrono::milliseconds(CFlowControl::kHoldOffMs) + 100ms);
    // The data after a resume overtake its answer and fill the buffer again, which then runs dry before that pause is
    // answered.
    player->reportBuffered(0);
    player->reportBuffered(CFlowControl::kNearlyFull);
    player->reportBuffered(0);
    for (const int answer : {streamClientPlaying, streamClientPaused, streamClientPlaying})
        stream.onMessage(answer);
    EXPECT_THAT(view->all("result"), IsEmpty());

    player->pause();
    stream.onMessage(streamClientPaused);
    player->resume();
    stream.onMessage(streamClientPlaying);
    EXPECT_THAT(view->all("result"), ElementsAre("result 6 0", "result 4 0"));
}

TEST(CloudPlayer, HoldsBackATransferThatCouldNotPauseYet)
{
    Sim::Cloud cloud({.recording = joined(heavyFrames(clipOf(5))), .tls = false});
    cloud.inject(".m3u8", {.delay = 1h});
    View view;
    view.play(cloudCamera(cloud));
    ASSERT_TRUE(eventually([&] { return !cloud.requests().empty(); }));
    view.manager.pauseAsync();
    std::this_thread::sleep_for(200ms);
    cloud.clearFaults();
    ASSERT_TRUE(view.await("data"));
    std::this_thread::sleep_for(1s);
    EXPECT_THAT(cloud.requests("segment-2"), IsEmpty());

    view.manager.resumeAsync();
    EXPECT_TRUE(view.await("finished"));
    EXPECT_EQ(cloud.requests("segment-2").size(), 1u);
}

TEST(CloudPlayer, DoesNotFinishOnAReportThatTheLastDataHasOvertaken)
{
    const auto view = std::make_shared<View>();
    const auto player = handFedPlayer<CZVCloudPlayer, CCloudCamera>(view);
    CObtainerListener& stream = *player;
    player->pause();

    stream.onData(joined(zvavFrames(clipOf(1))));
    player->reportBuffered(0);
    stream.onMessage(HLS_DOWNLOAD_END);
    player->reportBuffered(0);
    EXPECT_THAT(view->all("finished"), IsEmpty());
    player->resume();
    EXPECT_TRUE(view->await("finished"));
}

TEST(CloudPlayer, RecordsAnEncryptedRecordingFromItsFirstPictureToTheEnd)
{
    const ClipOptions clip = clipOf(2, kDeviceKey);
    Sim::Cloud cloud(cloudWith(clip));
    const TempDir dir;
    View view;
    cloud.inject(".m3u8", {.delay = 1h});
    view.play(cloudCamera(cloud));
    EXPECT_EQ(view.manager.startRecord(dir.file("r").c_str(), RecorderType{2}), kFailed);
    ASSERT_EQ(view.manager.startRecord(dir.file("r.mp4").c_str(), RecorderType::Mp4), kSucceeded);
    cloud.clearFaults();
    ASSERT_TRUE(view.await("finished"));

    EXPECT_EQ(view.manager.stopRecord(), kSucceeded);
    EXPECT_EQ(view.manager.stopRecord(), kFailed);
    EXPECT_EQ(pictureMd5s(dir.file("r.mp4")), pictureMd5s(videoFixture(clip.video)));
    EXPECT_THAT(view.all("result"), ElementsAre("result 1 0"));
    EXPECT_THAT(view.all("time"), ElementsAre("time 0", "time 1"));
}

TEST(CloudPlayer, SeeksWhilePausedAlsoBesideAnotherWindowOnTheSameAddress)
{
    Sim::Cloud cloud(cloudWith(clipOf(9, kDeviceKey)));
    cloud.inject("segment-1", {.delay = 1h}); // Keeps the transfers running, so that they really pause.
    View views[2];
    for (View& view : views) {
        view.play(cloudCamera(cloud));
        ASSERT_TRUE(view.await("began"));
        view.manager.pauseAsync();
    }
    for (const int seconds : {5, 5, 8}) {
        for (View& view : views)
            view.manager.seekAsync(seconds);
    }
    for (View& view : views) {
        ASSERT_TRUE(view.await("time 8"));
        ASSERT_TRUE(view.await("finished"));
        EXPECT_THAT(view.all("result 3 4").size(), testing::AnyOf(1u, 2u)) << "a queued seek gives way to the next";
    }
}

TEST(CloudPlayer, ReportsAFailedTransferSeekAndRecording)
{
    ClipOptions clip = clipOf(2);
    clip.video.codec = VideoCodec::H265;
    Sim::Cloud cloud(cloudWith(clip));
    const TempDir dir;
    View view;
    view.play(cloudCamera(cloud));
    ASSERT_EQ(view.manager.startRecord(dir.file("r.mp4").c_str(), RecorderType::Mp4), kSucceeded);
    ASSERT_TRUE(view.await("finished"));
    EXPECT_EQ(view.manager.stopRecord(), kFailed) << "an MP4 of ours cannot carry this codec";

    cloud.inject(".m3u8", {.status = 404});
    view.play(cloudCamera(cloud));
    ASSERT_TRUE(view.await("result 0 0"));
    view.manager.seekAsync(1);
    EXPECT_TRUE(view.await("result 4 4"));
}

TEST(CloudPlayer, EndsARecordingAtOnceWhenItsFileCannotFollowTheStream)
{
    struct Case {
        Bytes recording;
        uint64_t fileSizeLimit;
        std::vector<std::string> keptPictures; ///< Of the file that stays; none when it is removed.
    };
    // Writes go out in pieces of 256 KiB: a full disk shows after some seconds.
    const Case cases[] = {
        {turningToH265(), UINT64_MAX, pictureMd5s(videoFixture(clipOf(2).video))},
        {joined(zvavFrames(clipOf(12))), 20'000, {}},
    };
    for (const Case& test : cases) {
        Sim::Cloud cloud({.recording = test.recording, .tls = false});
        const TempDir dir;
        const std::string path = dir.file("r.mp4");
        View view;
        cloud.inject(".m3u8", {.delay = 1h});
        view.play(cloudCamera(cloud));
        {
            const FileSizeLimit full(test.fileSizeLimit);
            ASSERT_EQ(view.manager.startRecord(path.c_str(), RecorderType::Mp4), kSucceeded);
            cloud.clearFaults();
            ASSERT_TRUE(view.await("recorded 1"));
        }
        EXPECT_THAT(view.all("finished"), IsEmpty()) << "the recording ended only with the stream";
        EXPECT_EQ(view.manager.stopRecord(), kFailed);
        ASSERT_EQ(std::filesystem::exists(path), !test.keptPictures.empty());
        if (!test.keptPictures.empty()) {
            EXPECT_EQ(pictureMd5s(path, "-an"), test.keptPictures);
            EXPECT_THAT(probedNumbers(path, "-select_streams a:0 -show_entries stream=duration"),
                        ElementsAre(testing::DoubleNear(2.0, 0.04)));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), test.keptPictures.size() ? 1 : 0);
    }
}

TEST(CloudPlayer, ReportsATimeOutAsAFailedTransfer)
{
    const auto view = std::make_shared<View>();
    const auto player = PlayerFactory::createPlayer(std::make_unique<CCloudCamera>(), view, 0);
    player->attachWindow(nullptr);
    dynamic_cast<CObtainerListener&>(*player).onMessage(HLS_DOWNLOAD_TIMEOUT);
    EXPECT_THAT(view->all(), ElementsAre("result 0 0"));
}

TEST(FilePlayer, ReportsEachTaskAndSeeksInAnMp4)
{
    const TempDir dir;
    View view;
    view.play(fileCamera(mp4Of(60)));
    ASSERT_TRUE(view.await("began"));
    EXPECT_EQ(view.manager.startRecord(dir.file("r.mp4").c_str(), RecorderType::Mp4), kFailed);
    view.manager.pauseAsync();
    view.manager.resumeAsync();
    view.manager.pauseAsync();
    view.manager.seekAsync(59);
    ASSERT_TRUE(view.await("finished"));
    view.manager.pauseAsync();
    view.manager.stopAsync();
    ASSERT_TRUE(view.await("result -1 1"));

    EXPECT_THAT(view.all("result"),
                ElementsAre("result 1 0", "result 1 2", "result 1 3", "result 1 2", "result 1 4", "result -1 1"));
    EXPECT_THAT(view.all("span"), ElementsAre("span 60"));
}

TEST(FilePlayer, TellsBadAndMissingFilesAndOnesThatCannotSeek)
{
    const TempDir dir;
    for (const char* name : {"noise.mp4", "noise.zav"}) {
        View view;
        view.play(fileCamera(dir.write(name, Bytes(9000, 0x55))));
        ASSERT_TRUE(view.await("result"));
        EXPECT_THAT(view.all(), ElementsAre("bad file", "result -1 0"));
    }
    View view;
    view.play(fileCamera(dir.file("missing.mp4")));
    ASSERT_TRUE(view.await("result -1 0"));
    view.play(fileCamera(dir.write("clip.zav", joined(zvavFrames(clipOf(9))))));
    view.manager.seekAsync(1);
    EXPECT_TRUE(view.await("result -1 4"));
    EXPECT_TRUE(view.await("time 1"));
}

TEST(Player, ZoomsWithinItsLimitAndPullsThePictureBackToTheEdge)
{
    const auto player = PlayerFactory::createPlayer(CCameraFactory::createCamera(rtspCamera("", false)), nullptr, 0);
    EXPECT_EQ(player->getScale(), -1);
    player->attachWindow(nullptr);
    player->setState(PlayerState::Playing);
    player->scale(2);
    player->scale(4.5F);
    EXPECT_EQ(player->getScale(), 2);

    player->translate(1.5F, -1.25F);
    player->translate(0.5F, -0.5F);
    EXPECT_EQ(std::pair(player->getTranslateX(), player->getTranslateY()), std::pair(1.5F, -1.25F));
    EXPECT_FALSE(player->fixTranslate());
    EXPECT_EQ(std::pair(player->getTranslateX(), player->getTranslateY()), std::pair(1.0F, -1.0F));
    EXPECT_EQ(player->resetScale(), kSucceeded);
    EXPECT_EQ(player->getScale(), 1);
}

} // namespace
} // namespace Zarvo::QMCommon
