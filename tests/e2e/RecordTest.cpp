#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/GstRtspPeer.h"

namespace Zarvo::Test {
namespace {

/// A live stream to record: GStreamer's RTSP server with `peer`, or zv-camera with its A-law tone when `camera`.
struct LiveStream {
    std::string name;
    GstPeerOptions peer;
    size_t bFrames = 0;
    bool camera = false;
    /// From the first picture shown until the recording starts: the first key picture after a second is stated at
    /// the rate measured, those before at the rate of the pictures so far.
    std::chrono::milliseconds wait = 300ms;
};

std::ostream& operator<<(std::ostream& out, const LiveStream& stream)
{
    return out << stream.name;
}

/// Pictures a second, as the stream's times give them.
double pictureRate(const LiveStream& stream)
{
    const std::string& rate = stream.peer.rate;
    if (rate.empty())
        return stream.peer.video.frameRate;
    const size_t slash = rate.find('/');
    return std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
}

/// Where `file` is a recording of `stream`: an unbroken run of its pictures from a key frame on, each at its time, with
/// its sound in step, as ffprobe and GStreamer read them.
void expectInStep(const std::string& file, const LiveStream& stream)
{
    constexpr double kSoundTolerance = 0.04;
    const VideoOptions& video = stream.peer.video;
    const double rate = pictureRate(stream);
    // A stop between a reference picture and the B pictures shown before it ends the file with the last picture that
    // came whole.
    const auto source = pictureMd5s(stream.camera ? videoFixture(video) : servedVideo(stream.peer));
    const auto recorded = pictureMd5s(file);
    ASSERT_GE(recorded.size(), 25U);
    const size_t first = std::ranges::find(source, recorded.front()) - source.begin();
    EXPECT_EQ(first % video.keyInterval, 0U) << "the recording begins with picture " << first;
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_EQ(recorded[i], source[(first + i) % source.size()]) << "picture " << i << " of " << recorded.size();
    const Timing timing(file);
    ASSERT_EQ(timing.pictures.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_NEAR(timing.pictures[i] - timing.pictures[0], double(i) / rate, 0.001) << "picture " << i;

    // The sound starts with the first picture. At the stop each medium ends with the last packet that has come, a
    // picture and a sound packet of up to 40 ms apart; the pictures left out at the end shorten the video.
    EXPECT_NEAR(timing.videoLength(), double(recorded.size()) / rate, 0.001);
    EXPECT_NEAR(timing.soundStart, 0, kSoundTolerance);
    EXPECT_NEAR(timing.sound, timing.videoLength(), 2 * kSoundTolerance + double(stream.bFrames) / rate);
    const auto [pictures, sound] = decodedByGStreamer(file);
    EXPECT_EQ(pictures, recorded.size());
    EXPECT_NEAR(sound, timing.sound, kSoundTolerance);
}

class KitRecord : public testing::TestWithParam<LiveStream> {
protected:
    void SetUp() override
    {
        const LiveStream& stream = GetParam();
        if (stream.camera)
            m_camera.emplace("--video " + videoFixture(stream.peer.video) + " --audio " + toneFixture("alaw"));
        else
            m_peer.emplace(stream.peer);
    }

    /// What the cloud gives the kit.
    std::string url() const { return m_camera ? m_camera->url() : m_peer->url(); }
    std::string liveUrl() const { return m_camera ? m_camera->liveUrl() : m_peer->url(); }

private:
    std::optional<GstRtspPeer> m_peer;
    std::optional<CameraProcess> m_camera;
};

TEST_P(KitRecord, StartsAtAKeyFrameAndKeepsItsSoundInStepWithThePictures)
{
    const LiveStream& stream = GetParam();
    const Service service({.streamUrl = url()});
    const TempDir folder;
    const std::string file = folder.file("live.mp4");
    Screen screen;
    Player player(screen);

    ASSERT_EQ(player.kit.playRtspReal(kToken, kDevice, 1, 0), 0);
    ASSERT_TRUE(player.await("began"));
    // Midway through a group of pictures, so that the recording has to wait for the next key frame.
    std::this_thread::sleep_for(stream.wait);
    ASSERT_EQ(player.kit.startRecord(file.c_str()), 0);
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(player.kit.stopRecord(), 0);
    ASSERT_EQ(player.kit.stopRtspReal(), 0);
    ASSERT_NO_FATAL_FAILURE(expectInStep(file, stream));

    ASSERT_EQ(player.kit.playFile(file.c_str()), 0);
    ASSERT_TRUE(player.await("began"));
    ASSERT_EQ(player.kit.seek(1), 0);
    ASSERT_TRUE(player.await("finished"));
    EXPECT_THAT(player.all("result"), testing::ElementsAre("result 4 0", "result 1 0", "result 1 4"));
}

/// Of the streams that begin for each viewer. A camera plays on for viewers that join: their frames begin with the
/// sound of a group of pictures whose key picture went by, which a file keeps ahead of the pictures.
using KitRecordOfItsFrames = KitRecord;

TEST_P(KitRecordOfItsFrames, SavesFramesFromTheStartThatConvertIntoOneFileAtTheRate)
{
    // The kit's client writes the frames as it makes them, their first key picture before any rate is measured.
    const TempDir folder;
    const std::string frames = folder.file("live.zav");
    const std::string file = folder.file("live.mp4");
    const ProcessResult saved = run(buildPath("bin/zv-rtsp") + " '" + liveUrl() + "' --seconds 3.5 --out " + frames);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const ProcessResult converted = run(buildPath("bin/zv-convert") + " --to mp4 " + frames + " " + file);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.out + converted.err, "");
    EXPECT_FALSE(std::filesystem::exists(folder.file("live_1.mp4")));
    ASSERT_NO_FATAL_FAILURE(expectInStep(file, GetParam()));
}

const VideoOptions kWithBFrames = {.frames = 100, .keyInterval = 25, .encoderArguments = "-bf 2"};
const VideoOptions kWithoutBFrames = {.frames = 100, .keyInterval = 25};
const VideoOptions kNtscRate = {.frameRate = 30, .frames = 120, .keyInterval = 30};
const VideoOptions kNtscRateWithBFrames = {
    .frameRate = 30, .frames = 120, .keyInterval = 30, .encoderArguments = "-bf 2"};
const VideoOptions kTwiceASecondWithBFrames = {.frames = 150, .keyInterval = 12, .encoderArguments = "-bf 2"};
const VideoOptions kSixty = {.frameRate = 60, .frames = 240, .keyInterval = 30};
const VideoOptions kSixtyWithBFrames = {.frameRate = 60, .frames = 240, .keyInterval = 30, .encoderArguments = "-bf 2"};

const LiveStream kLiveStreams[] = {
    LiveStream{"GStreamerWithBFramesAndALaw", {.video = kWithBFrames}, 2},
    LiveStream{"GStreamerWithBFramesAndAac", {.video = kWithBFrames, .sound = "adts"}, 2},
    LiveStream{"GStreamerWithMpegAudio", {.video = kWithoutBFrames, .sound = "mp2"}},
    LiveStream{"GStreamerOfNtscRate", {.video = kNtscRate, .rate = "30000/1001", .sound = "mp2"}},
    LiveStream{
        "GStreamerOfNtscRateWithBFrames", {.video = kNtscRateWithBFrames, .rate = "30000/1001", .sound = "mp2"}, 2},
    LiveStream{"GStreamerOfNtscRateTimedAsShown",
               {.video = kNtscRateWithBFrames, .rate = "30000/1001", .timedAsShown = true, .sound = "mp2"},
               2},
    LiveStream{"GStreamerTimedAsShownAfterASecond",
               {.video = kTwiceASecondWithBFrames, .timedAsShown = true, .sound = "mp2"},
               2,
               false,
               1500ms},
    LiveStream{"GStreamerOf60", {.video = kSixty, .sound = "mp2"}},
    LiveStream{"GStreamerOf60TimedAsShown", {.video = kSixtyWithBFrames, .timedAsShown = true, .sound = "mp2"}, 2},
    LiveStream{"Camera", {.video = kWithoutBFrames}, 0, true},
    LiveStream{"CameraWithBFrames", {.video = kWithBFrames}, 2, true},
};

std::vector<LiveStream> streamsOfPeers()
{
    std::vector<LiveStream> streams;
    std::ranges::copy_if(kLiveStreams, std::back_inserter(streams),
                         [](const LiveStream& each) { return !each.camera; });
    return streams;
}

const auto nameOf = [](const testing::TestParamInfo<LiveStream>& info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(Live, KitRecord, testing::ValuesIn(kLiveStreams), nameOf);
INSTANTIATE_TEST_SUITE_P(Live, KitRecordOfItsFrames, testing::ValuesIn(streamsOfPeers()), nameOf);

} // namespace
} // namespace Zarvo::Test
