/*
 * Downloads recordings through the kit into MP4 files and compares these with their sources by the
 * MD5s of the pictures, by the length and start of the sound, and by what GStreamer decodes. A
 * test sets up a service with a recording, starts a download under an index and waits for its
 * reports, which are lines of text. Recordings of many kinds are made by ffmpeg or GStreamer from
 * an HlsRecording, published in place of the service's own, and then downloaded or recorded while
 * they play. The rest covers faults, failures and the life of an index.
 */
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

    // In these lines the first number is the index and the second the state: 1 once it has begun,
    // 2 when it is complete. The exact list also rules out a state reported twice.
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
    // The first answer breaks off after 1000 bytes and the next is whole. Two requests and the
    // right picture count show that the rest was joined without loss or repetition.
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

    // Both run at once against one service. The second's device name gives a key that does not
    // fit, which ends in state 11 and must leave the first alone.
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
    // The service starts with an ordinary clip, which publishHls then replaces with the recording
    // under test.
    Service service(cloudOf(clipOf(1)));
    publishHls(service, input + " -c copy", segments);
    Downloads downloads;

    downloads.start(1);
    ASSERT_TRUE(downloads.await("state 1 0 1"));

    // The segments' requests tell how far the download came: a failure on the playlist alone would
    // leave this list empty.
    EXPECT_EQ(service.requests("/hls/").empty(), !fetched);
    EXPECT_THAT(downloads.all("end"), testing::IsEmpty());
    EXPECT_THAT(downloads.all("state 1 2"), testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(downloads.file(1))) << "a file without a picture stays behind";
}

/// An HLS recording of `seconds` of pictures of `rate` and sound of `sound` (ffmpeg's encoder and its arguments; none
/// where empty), cut into segments by ffmpeg's muxer with `segments` (its segment arguments), or by GStreamer's where
/// `segments` is "hlssink". The sound begins `soundDelay` seconds after the pictures (before them where negative), and
/// `pictures` follows the pictures' encoder (a filter, say).
struct HlsRecording {
    std::string name;
    std::string segments;
    std::string rate;
    std::string bFrames;
    std::string sound;
    int seconds = 3;
    // Text rather than a number, since sourceOf reads the sign off its first character and passes
    // the rest to ffmpeg.
    std::string soundDelay = "0";
    std::string pictures = {};
};

std::ostream& operator<<(std::ostream& out, const HlsRecording& recording)
{
    return out << recording.name;
}

/// Publishes the recording that GStreamer's HLS muxer makes of the MP4 `source` as the cloud's.
void publishGStreamerHls(Service& service, const std::string& source, const std::string& sound)
{
    // The queues have no limits. A full one would stall the demuxer while the muxer waits for the
    // other stream, and the pipeline would hang.
    const std::string queue = "queue max-size-time=0 max-size-bytes=0 max-size-buffers=0 ! ";
    const TempDir folder;
    // A max-files and a playlist-length of 0 keep all segments on disk and in the playlist, where
    // the sink would otherwise drop the oldest. The root has to match the /hls/ that the segments
    // are published under.
    outputOf("timeout 60 gst-launch-1.0 -q filesrc location=" + source + " ! qtdemux name=file file.video_0 ! " +
             queue + "h264parse ! mux. file.audio_0 ! " + queue +
             (sound.starts_with("aac") ? "aacparse" : "mpegaudioparse") +
             " ! mux. mpegtsmux name=mux ! hlssink location=" + folder.file("segment%05d.ts") + " playlist-location=" +
             folder.file("part.m3u8") + " target-duration=1 playlist-root=/hls max-files=0 playlist-length=0");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        // The playlist takes the address that the cloud hands out for its recording, so a download
        // finds this one instead.
        service.publish(name == "part.m3u8" ? "/recording/index.m3u8" : "/hls/" + name,
                        std::string(asText(readFile(entry.path().string()))));
    }
}

const std::string kFragments = "-hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4";
/// Pictures at a variable rate: those of 30 fps with one in seven left out.
const std::string kOneInSevenDropped = "-vf 'select=not(eq(mod(n\\,7)\\,3))' -fps_mode vfr";

