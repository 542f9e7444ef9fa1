#include "Kit.h"

#include <filesystem>

namespace Zarvo::Test {
namespace {

using testing::ElementsAre;

TEST(KitDownload, DecryptsIntoAnMp4WithTheSourcesPictures)
{
    const ClipOptions clip = clipOf(5, kDeviceKey);
    const Service service(cloudOf(clip));
    Downloads downloads;

    ASSERT_EQ(downloads.start(1), 0);
    ASSERT_TRUE(downloads.await("state 1 2 1"));

    EXPECT_THAT(downloads.all("state 1"), ElementsAre("state 1 1 1", "state 1 2 1"));
    EXPECT_THAT(downloads.all("end 1"), ElementsAre("end 1"));
    EXPECT_TRUE(downloads.await("data 1"));
    EXPECT_EQ(pictureMd5s(downloads.file(1)), pictureMd5s(videoFixture(clip.video)));
}

TEST(KitDownload, TakesEachSegmentFromItsByteRangeOfOneFile)
{
    const ClipOptions clip = clipOf(7, kDeviceKey);
    Sim::CloudOptions options = cloudOf(clip);
    options.byteRanges = true;
    const Service service(std::move(options));
    Downloads downloads;

    ASSERT_EQ(downloads.start(1), 0);
    ASSERT_TRUE(downloads.await("end 1"));
    EXPECT_EQ(pictureMd5s(downloads.file(1)), pictureMd5s(videoFixture(clip.video)));
    EXPECT_EQ(service.requests("/recording/all.zav").size(), 4U) << "one request for each segment";
}

TEST(KitDownload, FetchesTheRestOfASegmentThatWasCutShortOnce)
{
    const ClipOptions clip = clipOf(5, kDeviceKey);
    Service service(cloudOf(clip));
    service.inject("segment-1", {.cutAfter = 1000, .times = 1});
    Downloads downloads;

    ASSERT_EQ(downloads.start(1), 0);
    ASSERT_TRUE(downloads.await("end 1"));
    EXPECT_EQ(service.requests("segment-1").size(), 2U);
    EXPECT_EQ(pictureMd5s(downloads.file(1)), pictureMd5s(videoFixture(clip.video)));
    EXPECT_THAT(
        probedNumbers(downloads.file(1), "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames"),
        ElementsAre(clip.video.frames));
}

TEST(KitDownload, TellsAWrongKeyFromTheRightOneBesideIt)
{
    const Service service(cloudOfZvClip({}));
    Downloads downloads;

    downloads.start(1);
    downloads.start(2, "ANOTHER-DEVICE");
    EXPECT_TRUE(downloads.await("state 2 11 1"));
    ASSERT_TRUE(downloads.await("end 1"));
    EXPECT_EQ(pictureMd5s(downloads.file(1)), pictureMd5s(videoFixture()));
}

/// Expects the download of the HLS recording that ffmpeg makes (see publishHls) to fail and leave no file.
/// `fetched`: whether the segments are fetched first.
void expectAFailureWithoutAFile(const std::string& input, const std::string& segments, bool fetched)
{
    Service service(cloudOf(clipOf(1)));
    publishHls(service, input + " -c copy", segments);
    Downloads downloads;

    downloads.start(1);
    ASSERT_TRUE(downloads.await("state 1 0 1"));

    EXPECT_EQ(service.requests("/hls/").empty(), !fetched);
    EXPECT_THAT(downloads.all("end"), testing::IsEmpty());
    EXPECT_THAT(downloads.all("state 1 2"), testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(downloads.file(1))) << "a file without a picture stays behind";
}

/// What ffprobe reads of a file's first video and sound streams: the pictures' times, one picture's length, the
/// seconds of sound that decode and the time of the first.
struct Timing {
    std::vector<double> pictures;
    double frameLength = 0;
    double sound = 0;
    double soundStart = 0;

    explicit Timing(const std::string& path)
        : pictures(probedNumbers(path, "-select_streams v:0 -show_entries frame=best_effort_timestamp_time"))
    {
        const auto rate = probedNumbers(path, "-select_streams v:0 -show_entries stream=r_frame_rate");
        frameLength = rate.empty() ? 0 : 1 / rate.front();
        const auto soundRate = probedNumbers(path, "-select_streams a:0 -show_entries stream=sample_rate");
        for (const double samples : probedNumbers(path, "-select_streams a:0 -show_entries frame=nb_samples"))
            sound += samples / soundRate.at(0);
        const auto soundTimes =
            probedNumbers(path, "-select_streams a:0 -show_entries frame=best_effort_timestamp_time");
        if (!soundTimes.empty() && !pictures.empty())
            soundStart = std::ranges::min(soundTimes) - std::ranges::min(pictures);
    }

