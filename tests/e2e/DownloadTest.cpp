#include "Kit.h"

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
