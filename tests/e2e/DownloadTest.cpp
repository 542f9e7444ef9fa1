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

/// Serves the HLS recording that ffmpeg makes of `input` (its input and codec arguments) with `segments` (its segment
/// arguments), and expects its download to fail and leave no file. `fetched`: whether the segments are fetched first.
void expectAFailureWithoutAFile(const std::string& input, const std::string& segments, bool fetched)
{
    const TempDir folder;
    outputOf(kFfmpeg + input + " -c copy -f hls -hls_time 1 -hls_playlist_type vod -hls_base_url /hls/ " + segments +
             " " + folder.file("part.m3u8"));
    Service service(cloudOf(clipOf(1)));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        service.publish(name == "part.m3u8" ? "/recording/index.m3u8" : "/hls/" + name,
                        std::string(asText(readFile(entry.path().string()))));
    }
    Downloads downloads;

    downloads.start(1);
    ASSERT_TRUE(downloads.await("state 1 0 1"));

    EXPECT_EQ(service.requests("/hls/").empty(), !fetched);
    EXPECT_THAT(downloads.all("end"), testing::IsEmpty());
    EXPECT_THAT(downloads.all("state 1 2"), testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(downloads.file(1))) << "a file without a picture stays behind";
}

TEST(KitDownload, RefusesARecordingOfFragmentedMp4AtOnce)
{
    // Its segments need their initialisation section, which the download's converter cannot take.
    expectAFailureWithoutAFile("-r 25 -i " + videoFixture(), "-hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4",
                               false);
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
