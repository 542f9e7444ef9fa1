#include "Fixtures.h"

#include <filesystem>

namespace Zarvo::QMCommon {
namespace {

using testing::ElementsAre;

struct Downloading : testing::Test, Downloads {
    ~Downloading() override
    {
        for (const int index : {1, 2})
            manager.stopDownload(index);
    }

    const TempDir dir;
    const std::string mp4 = dir.file("out.mp4");
};

TEST_F(Downloading, DecryptsIntoAnMp4BesideARawCopyAndKeepsTheIndex)
{
    const ClipOptions clip = clipOf(5, kDeviceKey);
    const Sim::Cloud cloud(cloudWith(clip));
    DownloadRequest raw = requestFor(cloud, 2, dir.file("raw"));
    raw.recorderType = RecorderType::Raw;
    ASSERT_TRUE(manager.startDownload(requestFor(cloud, 1, mp4)));
    ASSERT_TRUE(manager.startDownload(raw));
    ASSERT_TRUE(await("state 1 2 1"));
    ASSERT_TRUE(await("state 2 2 1"));

    Events::List first = all();
    std::erase_if(first, [](const std::string& event) { return event[event.find(' ') + 1] != '1'; });
    first.erase(std::unique(first.begin(), first.end()), first.end());
    EXPECT_THAT(first, ElementsAre("state 1 1 1", "data 1", "end 1", "state 1 2 1"));
    EXPECT_EQ(readFile(dir.file("raw")), joined(zvavFrames(clip)));

    EXPECT_FALSE(manager.startDownload(requestFor(cloud, 1, mp4)));
    EXPECT_TRUE(await("state 1 0 1"));
    EXPECT_EQ(pictureMd5s(mp4), pictureMd5s(videoFixture(clip.video)));
    EXPECT_TRUE(manager.stopDownload(1));
    EXPECT_FALSE(manager.stopDownload(1));
}

TEST_F(Downloading, ReportsEveryFailureAndNeverAnEnd)
{
    ClipOptions h265 = clipOf(2);
    h265.video.codec = VideoCodec::H265;
    const Sim::Cloud cloud(cloudWith(clipOf(2))), unconvertible(cloudWith(h265));
    std::vector<DownloadRequest> cases(6, requestFor(cloud, 1, mp4));
    cases[0].filePath = dir.file("missing/out.mp4");
    cases[1].recorderType = RecorderType{2};
    cases[2].source.decryptKey.clear();
    cases[3].source.m3u8Url = cloud.url("/missing.m3u8");
    cases[4] = requestFor(unconvertible, 1, mp4);
    cases[5].filePath = "/dev/full";
    cases[5].recorderType = RecorderType::Raw;

    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(manager.startDownload(cases[i]), i >= 3) << i;
        ASSERT_TRUE(await("state 1 0 1", i + 1)) << i;
        EXPECT_TRUE(manager.stopDownload(1));
        if (cases[i].filePath != "/dev/full") {
            EXPECT_FALSE(std::filesystem::exists(cases[i].filePath)) << i << " leaves its output behind";
        }
    }
    EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "what is not a regular file stays";
    EXPECT_THAT(all("end"), testing::IsEmpty());
    EXPECT_THAT(all("state 1 2"), testing::IsEmpty());
}

TEST_F(Downloading, RemovesWhatItWroteWhenTheCloudFailsHalfway)
{
    Sim::Cloud cloud(cloudWith(clipOf(5)));
    // The connection may also end in the middle of the segment, after the bytes of a few frames.
    const std::vector<Sim::CloudFault> faults = {{.status = 404}, {.status = 500}, {.cutAfter = 1000}};
    int failures = 0;
    for (const Sim::CloudFault& fault : faults) {
        cloud.inject("segment-1", fault);
        for (const RecorderType type : {RecorderType::Mp4, RecorderType::Raw}) {
            // A file that was at the path stays as it was.
            for (const bool wasThere : {false, true}) {
                if (wasThere)
                    writeFile(mp4, asBytes("a file of the user's"));
                DownloadRequest request = requestFor(cloud, 1, mp4);
                request.recorderType = type;
                ASSERT_TRUE(manager.startDownload(request));
                ASSERT_TRUE(await("state 1 0 1", ++failures)) << failures;
                EXPECT_TRUE(await("data 1")) << "the first segment was written";
                EXPECT_TRUE(manager.stopDownload(1));
                ASSERT_EQ(std::filesystem::exists(mp4), wasThere) << failures;
                if (wasThere) {
                    EXPECT_EQ(asText(readFile(mp4)), "a file of the user's") << failures;
                }
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), wasThere ? 1 : 0);
                std::filesystem::remove(mp4);
            }
        }
    }
    EXPECT_THAT(all("end"), testing::IsEmpty());
}

