/*
 * Checks what the elementary stream parsers read from coded pictures, and the helpers that read
 * PES headers and work out frame rates from timestamps. Packets made by ffmpeg cover the usual
 * cases, and short hex strings cover the ones that hang on single bits. The codec parsers keep
 * what they learn between calls, so a sequence header has to be filled in before the slices that
 * depend on it. The PES and rate tests need no parser and compare plain values.
 */
#include "streamparser/core/PresentationRate.h"
#include "streamparser/elementary/H264ESParser.h"
#include "streamparser/elementary/MPEG4ESParser.h"
#include "streamparser/elementary/PesPacket.h"
#include "support/Files.h"
#include "support/Media.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;

TEST(ESParsers, TellTheKindAndSizeOfEachOfFfmpegsPackets)
{
    const auto clip = [](VideoCodec codec, const std::string& arguments) {
        return videoFixture({.codec = codec, .width = 160, .height = 120, .frames = 3, .encoderArguments = arguments});
    };
    // With one B picture between the others, and the encoders' own choice of B pictures turned off
    // for H.264 and H.265, three frames come out in decode order as I, P, B, though they are shown
    // as I, B, P.
    const std::pair<EncodeType, std::string> cases[] = {
        {EncodeType::H264, clip(VideoCodec::H264, "-bf 1 -b_strategy 0 -pix_fmt yuv444p")},
        {EncodeType::H265, clip(VideoCodec::H265, "-x265-params log-level=none:bframes=1:b-adapt=0")},
        {EncodeType::Mpeg4, clip(VideoCodec::Mpeg4, "-bf 1")},
        {EncodeType::Mpeg2, clip(VideoCodec::Mpeg2, "-bf 1")},
    };
    for (const auto& [codec, path] : cases) {
        SCOPED_TRACE(path);
        const auto packets = packetsOf(path);
        ASSERT_EQ(guessCodec(packets[0].data), codec);
        const auto parser = createESParser(codec);
        ParserFrameInfo frame;
        EXPECT_EQ(parser->fill(packets[0].data, frame), 0);
        EXPECT_EQ(std::tuple(frame.width, frame.height, frame.frameRate), std::tuple(160, 120, 25));
        // The end of a picture's data has no start code to tell a picture by, so a fragment from
        // there must not count as one.
        EXPECT_FALSE(parser->hasPicture(ByteView(packets[1].data).last(8)));

        std::vector<FrameSubType> kinds;
        for (const MediaPacket& packet : packets) {
            EXPECT_TRUE(parser->hasPicture(packet.data) && parser->startsPicture(packet.data));
            parser->fill(packet.data, frame);
            kinds.push_back(parser->frameType(packet.data));
        }
        EXPECT_EQ(kinds, std::vector({FrameSubType::I, FrameSubType::P, FrameSubType::B}));
    }
}