/// The MP4 that `recording` is cut from.
std::string sourceOf(const HlsRecording& recording)
{
    const std::string seconds = std::to_string(recording.seconds);
    const bool early = recording.soundDelay.starts_with('-');
    // ffmpeg shifts the input that follows -itsoffset. For "0.5" that is the sound, which then
    // starts late. For "-0.5" the minus is dropped and the pictures are shifted by 0.5 instead, so
    // the sound leads and no offset is negative.
    const std::string delay = "-itsoffset " + recording.soundDelay.substr(early ? 1 : 0) + " ";
    const std::string sound =
        recording.sound.empty()
            ? std::string()
            : (early ? "" : delay) + "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + seconds + " ";
    // Without passing their times through, the first picture would be repeated back to the sound's start.
    return fixture((early ? delay : "") + "-f lavfi -i testsrc=size=320x240:rate=" + recording.rate +
                       ":duration=" + seconds + " " + sound + "-pix_fmt yuv420p -c:v libx264 -bf " + recording.bFrames +
                       " -g 25 " + (early ? "-fps_mode passthrough " : "") + recording.pictures +
                       (recording.sound.empty() ? " -an" : " -c:a " + recording.sound),
                   "mp4");
}

void publishHls(Service& service, const std::string& source, const HlsRecording& recording)
{
    if (recording.segments == "hlssink")
        publishGStreamerHls(service, source, recording.sound);
    else
        publishHls(service, "-i " + source + " -c copy", recording.segments);
}

/// Every picture of `source` and its sound, in step, as ffprobe and GStreamer read them.
void expectTheWholeOf(const std::string& source, const std::string& file)
{
    // Room for one frame of sound but not for two: at 48000 Hz an AAC frame of 1024 samples lasts
    // 21 ms, and an MPEG audio frame of 1152 samples 24 ms.
    constexpr double kSoundTolerance = 0.04;
    EXPECT_EQ(pictureMd5s(file), pictureMd5s(source));
    const Timing timing(file);
    const Timing expected(source);
    EXPECT_NEAR(timing.videoLength(), expected.videoLength(), expected.frameLength + 0.001);
    EXPECT_NEAR(timing.sound, expected.sound, kSoundTolerance);
    EXPECT_NEAR(timing.soundStart, expected.soundStart, kSoundTolerance);
    // A second reader decodes the whole file, so an index that merely looks right to ffprobe does
    // not pass.
    const auto [pictures, sound] = decodedByGStreamer(file);
    EXPECT_EQ(pictures, expected.pictures.size());
    EXPECT_NEAR(sound, expected.sound, kSoundTolerance);
}

class KitDownloadOfHls : public testing::TestWithParam<HlsRecording> {};

TEST_P(KitDownloadOfHls, HoldsEveryPictureAndItsSoundAcrossTheSegmentsAndPlaysToItsEnd)
{
    const HlsRecording& recording = GetParam();
    const std::string source = sourceOf(recording);
    Service service(cloudOf(clipOf(1)));
    publishHls(service, source, recording);
    Screen screen;
    Player player(screen);
    Downloads downloads;

    ASSERT_EQ(downloads.start(1), 0);
    ASSERT_TRUE(downloads.await("state 1 2 1"));

    EXPECT_THAT(downloads.all("state 1"), ElementsAre("state 1 1 1", "state 1 2 1"));
    EXPECT_THAT(downloads.all("end 1"), ElementsAre("end 1"));
    // True for the bare options alone: with -hls_time added the text differs and the check is
    // skipped. One request means that the init file is fetched once for all segments.
    if (recording.segments == kFragments) {
        EXPECT_EQ(service.requests("/hls/init.mp4").size(), 1U);
    }
    const std::string& file = downloads.file(1);
    expectTheWholeOf(source, file);

    ASSERT_EQ(player.kit.playFile(file.c_str()), 0);
    ASSERT_TRUE(player.await("began"));
    ASSERT_EQ(player.kit.seek(2), 0);
    ASSERT_TRUE(player.await("finished"));
    EXPECT_THAT(player.all("result"), ElementsAre("result 1 0", "result 1 4"));
    EXPECT_GE(std::stoi(player.all("time").back().substr(5)), 6000) << "from the position sought on";
}

