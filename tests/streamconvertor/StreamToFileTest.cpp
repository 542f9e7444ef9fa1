#include "Conversion.h"
#include "streamconvertor/formats/StampedPictureLength.h"

#include <sys/resource.h>

#include <filesystem>

namespace Zarvo::Test {
namespace {

TEST(StampedPictureLength, TakesTheRateThatTheRoundedStampsStandFor)
{
    struct Case {
        double lengthMs;
        int pictures;
        double firstMs;
        std::optional<uint32_t> ticks;
        /// Stamped in the order shown and brought in the order decoded, two B pictures behind each reference one:
        /// places 0, 3, 1, 2, 6, 4, 5...
        bool asShown = false;
        double secondHalfMs = 0; ///< Where not 0, the length of the pictures of the run's second half.
    };
    const Case cases[] = {
        {1001.0 / 30, 55, 1001, 3003}, // 30000/1001, stamped 1001, 1034, 1067, 1101...
        {1000.0 / 30, 55, 0, 3000},
        {40, 30, 0, 3600},
        {1001.0 / 30, 90, 65000, 3003}, // the stamps wrap
        {40, 20, 0, std::nullopt},      // under a second
        {1001.0 / 30, 55, 0, 3003, true},
        {1001.0 / 30, 90, 65000, 3003, true},
        {1000.0 / 60, 90, 0, 1500, true},
        // Rates between whole ones: 12.5, 7.5, 25/3 and 6.25 a second, and 12.5 of pictures stamped as shown.
        {80, 16, 0, 7200},
        {1000 / 7.5, 10, 0, 12000},
        {120, 12, 65500, 10800},
        {160, 9, 0, 14400},
        {80, 40, 0, 7200, true},
        // A rate that varies: 25 a second, then 50.
        {40, 40, 0, std::nullopt, false, 20},
    };
    for (const Case& each : cases) {
        StreamConvertor::CStampedPictureLength length;
        for (int i = 0; i < each.pictures; ++i) {
            const int place = each.asShown && i % 3 == 1 ? i + 2 : each.asShown ? std::max(i - 1, 0) : i;
            const int half = each.pictures / 2;
            const double atMs = each.secondHalfMs == 0 || place < half
                                    ? place * each.lengthMs
                                    : half * each.lengthMs + (place - half) * each.secondHalfMs;
            const auto stamp = static_cast<uint16_t>(static_cast<uint64_t>(each.firstMs + atMs));
            if (each.asShown)
                length.add(stamp, place);
            else
                length.add(stamp);
        }
        EXPECT_EQ(length.length(), each.ticks) << each.lengthMs << " ms";
    }
}

/// The kit's own pictures, at the rate that their header states, with these stamps, in the order they come; what the
/// start of a conversion gives out of them.
std::vector<StreamParser::ParserFrameInfo> stampedStart(const std::vector<int>& stampsMs, int statedRate = 50)
{
    StreamConvertor::CStampedStart start;
    std::vector<StreamParser::ParserFrameInfo> out;
    for (size_t i = 0; i < stampsMs.size(); ++i) {
        StreamParser::ParserFrameInfo picture{.frameType = StreamParser::FrameType::Video,
                                              .frameSubType = i == 0 ? StreamParser::FrameSubType::I
                                                                     : StreamParser::FrameSubType::P,
                                              .encodeType = StreamParser::EncodeType::H264,
                                              .streamType = StreamParser::StreamType::ZVAV,
                                              .timestamp = stampsMs[i] & 0xFFFF,
                                              .frameRate = statedRate};
        if (!start.hold(picture))
            out.push_back(picture);
        else if (start.settled())
            for (const auto& held : start.release())
                out.push_back(held.frame);
    }
    for (const auto& held : start.release())
        out.push_back(held.frame);
    return out;
}

TEST(StampedStart, TimesPicturesByTheirStampsOnlyWhereTheRateChanges)
{
    const auto steps = [](int first, std::vector<std::pair<int, int>> runs) {
        std::vector<int> stamps{first};
        for (const auto& [count, lengthMs] : runs)
            for (int i = 0; i < count; ++i)
                stamps.push_back(stamps.back() + lengthMs);
        return stamps;
    };
    std::vector<int> jittered = steps(500, {{60, 40}});
    for (size_t i = 1; i < jittered.size(); ++i)
        jittered[i] += std::array{3, -2, 1, -3, 0, 2}[i % 6];
    std::vector<int> ntsc;
    for (int i = 0; i < 60; ++i)
        ntsc.push_back(i * 1001 / 30);
    struct Case {
        const char* name;
        std::vector<int> stamps;
        bool timed;
        int statedRate = 50;
    };
    const Case cases[] = {
        {"25 a second, then 50", steps(1480, {{25, 40}, {30, 20}}), true},
        {"50 a second, then 25, across the wrap", steps(65000, {{30, 20}, {30, 40}}), true},
        // The stamps of the first second are steady, but not at the rate stated, which is the one that comes later.
        {"25 a second stated as 50, then 50 after the first second", steps(1480, {{50, 40}, {50, 20}}), true},
        {"a camera that sends 15 a second of the 25 it states", steps(0, {{40, 66}}), true, 25},
        {"25 a second stated as 50, a picture left out after the first", steps(0, {{1, 80}, {40, 40}}), true},
        {"a camera's jitter", jittered, false, 25},
        // Timed by their count, the pictures after a gap would close it and run ahead of the sound.
        {"a picture left out", steps(0, {{20, 40}, {1, 80}, {30, 40}}), true, 25},
        {"two in ten left out", steps(0, {{8, 40}, {1, 120}, {7, 40}, {1, 120}, {7, 40}, {1, 120}}), true, 25},
        {"30000/1001", ntsc, false, 30},
        {"30000/1001 stated as 29", ntsc, false, 29},
        // As a live stream's first second: the header states no rate.
        {"30000/1001 of a header that states no rate", ntsc, false, 0},
    };
    for (const Case& each : cases) {
        const auto out = stampedStart(each.stamps, each.statedRate);
        ASSERT_EQ(out.size(), each.stamps.size()) << each.name;
        for (size_t i = 0; i < out.size(); ++i) {
            if (!each.timed) {
                EXPECT_EQ(out[i].presentationTime, -1) << each.name;
                continue;
            }
            // Shown as far apart as stamped.
            EXPECT_EQ(out[i].presentationTime - out[0].presentationTime, int64_t{each.stamps[i] - each.stamps[0]} * 90)
                << each.name << ", picture " << i;
            EXPECT_EQ(out[i].decodeTime, -1) << each.name;
        }
    }
}

// The first second of pictures settles that they are timed by their count; those after it keep their places on the
// rate's grid all the same: a camera's jitter moves none of them, and a gap or a rate that drops later skips slots.
TEST(StampedStart, TellsThePicturesLeftOutAfterTheFirstSecond)
{
    const auto slots = [](std::vector<std::pair<int, int>> runs) {
        std::vector<int> all{0};
        for (const auto& [count, step] : runs)
            for (int i = 0; i < count; ++i)
                all.push_back(all.back() + step);
        return all;
    };
    std::vector<int> oneInSevenFromTheThirdSecond;
    for (int n = 0; n < 150; ++n) {
        if (n < 90 || n % 7 != 0)
            oneInSevenFromTheThirdSecond.push_back(n);
    }
    struct Case {
        const char* name;
        std::vector<int> slots;
        int statedRate;
        int firstMs = 500;
        std::array<int, 6> jitterMs{};
    };
    const Case cases[] = {
        {"a camera's jitter", slots({{80, 1}}), 25, 500, {3, -2, 1, -3, 0, 2}},
        {"one in seven left out from the third second", oneInSevenFromTheThirdSecond, 30},
        {"50 a second, then 25 after two seconds", slots({{100, 1}, {50, 2}}), 50},
        {"three left out at once, across the wrap", slots({{40, 1}, {1, 4}, {20, 1}}), 25, 65000},
        {"a gap beside a camera's jitter", slots({{40, 1}, {1, 2}, {20, 1}}), 25, 500, {3, -2, 1, -3, 0, 2}},
    };
    for (const Case& each : cases) {
        std::vector<int> stamps;
        for (size_t i = 0; i < each.slots.size(); ++i)
            stamps.push_back(each.firstMs + each.slots[i] * 1000 / each.statedRate +
                             (i == 0 ? 0 : each.jitterMs[i % 6]));
        const auto out = stampedStart(stamps, each.statedRate);
        ASSERT_EQ(out.size(), stamps.size()) << each.name;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].presentationTime, -1) << each.name;
            EXPECT_EQ(out[i].picturesLeftOut, i == 0 ? 0 : each.slots[i] - each.slots[i - 1] - 1)
                << each.name << ", picture " << i << " " << stamps[i] << " " << out[i].frameDuration;
        }
    }
}

