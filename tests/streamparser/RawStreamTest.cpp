/*
 * Checks how bare video streams are cut into pictures, from encoded clips and from headers written
 * out in hex. Nearly all go through parseInAnyPieces(), so each expectation also holds for input
 * that arrives byte by byte. No test here ends its input, so pictures at the tail may stay in the
 * parser, and the expected counts leave them out. To get one more record out of a hex stream,
 * append more pictures behind it.
 */
#include "Parsing.h"
#include "support/Media.h"
#include "support/Process.h"
#include "support/ZvavClip.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;
using enum FrameStatus;

namespace {

struct RawCase {
    const char* name;
    VideoOptions video;
    // The type that detection has to arrive at; the test compares it with the records and does not
    // hand it to the parser.
    StreamType type;
    EncodeType codec;
    int height;
};

class RawStream : public testing::TestWithParam<RawCase> {};

VideoOptions small(VideoCodec codec, const std::string& arguments = "")
{
    // A key picture comes every 10 pictures at 30 a second, which the checks on `i % 10` and on
    // the rate below rely on.
    return {codec, 160, 120, 30, 30, 10, arguments};
}

std::vector<Record> parseHex(const std::string& hex, StreamType type)
{
    return parseInAnyPieces(fromHex(hex), type);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    , RawStream,
    testing::Values(RawCase{"H264", small(VideoCodec::H264, "-slices 2"), StreamType::RawH264, EncodeType::H264, 120},
                    RawCase{"H265", small(VideoCodec::H265), StreamType::RawH265, EncodeType::H265, 120},
                    RawCase{"Mpeg4", small(VideoCodec::Mpeg4, "-flags +bitexact"), StreamType::RawMpeg4,
                            EncodeType::Mpeg4, 120},
                    RawCase{"Mpeg2", small(VideoCodec::Mpeg2), StreamType::RawMpeg2, EncodeType::Mpeg2, 120}),
    [](const auto& info) { return info.param.name; });

TEST_P(RawStream, IsDetectedAndCutIntoTheSourcesPictures)
{
    const RawCase& test = GetParam();
    const std::string path = videoFixture(test.video);
    const auto records = parseInAnyPieces(readFile(path));
    ASSERT_GE(records.size(), 28u);

    std::vector<std::string> md5s = pictureMd5s(path);
    // Pictures held back at the end have no record, so only as many sums are compared as there are
    // records. Surplus records would fail too: resize() would pad the list with empty strings,
    // which match no sum.
    md5s.resize(records.size());
    EXPECT_EQ(pictureMd5s(payloadsOf(records, FrameType::Video), test.video.codec), md5s);

    // MPEG-4 states no rate unless it is fixed, which ffmpeg never claims: the times of its VOPs tell it.
    constexpr int rate = 30;
    for (int i = 0; const Record& record : records) {
        const ParserFrameInfo& info = record.info;
        // Sequences count from 1 and `i` from 0, so the key pictures are those with sequence 1, 11
        // and 21.
        EXPECT_EQ(std::tuple(info.sequence, info.frameSubType, info.frameStatus),
                  std::tuple(i + 1, i % 10 ? FrameSubType::P : FrameSubType::I, Good));
        EXPECT_EQ(std::tuple(info.streamType, info.encodeType, info.width, info.height, info.frameRate),
                  std::tuple(test.type, test.codec, 160, test.height, rate));
        ++i;
    }
}

TEST(RawH264Stream, JoinsTheFieldsOfAFrameAndFlagsALoneOne)
{
    const std::string sps = "00000001 67 4d001e f4 b2 48"; // interlaced, 2 x 1 macroblocks in a field
    // The last byte holds the field flags: 0x14 has the field bit 0x10 set and the bottom bit 0x08
    // clear, while the 0x1c of `bottom` has both. The slice of `frame` has its field flag clear,
    // so it needs no partner.
    const std::string top = "000001 41 9a 14";
    const std::string bottom = "000001 41 9a 1c";
    const std::string frame = "00000001 65 88 82";
    // The stray 0xEE ahead of the first start code must not turn up in a payload. After the first
    // pair, a top field followed by another top is alone, the second top pairs with the bottom
    // behind it, and the bottom after that is alone again. Of the three frames at the end, only
    // the first is expected.
    const auto records =
        parseHex("ee" + sps + top + bottom + top + top + bottom + bottom + frame + frame + frame, StreamType::RawH264);

    const std::pair<std::string, FrameStatus> expected[] = {
        {sps + top + bottom, Good}, {top, Incomplete}, {top + bottom, Good}, {bottom, Incomplete}, {frame, Good}};
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(std::pair(records[i].payload, records[i].info.frameStatus),
                  std::pair(fromHex(expected[i].first), expected[i].second));
}

TEST(RawSvacStream, IsCutByItsOwnUnitTypesAndHeaders)
{
    // 2 x 3 macroblocks, frames only, 1 unit in a tick of a 15 Hz clock.
    const std::string sps = "00000001 dc 1120 ba73 00000300 01 00000300 0f 80";
    const std::string idr = "00000001 c8 806e";
    const std::string p = "00000001 c4 80f0";
    const std::string sei = "000001 d8 80";
    // The SEI stands ahead of the third picture and has to open it, not close the second. Five
    // pictures go in, and the last two are not expected out.
    const auto records = parseHex(sps + idr + p + sei + p + p + p, StreamType::RawSvac);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(std::tuple(records[0].payload, records[2].payload), std::tuple(fromHex(sps + idr), fromHex(sei + p)));
    EXPECT_EQ(fieldOf(records, &ParserFrameInfo::frameSubType),
              std::vector({FrameSubType::I, FrameSubType::P, FrameSubType::P}));
    const ParserFrameInfo& info = records[1].info;
    EXPECT_EQ(std::tuple(info.encodeType, info.width, info.height, info.frameRate),
              std::tuple(EncodeType::Svac, 32, 48, 15));
}

TEST(RawH265Stream, KeepsAnSeiAndFurtherSlicesWithTheEarlierPicture)
{
    // The top bit after the two-byte unit header marks a picture's first slice: it is set in 0xD0
    // and clear in 0x50, so the second slice continues the picture. The next 0xD0, in the second
    // copy, is what ends the first picture, after its SEI.
    const std::string picture = "00000001 0201 d0  000001 0201 50  000001 4e01 80";
    const auto records = parseHex(picture + picture, StreamType::RawH265);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload, fromHex(picture));
}