TEST_F(Downloading, FailsAtOnceWhenTheFileCannotFollowTheRecording)
{
    struct Case {
        Bytes recording;
        uint64_t fileSizeLimit;
        std::string heldBack; ///< A segment after the failure, so that only a download that ends there can tell.
        std::vector<std::string> keptPictures; ///< Of the file that stays; none when it is removed.
    };
    // Writes go out in pieces of 256 KiB: a full disk shows after some seconds.
    const Case cases[] = {
        {turningToH265(), UINT64_MAX, "segment-2", pictureMd5s(videoFixture(clipOf(2).video))},
        {joined(zvavFrames(clipOf(20))), 20'000, "segment-8", {}},
    };
    int failures = 0;
    for (const Case& test : cases) {
        Sim::Cloud cloud({.recording = test.recording, .tls = false});
        cloud.inject(test.heldBack, {.delay = 1h});
        {
            const FileSizeLimit full(test.fileSizeLimit);
            ASSERT_TRUE(manager.startDownload(requestFor(cloud, 1, mp4)));
            ASSERT_TRUE(await("state 1 0 1", ++failures)) << failures;
        }
        cloud.clearFaults();
        EXPECT_TRUE(manager.stopDownload(1));
        EXPECT_THAT(all("end"), testing::IsEmpty());
        ASSERT_EQ(std::filesystem::exists(mp4), !test.keptPictures.empty()) << failures;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
                  test.keptPictures.empty() ? 0 : 1);
        if (test.keptPictures.empty())
            continue;
        // What came before the pictures of H.265, in step with its sound.
        EXPECT_EQ(pictureMd5s(mp4, "-an"), test.keptPictures);
        EXPECT_THAT(probedNumbers(mp4, "-select_streams v:0 -show_entries stream=duration"), ElementsAre(2.0));
        EXPECT_THAT(probedNumbers(mp4, "-select_streams a:0 -show_entries stream=duration"),
                    ElementsAre(testing::DoubleNear(2.0, 0.04)));
        std::filesystem::remove(mp4);
    }
}

TEST_F(Downloading, TellsOfAWrongKeyOnce)
{
    // Only frames with a key check can tell.
    std::vector<Bytes> frames = zvavFrames(clipOf(5, kDeviceKey));
    for (Bytes& frame : frames) {
        const MediaBase::ZVAVFrame parts = *MediaBase::parseZVAVFrame(frame);
        if (!parts.header.isKeyPicture())
            continue;
        Bytes checked;
        MediaBase::ByteWriter out(checked);
        MediaBase::writeZVAVFrame(out, parts.header,
                                  joined({copyOf(parts.extensions), fromHex("b3 08 01 02 03 04 05 06")}), parts.body);
        frame = checked;
    }
    const Sim::Cloud cloud({.recording = joined(frames), .tls = false});
    react = [this](const std::string& event) {
        if (event == "state 1 2 1" || event == "state 1 0 1")
            note("over");
    };
    ASSERT_TRUE(manager.startDownload(requestFor(cloud, 1, mp4)));
    ASSERT_TRUE(await("over"));
    EXPECT_THAT(all("state 1 11"), ElementsAre("state 1 11 1"));
}

TEST_F(Downloading, CanBeStoppedAndStartedAgainFromItsListener)
{
    const ClipOptions clip = clipOf(5, kDeviceKey);
    const Sim::Cloud cloud(cloudWith(clip));
    react = [&, restarted = false](const std::string& event) mutable {
        if (event == "data 1" && !std::exchange(restarted, true)) {
            EXPECT_TRUE(manager.stopDownload(1));
            EXPECT_TRUE(manager.startDownload(requestFor(cloud, 1, mp4)));
        }
    };
    ASSERT_TRUE(manager.startDownload(requestFor(cloud, 1, dir.file("first.mp4"))));
    ASSERT_TRUE(await("state 1 2 1"));
    EXPECT_THAT(all("state"), ElementsAre("state 1 1 1", "state 1 1 1", "state 1 2 1"));
    EXPECT_EQ(pictureMd5s(mp4), pictureMd5s(videoFixture(clip.video)));
}

} // namespace
} // namespace Zarvo::QMCommon