TEST(StampedStart, DecodesReorderedPicturesOfARateThatChangesBeforeTheyAreShown)
{
    // At 25 a second, then 50, two B pictures behind each reference one, in the order decoded.
    std::vector<int> shown;
    for (int i = 0; i < 25; ++i)
        shown.push_back(1480 + 40 * i);
    for (int i = 0; i < 30; ++i)
        shown.push_back(2480 + 20 * i);
    std::vector<int> decoded{shown[0]};
    for (size_t reference = 3; reference < shown.size(); reference += 3)
        decoded.insert(decoded.end(), {shown[reference], shown[reference - 2], shown[reference - 1]});
    const auto out = stampedStart(decoded);
    ASSERT_EQ(out.size(), decoded.size());
    int64_t lastDecoded = -1;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].presentationTime - out[0].presentationTime, int64_t{decoded[i] - decoded[0]} * 90) << i;
        EXPECT_LE(out[i].decodeTime, out[i].presentationTime) << i;
        EXPECT_GT(out[i].decodeTime, lastDecoded) << i;
        lastDecoded = out[i].decodeTime;
    }
    // The first one shown is decoded a picture's length ahead, as the second picture shown lies after it.
    EXPECT_EQ(out[0].presentationTime - out[0].decodeTime, 40 * 90);
    // Each reference picture is decoded when the one before it is shown, and the B pictures when they are shown.
    EXPECT_EQ(out[1].decodeTime, out[0].presentationTime);
    EXPECT_EQ(out[4].decodeTime, out[1].presentationTime);
    EXPECT_EQ(out[5].decodeTime, out[5].presentationTime);
}