// As where a muxer copies the stream from TS, which gives every picture one.
TEST(RawH265Stream, BeginsAPictureWithItsDelimiter)
{
    const std::string picture = "00000001 460150  00000001 0201 d0  000001 0201 50";
    // Three copies give two records, as the last has no successor to end it. A delimiter wrongly
    // left with the picture before it would show at the end of the first payload.
    const auto records = parseHex(picture + picture + picture, StreamType::RawH265);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].payload, fromHex(picture));
    EXPECT_EQ(records[1].payload, fromHex(picture));
}

TEST(RawMpeg2Stream, DeliversAFrameWithABadHeaderAsSuch)
{
    Bytes stream = readFile(videoFixture(small(VideoCodec::Mpeg2)));
    // Byte 7 follows the start code and the 12 bits each of width and height. Its low half becomes
    // 15, a reserved rate code, while the aspect ratio in the high half stays. Only the first
    // sequence header is spoilt, so the second picture is good.
    stream[7] |= 0x0F; // frame_rate_code
    const auto records = parseInAnyPieces(stream);
    EXPECT_EQ(std::pair(records.at(0).info.frameStatus, records.at(1).info.frameStatus),
              std::pair(BadPictureHeader, Good));
}

TEST(RawMpeg4Stream, ReadsADevicesAudioFramesRateAndClock)
{
    const Bytes key =
        joined({fromHex("000001b0 01  000001b2 646576696365 0c  000001b3 53d780  000001b6 10"), Bytes(100, 0xEE)});
    // The length 0500 is little-endian, so five bytes follow. They hold a picture's start code on
    // purpose: the length has to end the audio frame, not the next code.
    const Bytes audio = fromHex("000001f0 07 02 0500 000001b6ff");
    // Its length says 1 but three bytes follow; the record's frame is still expected to hold them
    // all, up to the next start code.
    const Bytes badAudio = fromHex("000001f0 0e 04 0100 eeeeee");
    const Bytes p = joined({fromHex("000001b6 50"), Bytes(100, 0xEE)});
    const auto records = parseInAnyPieces(joined({key, audio, badAudio, p, p}), StreamType::Mpeg4);
    ASSERT_EQ(fieldOf(records, &ParserFrameInfo::frameStatus), std::vector({Good, Good, NoFrame, Good}));

    EXPECT_EQ(std::tuple(records[0].info.dateTime, records[0].info.timestamp, records[3].info.frameRate),
              std::tuple(ParserDateTime{.hour = 10, .minute = 30, .second = 30}, -1, 12));
    const ParserFrameInfo& info = records[1].info;
    EXPECT_EQ(std::tuple(info.streamType, info.sampleRate, info.bitsPerSample, records[1].payload),
              std::tuple(StreamType::Mpeg4Audio, 8000, 8, fromHex("000001b6ff")));
    EXPECT_EQ(records[2].frame, badAudio);
}