// A -g 37 here comes after sourceOf's -g 25, and ffmpeg takes the last one. At 25 fps key pictures
// are then up to 1.48 s apart, out of step with the 1.3 s asked of the segments. The sound field
// may carry encoder arguments, as in "aac -ar 44100".
INSTANTIATE_TEST_SUITE_P(
    Segments, KitDownloadOfHls,
    testing::Values(HlsRecording{"FragmentsWithBFramesAndAac", kFragments, "25", "2", "aac"},
                    HlsRecording{"FragmentsOfNtscRateAndMpegAudio", kFragments, "30000/1001", "0", "mp2"},
                    HlsRecording{"TsWithBFramesAndAac", "", "25", "2", "aac"},
                    HlsRecording{"TsWithBFramesOfNtscRateAndMpegAudio", "", "30000/1001", "2", "mp2"},
                    HlsRecording{"GStreamersTsWithBFramesAndAac", "hlssink", "25", "2", "aac"},
                    HlsRecording{"GStreamersTsOfNtscRateAndMpegAudio", "hlssink", "30000/1001", "0", "mp2"},
                    HlsRecording{"TsOfAVariableRate", "", "30", "2", "aac", 3, "0", kOneInSevenDropped},
                    HlsRecording{"TsOf20sInSegmentsThatCutItsGroups", "-hls_time 1.3", "25", "2", "aac", 20, "0",
                                 "-g 37"},
                    HlsRecording{"FragmentsOf20sOfNtscRateAndMonoSoundAt44100Hz", kFragments + " -hls_time 1.3",
                                 "30000/1001", "2", "aac -ar 44100", 20, "0", "-g 37"},
                    HlsRecording{"GStreamersTsOf20sAndStereoSoundAt44100Hz", "hlssink", "25", "2",
                                 "aac -ar 44100 -ac 2", 20, "0", "-g 37"},
                    HlsRecording{"TsWithSoundHalfASecondLate", "", "25", "2", "aac", 3, "0.5"},
                    HlsRecording{"TsWithSoundHalfASecondEarly", "", "25", "2", "aac", 3, "-0.5"},
                    HlsRecording{"FragmentsWithSoundHalfASecondLate", kFragments, "25", "2", "aac", 3, "0.5"},
                    HlsRecording{"TsWithoutSound", "", "25", "2", ""},
                    HlsRecording{"OneFileOfByteRanges", "-hls_flags single_file", "60", "2", "aac"}),
    [](const auto& info) { return info.param.name; });

class KitRecordOfCloudPlay : public testing::TestWithParam<HlsRecording> {};

TEST_P(KitRecordOfCloudPlay, HoldsEveryPicturePlayedAndItsSound)
{
    const HlsRecording& recording = GetParam();
    const std::string source = sourceOf(recording);
    Service service(cloudOf(clipOf(1)));
    publishHls(service, source, recording);
    const TempDir folder;
    const std::string file = folder.file("cloud.mp4");
    Screen screen;
    Player player(screen);

    // A failed ASSERT in the helper returns from the helper alone; this wrapper ends the test as
    // well, so that no half-made file is compared.
    ASSERT_NO_FATAL_FAILURE(recordTheWholeCloudPlay(service, player, file));
    ASSERT_EQ(player.kit.stopRecord(), 0);
    expectTheWholeOf(source, file);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, KitRecordOfCloudPlay,
    testing::Values(HlsRecording{"TsWithBFramesAndAac", "", "25", "2", "aac"},
                    HlsRecording{"TsWithoutBFramesAndAac", "", "25", "0", "aac"},
                    HlsRecording{"TsWithBFramesOfNtscRateAndMpegAudio", "", "30000/1001", "2", "mp2"},
                    HlsRecording{"GStreamersTsWithBFramesAndAac", "hlssink", "25", "2", "aac"},
                    HlsRecording{"TsOf20sInSegmentsThatCutItsGroups", "-hls_time 1.3", "25", "2", "aac -ar 44100", 20,
                                 "0", "-g 37"},
                    HlsRecording{"TsWithSoundHalfASecondLate", "", "25", "2", "aac", 3, "0.5"},
                    HlsRecording{"TsWithSoundHalfASecondEarly", "", "25", "2", "aac", 3, "-0.5"},
                    HlsRecording{"TsWithoutSound", "", "25", "2", ""},
                    HlsRecording{"TsOfAVariableRate", "", "30", "2", "aac", 3, "0", kOneInSevenDropped},
                    HlsRecording{"FragmentsWithBFramesAndAac", kFragments, "25", "2", "aac"},
                    HlsRecording{"FragmentsOfNtscRateAndMpegAudio", kFragments, "30000/1001", "0", "mp2"},
                    HlsRecording{"OneFileOfByteRanges", "-hls_flags single_file", "60", "2", "aac"}),
    [](const auto& info) { return info.param.name; });