class StreamToFile : public testing::Test {
protected:
    void open(std::string_view destination = "MP4")
    {
        converter = converterTo<IStreamToFile>(destination);
        ASSERT_TRUE(converter->open(path));
    }

    void record(ByteView stream)
    {
        EXPECT_EQ(feed(converter, stream), kOk);
        EXPECT_TRUE(converter->close());
    }

    /// As a recorder feeds it: the first piece that is refused for other reasons than an unknown format ends the
    /// recording. Answers where that piece begins, and the code; the stream's length and kOk when none was.
    std::pair<size_t, int> feedUntilRefused(ByteView stream)
    {
        for (size_t at = 0; at < stream.size(); at += 1400) {
            if (!converter->inputData(stream.subspan(at, std::min<size_t>(1400, stream.size() - at))) &&
                Infra::getLastErrorCode() != kBadInput)
                return {at, Infra::getLastErrorCode()};
        }
        return {stream.size(), kOk};
    }

    int64_t fileCount()
    {
        int64_t count = -1;
        converter->getOption("filecount", count);
        return count;
    }

    static void expectToneBetween(const std::string& file, double onset, double end)
    {
        // Sound of 8 kHz is encoded at 48 kHz, where the AAC frame that its end fills only in part lasts 21 ms.
        const auto [first, last] = loudSpanOf(samplesOf(file), 48000);
        EXPECT_NEAR(first, onset, 0.01);
        EXPECT_NEAR(last, end, 0.01);
    }

    TempDir dir;
    std::string path = dir.file("rec.mp4");
    Component::TComPtr<IStreamToFile> converter;
};

class EveryVariant : public StreamToFile, public testing::WithParamInterface<const char*> {};