    double videoLength() const
    {
        const auto [first, last] = std::ranges::minmax(pictures);
        return last - first + frameLength;
    }
};

/// The pictures and the seconds of sound that GStreamer decodes from an MP4 of 320x240.
std::pair<size_t, double> decodedByGStreamer(const std::string& path)
{
    const TempDir folder;
    outputOf("timeout 120 gst-launch-1.0 -q filesrc location=" + path +
             " ! decodebin name=d d. ! queue ! videoconvert ! video/x-raw,format=I420 ! filesink location=" +
             folder.file("pictures") +
             " d. ! queue ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! "
             "filesink location=" +
             folder.file("sound"));
    return {std::filesystem::file_size(folder.file("pictures")) / (320 * 240 * 3 / 2),
            double(std::filesystem::file_size(folder.file("sound"))) / (2 * 48000)};
}

TEST(KitDownload, TakesARecordingOfFragmentedMp4WithEveryPictureAndItsSound)
{
    constexpr double kSoundTolerance = 0.04;
    const std::string source = fixture("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                                       "sine=frequency=440:sample_rate=48000:duration=2 -c:v libx264 -bf 2 -g 25 "
                                       "-c:a aac",
                                       "mp4");
    Service service(cloudOf(clipOf(1)));
    publishHls(service, "-i " + source + " -c copy", "-hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4");
    Downloads downloads;

    ASSERT_EQ(downloads.start(1), 0);
    ASSERT_TRUE(downloads.await("end 1"));

    EXPECT_EQ(service.requests("/hls/init.mp4").size(), 1U);
    EXPECT_EQ(pictureMd5s(downloads.file(1)), pictureMd5s(source));
    const Timing file(downloads.file(1));
    const Timing expected(source);
    EXPECT_NEAR(file.videoLength(), expected.videoLength(), expected.frameLength + 0.001);
    EXPECT_NEAR(file.sound, expected.sound, kSoundTolerance);
    EXPECT_NEAR(file.soundStart, expected.soundStart, kSoundTolerance);
    const auto [pictures, sound] = decodedByGStreamer(downloads.file(1));
    EXPECT_EQ(pictures, expected.pictures.size());
    EXPECT_NEAR(sound, expected.sound, kSoundTolerance);
}

TEST(KitDownload, FailsAtOnceWhereTheRecordingTurnsToH265AndKeepsWhatCameBefore)
{
    Service service({.recording = turningToH265()});
    // Held back, so that only a download that ends where its file cannot follow can tell of it.
    service.inject("segment-2", {.delay = 1h});
    Downloads downloads;

    ASSERT_EQ(downloads.start(1), 0);
    ASSERT_TRUE(downloads.await("state 1 0 1"));
    service.clearFaults();

    EXPECT_THAT(downloads.all("end"), testing::IsEmpty());
    const std::string& file = downloads.file(1);
    EXPECT_EQ(pictureMd5s(file, "-an"), pictureMd5s(videoFixture(clipOf(2).video)));
    const Timing timing(file);
    EXPECT_NEAR(timing.videoLength(), 2, 0.001);
    EXPECT_NEAR(timing.sound, 2, 0.04);
    const auto [pictures, sound] = decodedByGStreamer(file);
    EXPECT_EQ(pictures, 50U);
    EXPECT_NEAR(sound, 2, 0.04);
    EXPECT_EQ(downloads.kit.stopDownload(1), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(KitDownload, FailsForARecordingOfSoundAlone)
{
    expectAFailureWithoutAFile("-i " + toneFixture("adts", 16000), "", true);
}

TEST(KitDownload, AnIndexCanBeStoppedOncePastTheOpenApiAndStaysTakenUntilThen)
{
    Service service(cloudOf(clipOf(1)));
    Downloads downloads;
    EXPECT_EQ(downloads.start(1, nullptr), -1);
    EXPECT_EQ(downloads.kit.startDownload(1, kToken, nullptr, kDevice, 1, 60), -1);
    EXPECT_EQ(downloads.kit.stopDownload(1), -1);

    service.inject("DeviceInfo", {.delay = 60s});
    for (const int index : {1, 2, 3})
        downloads.start(index);
    EXPECT_EQ(downloads.kit.stopDownload(2), -1);
    service.clearFaults();
    ASSERT_TRUE(downloads.await("end", 3));

    downloads.start(2);
    EXPECT_TRUE(downloads.await("state 2 0 1"));
    for (const int index : {2, 3, 1}) {
        EXPECT_EQ(downloads.kit.stopDownload(index), 0);
        EXPECT_EQ(downloads.kit.stopDownload(index), -1);
    }
    downloads.start(2);
    EXPECT_TRUE(downloads.await("end 2", 2));
    EXPECT_EQ(downloads.kit.stopDownload(2), 0);
}

} // namespace
} // namespace Zarvo::Test