TEST(KitDownload, JoinsRecordingsWhoseTimesStartAgainAfterADiscontinuity)
{
    const std::string source = sourceOf({"TsWithBFramesAndAac", "", "25", "2", "aac"});
    Service service(cloudOf(clipOf(1)));
    // Two recordings of the same source, one after the other, each with the times that ffmpeg starts its TS at.
    std::string playlist;
    for (const std::string run : {"first", "second"}) {
        const TempDir folder;
        // Each run names its segments after itself, first0.ts and second0.ts, because both are
        // published under /hls/ and equal names would clash.
        outputOf(kFfmpeg + "-i " + source +
                 " -c copy -f hls -hls_time 1 -hls_playlist_type vod -hls_base_url /hls/ -hls_segment_filename " +
                 folder.file(run + "%d.ts") + " " + folder.file("index.m3u8"));
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            const std::string text(asText(readFile(entry.path().string())));
            // The first playlist gives up its end tag and the second its header, so the two join
            // into one: header, first segments, discontinuity, second segments, end tag. The
            // directory's order does not matter, since each folder holds a single playlist.
            if (name != "index.m3u8")
                service.publish("/hls/" + name, text);
            else if (playlist.empty())
                playlist = text.substr(0, text.find("#EXT-X-ENDLIST"));
            else
                playlist += "#EXT-X-DISCONTINUITY\n" + text.substr(text.find("#EXTINF"));
        }
    }
    service.publish("/recording/index.m3u8", playlist);
    Downloads downloads;

    ASSERT_EQ(downloads.start(1), 0);
    ASSERT_TRUE(downloads.await("state 1 2 1"));

    const std::string& file = downloads.file(1);
    const std::vector<std::string> once = pictureMd5s(source);
    std::vector<std::string> pictures = once;
    pictures.insert(pictures.end(), once.begin(), once.end());
    EXPECT_EQ(pictureMd5s(file), pictures);
    // The sound of each recording as its segments hold it, its encoder's priming too.
    const Timing one(fixture("-i " + source + " -c copy", "ts"));
    const Timing timing(file);
    // The lengths double, but the sound's start does not: it is the first recording's, and the
    // second adds no lead-in of its own.
    EXPECT_NEAR(timing.videoLength(), 2 * one.videoLength(), one.frameLength + 0.001);
    EXPECT_NEAR(timing.sound, 2 * one.sound, 0.04);
    EXPECT_NEAR(timing.soundStart, one.soundStart, 0.04);
    const auto [decoded, sound] = decodedByGStreamer(file);
    EXPECT_EQ(decoded, pictures.size());
    EXPECT_NEAR(sound, 2 * one.sound, 0.04);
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
    // The recording holds two seconds of H.264 before it turns to H.265, so the file has to hold
    // those 50 pictures, 2 s at 25 fps.
    EXPECT_EQ(pictureMd5s(file, "-an"), pictureMd5s(videoFixture(clipOf(2).video)));
    const Timing timing(file);
    EXPECT_NEAR(timing.videoLength(), 2, 0.001);
    EXPECT_NEAR(timing.sound, 2, 0.04);
    const auto [pictures, sound] = decodedByGStreamer(file);
    EXPECT_EQ(pictures, 50U);
    EXPECT_NEAR(sound, 2, 0.04);
    // A failed download keeps its index until it is stopped, and stopping it leaves the file with
    // its pictures in place.
    EXPECT_EQ(downloads.kit.stopDownload(1), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(KitDownload, FailsForARecordingOfSoundAlone)
{
    // The lack of pictures shows in the segments, so these are fetched before the download fails.
    expectAFailureWithoutAFile("-i " + toneFixture("adts", 16000), "", true);
}

TEST(KitDownload, FailsForARecordingOfSoundAloneInFragments)
{
    // MP4 fragments keep the AAC configuration in their header, so the filter has to take the ADTS
    // headers off the sound first.
    expectAFailureWithoutAFile("-i " + toneFixture("adts", 16000) + " -bsf:a aac_adtstoasc", kFragments, true);
}

TEST(KitDownload, AnIndexCanBeStoppedOncePastTheOpenApiAndStaysTakenUntilThen)
{
    Service service(cloudOf(clipOf(1)));
    Downloads downloads;
    // Refused calls take no index: with a null argument the start gives -1, and so does the stop
    // of index 1 afterwards.
    EXPECT_EQ(downloads.start(1, nullptr), -1);
    EXPECT_EQ(downloads.kit.startDownload(1, kToken, nullptr, kDevice, 1, 60), -1);
    EXPECT_EQ(downloads.kit.stopDownload(1), -1);

    // Holds the three downloads at DeviceInfo, where an index cannot yet be stopped.
    service.inject("DeviceInfo", {.delay = 60s});
    for (const int index : {1, 2, 3})
        downloads.start(index);
    EXPECT_EQ(downloads.kit.stopDownload(2), -1);
    service.clearFaults();
    ASSERT_TRUE(downloads.await("end", 3));

    // Index 2 has ended but was never stopped, so it is still taken and a new start on it fails.
    downloads.start(2);
    EXPECT_TRUE(downloads.await("state 2 0 1"));
    for (const int index : {2, 3, 1}) {
        EXPECT_EQ(downloads.kit.stopDownload(index), 0);
        EXPECT_EQ(downloads.kit.stopDownload(index), -1);
    }
    // After a successful stop the index is free again. The count of 2 includes the "end 2" of the
    // first download.
    downloads.start(2);
    EXPECT_TRUE(downloads.await("end 2", 2));
    EXPECT_EQ(downloads.kit.stopDownload(2), 0);
}

} // namespace
} // namespace Zarvo::Test