TEST_P(EveryVariant, RecordsPicturesAndSoundInStepClearOrEncrypted)
{
    for (const Bytes& key : {Bytes(), copyOf(asBytes(kKey))}) {
        open(GetParam());
        if (!key.empty())
            converter->setExtInfo("encryptkey_aes", key);
        record(withKeyCheck(zvavFrames({.alaw = toneFromSecondOne(), .key = key})));

        EXPECT_EQ(pictureMd5s(path, "-an"), pictureMd5s(videoFixture()));
        EXPECT_EQ(probe(path, "v", "duration"), "2.000000");
        EXPECT_EQ(probe(path, "a", "codec_name,profile,sample_rate,start_time"), "aac,LC,48000,0.000000");
        expectToneBetween(path, 1, 2);
        EXPECT_EQ(fileCount(), 1);
        // What fills up the last frame of sound is not heard.
        EXPECT_EQ(probe(path, "a", "duration"), "2.000000");
        const std::string sound = dir.file("sound");
        // The pictures go to a sink of their own: a stream that decodebin leaves unlinked can stall the others.
        outputOf("gst-launch-1.0 -q filesrc location=" + path +
                 " ! decodebin name=d d. ! queue ! video/x-raw ! fakesink" +
                 " d. ! queue ! audioconvert ! audio/x-raw,format=S16LE,channels=1 ! filesink location=" + sound);
        EXPECT_NEAR(double(std::filesystem::file_size(sound)) / (2 * 48000), 2.0, 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P(StreamToFile, EveryVariant, testing::Values("MP4", "mp464", "MP4NOSEEK", "mov", "MOV64"));

TEST_F(StreamToFile, KeepsSoundInStepWhenItJoinsBetweenKeyFrames)
{
    std::vector<Bytes> frames = zvavFrames({.video = {.keyInterval = 15}, .alaw = toneFromSecondOne()});
    frames.erase(frames.begin());
    open();
    record(joined(frames));

    EXPECT_EQ(probe(path, "v", "duration"), "1.400000");
    expectToneBetween(path, 0.4, 1.4);
}

// A camera's frames come in the order decoded, stamped so. The pictures are shown at their times in the order shown,
// and a stream cut between a reference picture and the B pictures shown before it ends with the last whole picture.
TEST_F(StreamToFile, ShowsReorderedPicturesAtTheirTimesAndEndsWithTheLastWholeOne)
{
    const VideoOptions video = {.frames = 30, .encoderArguments = "-bf 2"};
    const std::vector<Bytes> frames = zvavFrames({.video = video});
    const auto source = pictureMd5s(videoFixture(video));
    for (const size_t cut : {0, 1, 2, 3, 4}) {
        open();
        record(joined({frames.begin(), frames.end() - ptrdiff_t(cut)}));

        const auto recorded = pictureMd5s(path);
        const size_t kept = frames.size() - cut;
        EXPECT_GE(recorded.size() + 3, kept) << "cut " << cut;
        EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), source.begin())) << "cut " << cut;
        const auto times = probedNumbers(path, "-select_streams v:0 -show_entries frame=best_effort_timestamp_time");
        ASSERT_EQ(times.size(), recorded.size()) << "cut " << cut;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], double(i) / video.frameRate, 0.001) << "cut " << cut << ", picture " << i;
        EXPECT_NEAR(std::stod(probe(path, "v", "duration")), double(recorded.size()) / video.frameRate, 0.001);
    }
}

TEST_F(StreamToFile, RecordsMpeg4AndJpeg)
{
    for (const VideoCodec codec : {VideoCodec::Mpeg4, VideoCodec::Jpeg}) {
        open();
        record(joined(zvavFrames({.video = {.codec = codec}})));
        EXPECT_EQ(pictureMd5s(path), pictureMd5s(videoFixture({.codec = codec})));
    }
}