// MPEG-4 counts the time of its VOPs in units of its layer's resolution. GStreamer's encoder takes 65535 of them to a
// second, of which a frame holds no whole number, so that its VOPs step by one unit more or less; ffmpeg's takes a
// whole number of frames. The pictures last a frame of the stream's rate all the same, and each is shown in a slot of
// its own, a whole number of frames after the first: all but the last one, which stays in the parser, within as many
// frames.
TEST(RawMpeg4Stream, TimesVopsOfAResolutionThatHoldsNoWholeFrame)
{
    // Must outlive the loop below, which reads the files that the lambda puts into it.
    const TempDir dir;
    const auto gstreamer = [&](const std::string& rate, const std::string& name) {
        const std::string path = dir.file(name + ".m4v");
        outputOf("gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,width=160,height=120,framerate=" + rate +
                 " ! avenc_mpeg4 max-bframes=2 ! mpeg4videoparse ! filesink location=" + path);
        return path;
    };
    const auto ffmpeg = [](const std::string& rate) {
        return fixture("-f lavfi -i testsrc2=size=160x120:rate=" + rate + " -frames:v 30 -c:v mpeg4 -bf 2 -f m4v",
                       "m4v");
    };
    // Lengths are in ticks of 90 kHz: 90000 / 25 = 3600, and 90000 * 1001 / 30000 = 3003.
    for (const auto& [path, frameLength] :
         {std::pair(gstreamer("25/1", "pal"), 3600), std::pair(gstreamer("30000/1001", "ntsc"), 3003),
          std::pair(ffmpeg("25"), 3600), std::pair(ffmpeg("30000/1001"), 3003)}) {
        Parser parser;
        const auto records = parser.parse(readFile(path), 4096);
        ASSERT_EQ(records.size(), 29u) << path;
        std::vector<int64_t> shown;
        for (const Record& record : records) {
            EXPECT_EQ(record.info.frameDuration, frameLength) << path << ", picture " << record.info.sequence;
            shown.push_back(record.info.presentationTime);
        }
        // With B pictures the records come in the order decoded, so the times have to be sorted
        // before neighbours can be compared.
        std::ranges::sort(shown);
        EXPECT_TRUE(std::ranges::adjacent_find(shown) == shown.end()) << path;
        for (const int64_t time : shown)
            EXPECT_EQ((time - shown.front()) % frameLength, 0) << path << ", shown at " << time;
        // Thirty pictures fill slots 0 to 29. The one missing from the records may leave a gap
        // among them, so the span is bounded, not fixed.
        EXPECT_LE(shown.back() - shown.front(), int64_t{frameLength} * 29) << path;
    }
}