TEST(ESParsers, Flv1GivesFixedAndStatedSizes)
{
    // The header has a code of its own for 320x240. Other sizes are written out, in 8 bits a side
    // where both fit, as with 48x32, and in 16 bits where one does not, as with a width of 400.
    for (const auto& [width, height] : {std::pair{320, 240}, {48, 32}, {400, 32}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const auto packets = packetsOf(fixture("-f lavfi -i testsrc2=s=" + size + " -frames:v 2 -c:v flv1", "flv"));
        const auto parser = createESParser(EncodeType::SorensonH263);
        ParserFrameInfo frame;
        // The first packet is never filled in, so the size has to come from the P picture's own
        // header.
        parser->fill(packets.at(1).data, frame);
        EXPECT_TRUE(parser->hasPicture(packets[1].data));
        EXPECT_EQ(std::tuple(frame.width, frame.height, frame.frameSubType),
                  std::tuple(width, height, FrameSubType::P));
    }
}

TEST(ESParsers, H264TellsWhichFieldsTheDataHolds)
{
    CH264ESParser parser;
    ParserFrameInfo frame;
    // A parameter set alone: there is no picture to classify, hence the negative result. It is
    // still needed, since its frame_mbs_only_flag is 0 and only then do the slices below carry
    // field bits.
    EXPECT_LT(parser.fill(fromHex("00000001 67 4d001e f4 b2 48"), frame), 0);
    EXPECT_EQ(frame.frameSubType, FrameSubType::Unclassified);

    // After 9a, the bytes 14 and 1c differ in one bit, bottom_field_flag: 0001 0100 is a top field
    // and 0001 1100 a bottom field. The first six bytes are the top field alone and give 1; with
    // the bottom field, worth 2, the value is 3.
    const Bytes bothFields = fromHex("000001 41 9a 14  000001 41 9a 1c");
    parser.fill(ByteView(bothFields).first(6), frame);
    EXPECT_EQ(frame.esParserValue, 1);
    parser.fill(bothFields, frame);
    EXPECT_EQ(frame.esParserValue, 3);
    EXPECT_EQ(parser.pictureStructure(bothFields), MediaBase::PictureStructure::BottomField);
    // The slice begins with the bits 010, which code a first macroblock of 1; a picture starts at
    // macroblock 0, coded as a single 1 bit.
    EXPECT_FALSE(parser.startsPicture(fromHex("000001 41 46 85"))) << "a slice further down the picture";
}

TEST(ESParsers, SvacCorrectsTheHeightOf1080Lines)
{
    ParserFrameInfo frame;
    // Both units come in one call, which has to yield the kind as well as the size and rate.
    createESParser(EncodeType::Svac)->fill(fromHex("000001 dd 00 1120 b81e0087 00  000001 c8 806e"), frame);
    EXPECT_EQ(std::tuple(frame.frameSubType, frame.width, frame.height, frame.frameRate),
              std::tuple(FrameSubType::I, 1920, 1080, 25));
}

TEST(VolPatterns, GiveTheRatesOfKnownEncoders)
{
    // The rate is a whole number with the fraction cut off, so 29.97 is 29 here. The first two
    // layers differ only in their last bytes, yet just one of them has a rate; -1 stands for no
    // match.
    const std::pair<const char*, int> cases[] = {
        {"00 c8 88 ba 98 00 fa 40", 29}, // 30000 / 1001
        {"00 c8 88 ba 98 00 00 00", -1}, {"00 86 00 00 3c 00 00 00", 15}, {"00 86 00 01 00 00 00 00", 25},
        {"00 c8 08 80 06 80 00 00", 13}, {"00 ca 00 00 00 a0 00 00", 20}, {"00 c4 8d 88 00 00 00 00", -1},
    };
    for (const auto& [layer, rate] : cases)
        EXPECT_EQ(matchVolPattern(fromHex(layer)).value_or(VolPatternRate{-1}).frameRate, rate) << layer;
}

TEST(PesPacket, GivesItsPayloadCutToWhatIsThere)
{
    // The first length, 6, covers three header bytes, one byte of header data and aabb, so cc is
    // outside. The second packet claims far more than is there and gives what there is. In the
    // third the header data alone would run past the end, and the fourth stops within the length
    // field.
    const std::pair<const char*, const char*> cases[] = {{"000001e0 0006 8000 01 ff aabb cc", "aabb"},
                                                         {"000001e0 ffff 8000 00 aa", "aa"},
                                                         {"000001e0 0004 8000 09 aabbccdd", ""},
                                                         {"000001e0 00", ""}};
    for (const auto& [packet, payload] : cases)
        EXPECT_EQ(copyOf(pesPayload(fromHex(packet)).data), fromHex(payload)) << packet;
    // The stated length ffff, 65535, plus the six bytes up to and including the length field. It
    // is the claimed size, not the size of the data at hand.
    EXPECT_EQ(pesPayload(fromHex(cases[1].first)).packetLength, 65541u);
}

TEST(PesPacket, GivesItsPtsAndItsDtsWhereItHasBoth)
{
    // All 33 bits are set here, and the PTS comes back as the lower 32; the DTS further down keeps
    // all 33.
    EXPECT_EQ(pesPts(fromHex("000001e0 0000 8080 05 2f ffff ffff")), 0xFFFFFFFF);
    // The middle word ends in a marker bit of 0 and its other bits do not count, so only the 1
    // from 0003 is left.
    EXPECT_EQ(pesPts(fromHex("000001e0 0000 8080 05 21 fffe 0003")), 1u);
    // Flags that announce a DTS without a PTS give no PTS, even though five bytes of time follow.
    EXPECT_EQ(pesPts(fromHex("000001e0 0000 8040 05 21 0001 0003")), std::nullopt);

    // The DTS is the second time: 1c21 shifted right by its marker bit is 0e10 hex, 3600, while
    // the PTS before it is 7200.
    EXPECT_EQ(pesDts(fromHex("000001e0 0000 80c0 0a 31 0001 3841 11 0001 1c21")), 3600u);
    EXPECT_EQ(pesDts(fromHex("000001e0 0000 80c0 0a 31 0001 3841 1f ffff ffff")), 0x1FFFFFFFFu);
    EXPECT_EQ(pesDts(fromHex("000001e0 0000 8080 05 21 0001 1c21")), std::nullopt);
}

// The program streams of ISO/IEC 11172-1, as ffmpeg writes MPEG files, have PES headers of another layout: stuffing,
// the decoder buffer's size, then the times or the byte 0F.
TEST(PesPacket, ReadsTheHeadersOfTheFirstMpegStandard)
{
    struct Case {
        const char* packet;
        const char* payload;
        std::optional<uint32_t> pts;
        std::optional<uint64_t> dts;
    };
    // The first length, 11, is two bytes of stuffing, two of buffer size, five of PTS and two of
    // payload. In the third packet the seven bytes end with the PTS, so the payload is empty and
    // dd lies outside.
    const Case cases[] = {
        {"000001e0 000b ffff 602e 21 0001 0003 aabb", "aabb", 1, std::nullopt},
        {"000001e0 000b 31 0001 3841 11 0001 1c21 cc", "cc", 7200, 3600},
        {"000001c0 0007 603a 21 0001 0003 dd", "", 1, std::nullopt},
        {"000001c0 0002 0f dd", "dd", std::nullopt, std::nullopt},
        {"000001c0 0004 ffff 0f dd", "dd", std::nullopt, std::nullopt},
    };
    for (const Case& each : cases) {
        const Bytes packet = fromHex(each.packet);
        EXPECT_EQ(copyOf(pesPayload(packet).data), fromHex(each.payload)) << each.packet;
        EXPECT_EQ(pesPts(packet), each.pts) << each.packet;
        EXPECT_EQ(pesDts(packet), each.dts) << each.packet;
    }
}

// Pictures come in decode order; with B pictures the times go back and forth.
TEST(PresentationRate, TellsTheRateFromTheTimesInTheOrderShown)
{
    struct Case {
        std::vector<int> order; ///< In pictures from the first.
        int64_t duration;
        int32_t expectedDuration;
        int32_t expectedRate;
    };
    const std::vector<int> withBFrames = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 12, 10, 11};
    const std::vector<int> pyramid = {0, 4, 2, 1, 3, 8, 6, 5, 7, 12, 10, 9, 11};
    const std::vector<int> plain = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Times run at 90000 a second, and the rate is rounded: 90000 / 3003 is 29.97 and gives 30,
    // 90000 / 1501 is 59.96 and gives 60. Three pictures are too few for an answer, and both
    // values stay 0.
    const Case cases[] = {{withBFrames, 3600, 3600, 25},
                          {pyramid, 3003, 3003, 30},
                          {plain, 1500, 1500, 60},
                          {withBFrames, 1501, 1501, 60},
                          {{0, 2, 1}, 3600, 0, 0}};
    for (const Case& test : cases) {
        CPresentationRate rate;
        for (const int picture : test.order)
            rate.add(int64_t{1'000'000} + picture * test.duration);
        EXPECT_EQ(std::pair(rate.frameDuration(), rate.frameRate()),
                  std::pair(test.expectedDuration, test.expectedRate))
            << test.duration << " " << test.order.size();
    }

    // A picture that was lost, or a jump of the clock, does not change the rate.
    CPresentationRate gaps;
    // The step from 7200 to 14400 is the lost picture and the one to 9000000 the jump; the other
    // six of the eight steps are 3600.
    for (const int64_t time : {0, 3600, 7200, 14400, 18000, 21600, 9'000'000, 9'003'600, 9'007'200})
        gaps.add(time);
    EXPECT_EQ(gaps.frameDuration(), 3600);
}