TEST_F(StreamToFile, PassesAacOnAndResamplesRatesThatAacLacks)
{
    const auto recordWithAudio = [&](uint8_t codec, int rate, ByteView sound) {
        std::vector<Bytes> frames = zvavFrames();
        Bytes format;
        MediaBase::ByteWriter record(format), out(frames.front());
        MediaBase::writeZVAVAudioFormat(record, 1, codec, MediaBase::zvavSampleRateIndex(rate).value());
        MediaBase::writeZVAVFrame(out, {.type = MediaBase::ZVAVFrameType::Audio}, format, sound);
        open();
        this->record(joined(frames));
    };

    const std::string aac = toneFixture("adts", 16000);
    recordWithAudio(26, 16000, readFile(aac));
    EXPECT_EQ(samplesOf(path), samplesOf(aac));

    recordWithAudio(16, 4000, joined({Bytes(8000), readFile(toneFixture("s16le", 4000, 1))}));
    EXPECT_EQ(probe(path, "a", "sample_rate"), "48000");
    expectToneBetween(path, 1, 2);
}

TEST_F(StreamToFile, StartsAnotherFileWhenThePictureSizeChanges)
{
    const VideoOptions small{.width = 160, .height = 120};
    Bytes stream = joined(zvavFrames({.alaw = toneFromSecondOne()}));
    append(stream, joined(zvavFrames({.video = small, .alaw = toneFromSecondOne()})));
    std::filesystem::create_directory(dir.file("a.b"));

    for (const auto& [first, second] : {std::pair("rec.mp4", "rec_1.mp4"), {"a.b/rec", "a.b/rec_1"}}) {
        path = dir.file(first);
        open();
        converter->setOption("convertmode", 1, 0);
        record(stream);

        EXPECT_EQ(fileCount(), 2);
        EXPECT_EQ(pictureMd5s(path, "-an"), pictureMd5s(videoFixture()));
        EXPECT_EQ(pictureMd5s(dir.file(second), "-an"), pictureMd5s(videoFixture(small)));
        expectToneBetween(path, 1, 2);
        expectToneBetween(dir.file(second), 1, 2);
    }

    open();
    converter->setOption("convertmode", 1, 1);
    record(stream);
    EXPECT_EQ(fileCount(), 1);

    ASSERT_TRUE(converter->openWithCallback([](OptionMap&, IStreamConvertorData&) {}));
    converter->setOption("convertmode", 1, 0);
    record(stream);
    EXPECT_EQ(fileCount(), 2);
    EXPECT_FALSE(std::filesystem::exists("_1"));
}

TEST_F(StreamToFile, StartsAnotherFileForAStatedFrameRateButNotForUnevenTimeStamps)
{
    const std::string unevenTs =
        fixture("-r 25 -i " + videoFixture() + " -c copy -bsf:v 'setts=ts=N*3600+gt(N\\,25)*900'", "ts");
    const Bytes twoRates = joined({joined(zvavFrames()), joined(zvavFrames({.video = {.frameRate = 10}}))});
    for (const auto& [stream, files] : {std::pair(readFile(unevenTs), 1), {twoRates, 2}}) {
        open();
        converter->setOption("convertmode", 1, 0);
        record(stream);
        EXPECT_EQ(fileCount(), files);
    }
}

TEST_F(StreamToFile, HandsBlocksAndTheIndexToItsCaller)
{
    for (const int preheaderlen : {-1, 10'000}) {
        Bytes file;
        converter = converterTo<IStreamToFile>("mp4");
        converter->setOption("preheaderlen", preheaderlen, 0);
        ASSERT_TRUE(converter->openWithCallback([&](OptionMap& place, IStreamConvertorData& block) {
            EXPECT_EQ(place.at("offsettype"), 0);
            file.resize(std::max<size_t>(file.size(), place.at("fileoffset") + block.length()));
            std::ranges::copy(block.bytes(), file.begin() + place.at("fileoffset"));
        }));
        feed(converter, joined(zvavFrames()));

        DataPtr data;
        OptionMap info;
        ASSERT_TRUE(converter->getSeekInfo(data, info));
        EXPECT_EQ(info, (OptionMap{{"seekpos", file.size()}, {"seektype", 0}}));
        const std::string index(asText(data->bytes()));
        EXPECT_TRUE(converter->close());

        EXPECT_EQ(asText(file).find(index) < asText(file).find("mdat"), preheaderlen > 0);
        EXPECT_EQ(pictureMd5s(dir.write("out.mp4", file)), pictureMd5s(videoFixture()));
    }
}

TEST_F(StreamToFile, RefusesFramesOfAnotherKey)
{
    open();
    converter->setExtInfo("encryptkey_aes", asBytes("fedcba9876543210"));
    EXPECT_FALSE(converter->inputData(withKeyCheck(zvavFrames({.key = copyOf(asBytes(kKey))}))));
    EXPECT_EQ(Infra::getLastErrorCode(), 14);
}

TEST_F(StreamToFile, SaysAtOnceThatItLeavesOutPicturesOfH265AndKeepsThoseBefore)
{
    const Bytes h264 = joined(zvavFrames({.alaw = toneFromSecondOne()}));
    const std::vector<Bytes> h265 =
        zvavFrames({.video = {.codec = VideoCodec::H265}, .start = {2024, 5, 17, 10, 0, 2}});
    const Bytes stream = joined({h264, joined(h265)});
    open();
    const auto [at, code] = feedUntilRefused(stream);
    EXPECT_EQ(code, 2);
    // With the piece that completes the first picture of H.265.
    EXPECT_GT(at + 1400, h264.size() + h265.front().size());
    EXPECT_LE(at, h264.size() + h265.front().size());
    EXPECT_TRUE(converter->close());

    EXPECT_EQ(pictureMd5s(path, "-an"), pictureMd5s(videoFixture()));
    EXPECT_EQ(probe(path, "v", "codec_name,duration"), "h264,2.000000");
    expectToneBetween(path, 1, 2);
}

TEST_F(StreamToFile, FailsToCloseARecordingOfH265)
{
    open();
    EXPECT_EQ(feedUntilRefused(joined(zvavFrames({.video = {.codec = VideoCodec::H265}}))).second, 2);
    EXPECT_FALSE(converter->close());
    EXPECT_EQ(Infra::getLastErrorCode(), 2);
    // A file without a track holds nothing to play.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(converter->close());
}

TEST_F(StreamToFile, FailsToCloseAnMp4ThatHoldsNothing)
{
    // Sound waits for the first picture, which a stream of sound alone never brings.
    for (const Bytes& stream : {readFile(toneFixture("adts", 16000)), Bytes()}) {
        open();
        feed(converter, stream);
        EXPECT_FALSE(converter->close());
        EXPECT_EQ(Infra::getLastErrorCode(), 4);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Sound is all that a WAV holds.
    open("WAV");
    record(joined(zvavFrames({.alaw = toneFromSecondOne()})));
    EXPECT_EQ(probe(path, "a", "codec_name,duration"), "pcm_s16le,2.000000");
}

TEST_F(StreamToFile, FailsToOpenAnUnknownDestinationOrAnUnwritablePath)
{
    EXPECT_FALSE(converterTo<IStreamToFile>("Mp4")->open(path));
    EXPECT_EQ(Infra::getLastErrorCode(), 2);
    EXPECT_FALSE(std::filesystem::exists(path));

    converter = converterTo<IStreamToFile>("mp4");
    EXPECT_FALSE(converter->open(dir.file("missing/rec.mp4")));
    EXPECT_EQ(Infra::getLastErrorCode(), 5);
    EXPECT_EQ(feed(converter, noise(10)), 13);
}

TEST_F(StreamToFile, ReportsAFullDiskAlsoWhenOnlyTheIndexIsCut)
{
    const Bytes stream = joined(zvavFrames({.loops = 8}));
    open();
    record(stream);

    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit allButOneByte{std::filesystem::file_size(path) - 1, limit.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &allButOneByte);
    open();
    const int fed = feed(converter, stream);
    const bool closed = converter->close();
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(fed, kOk);
    EXPECT_FALSE(closed);
    // Without its index the recording holds nothing to play.
    EXPECT_FALSE(std::filesystem::exists(path));

    path = "/dev/full";
    open();
    EXPECT_EQ(feed(converter, stream), 7);
    EXPECT_FALSE(converter->close());
    EXPECT_EQ(Infra::getLastErrorCode(), 7);
}

} // namespace
} // namespace Zarvo::Test
