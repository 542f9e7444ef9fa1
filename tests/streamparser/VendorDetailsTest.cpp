/*
 * Builds small streams of single device formats by hand and checks the details that round trips
 * over whole clips leave out: dates, sizes, lost units, B frames, nested formats and lengths that
 * run past the data. The tests join blocks from the writers of VendorFormats, parse them, often
 * through parseInAnyPieces, and compare the records by position. Several formats confirm a frame
 * only when more data follows, so a stream may end in a filler or expect one record fewer than it
 * holds. Two tests call CHikPsStream and collectNalUnits directly, without the parser.
 */
#include "VendorFormats.h"
#include "streamparser/vendors/HikPsStream.h"
#include "streamparser/vendors/LiyuanStream.h"
#include "support/ZvavClip.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;
using enum FrameSubType;

namespace {

// A start code and an H.264 slice, 7 bytes in all: 0x41 is NAL type 1, and the bits of 0x9A give
// first macroblock 0 and slice type 5, a P slice.
const Bytes kSlice = fromHex("00000001 419A55");
const Bytes kFiller = be(0xFFFFFFFF);

/// The MPEG-4 pictures in units numbered from 0, each followed by audio.
std::vector<Bytes> hbUnits()
{
    Bytes video;
    for (const Sample& picture : pictures(VideoCodec::Mpeg4))
        append(video, picture.data);
    std::vector<Bytes> units;
    // Cuts without regard to where pictures begin, so a picture may span units and one unit may
    // hold parts of several. A rest shorter than 1024 bytes is dropped, so the clip's end may be
    // missing.
    for (size_t pos = 0; pos + 1024 <= video.size(); pos += 1024) {
        const Bytes unit = hbUnit(uint32_t(units.size()), ByteView(video).subspan(pos, 1024));
        units.push_back(concat({unit, oldAudioFrame(16, noise(80))}));
    }
    return units;
}

} // namespace

TEST(OldStream, ReadsAudioOfEitherHeaderBeforeAnyVideo)
{
    // Only the size of the header differs: 8 bytes are reported as New, 16 as HB. The last of the
    // 20 frames has nothing behind it and does not come back.
    for (const auto& [size, type] : {std::pair(8, StreamType::New), std::pair(16, StreamType::HB)}) {
        const auto records = parseInAnyPieces(joined(std::vector(20, oldAudioFrame(size, noise(320)))));
        ASSERT_EQ(records.size(), 19u);
        EXPECT_EQ(records.back().payload, noise(320));
        EXPECT_EQ(std::tuple(records.back().info.streamType, records.back().info.sequence), std::tuple(type, 19));
    }
}

TEST(OldStream, DescribesKeyFramesAndDatesTheFramesBehindThem)
{
    // The last three bytes are the rate, width / 8 and height / 8: 0x58 is 88 * 8 = 704 and 0x5A
    // is 90 * 8 = 720. At the same rate and height the 704 picture counts as two fields and the
    // 720 one as a whole frame. Bit 0x20 in the rate byte (0x39) or 02 in the first byte is
    // reported as one field.
    const struct {
        std::string fields;
        uint32_t year;
        int deinterlace;
        int correctedYear;
    } cases[] = {{"00 19 58 48", 63, kTwoFields, 2005},
                 {"00 19 5A 48", 19, kWholeFrame, 2019},
                 {"00 39 5A 48", 20, kOneField, 2004},
                 {"02 19 58 48", 50, kOneField, 2008}};
    const Bytes data = header(17, {{0, be(0x1F1)}, {4, {4}}}, text("plate"));
    // The year fills the top six bits of the packed date, so 63 is the largest that fits; the
    // lower fields stay 0.
    for (const auto& [fields, year, deinterlace, correctedYear] : cases) {
        // Joined in the middle of a picture, whose start code must not cost what follows.
        const auto records = parseInAnyPieces(concat({be(0x1B6), be(0x1FD), fromHex(fields), le(year << 26),
                                                      le(kSlice.size()), kSlice, data, oldAudioFrame(8, {}), kFiller}),
                                              StreamType::ZVOld);
        ASSERT_EQ(fieldOf(records, &Info::frameType),
                  (std::vector{FrameType::Video, FrameType::Data, FrameType::Audio}));
        EXPECT_EQ(records[0].info.deinterlace, deinterlace) << fields;
        EXPECT_EQ(records[1].payload, text("plate"));
        // The audio header holds no date, so the year can only come from the key frame before it.
        EXPECT_EQ(records[2].info.dateTime.year, correctedYear);
    }
}

TEST(OldStream, WaitsForAFrameMuchLargerThanItsInputs)
{
    // At 1 MiB and 7 bytes the frame takes over a thousand inputs. Its size has to stay below
    // 2^24, as the old header keeps it in the low 24 bits of a word.
    const Sample large{concat({kSlice, Bytes(1 << 20, 0x55)}), true};
    const auto records = Parser().parse(concat({vendorFormat("old").video(large), kFiller}), 1000);
    ASSERT_EQ(fieldOf(records, &Info::frameStatus), std::vector{FrameStatus::Good});
    EXPECT_TRUE(records[0].payload == large.data);
}

TEST(OldStream, TakesAZvptFramesRateFromItsUserDataAndItsTimeFromItsGroup)
{
    // The user data ends in 0x0C, the rate of 12. The group's 0x529780 splits into 5 bits of hours
    // (10), 6 of minutes (20), a marker and 6 of seconds (30). There is no video object layer
    // header that could give the 352x288.
    const Bytes key = fromHex("000001B2 1111111111 0C 000001B3 529780 000001B6 1055");
    const Info info = parseInAnyPieces(vendorFormat("zvpt").video({key}), StreamType::ZVOld).at(0).info;
    EXPECT_EQ(std::tuple(info.width, info.height, info.frameRate), std::tuple(352, 288, 12));
    EXPECT_EQ(info.dateTime, (ParserDateTime{.hour = 10, .minute = 20, .second = 30}));
}

TEST(HBStream, JoinsItsUnitsIntoPicturesAndGoesOnAtAKeyFrameAfterALoss)
{
    const std::vector<Sample> clip = pictures(VideoCodec::Mpeg4);
    const std::vector<Bytes> units = hbUnits();
    const auto records = parseInAnyPieces(joined(units));
    const auto video = only(records, FrameType::Video);
    ASSERT_GE(video.size(), 25u);
    for (size_t i = 0; i < video.size(); ++i) {
        const Info& info = video[i].info;
        ASSERT_EQ(video[i].payload, clip[i].data) << i;
        ASSERT_EQ(std::tuple(info.streamType, info.width, info.frameRate), std::tuple(StreamType::HB, 160, 20));
    }
    EXPECT_EQ(only(records, FrameType::Audio).at(3).payload, noise(80));

    // The empty entry removes unit 1 and its audio, so sequence 2 follows 0 and one unusable
    // record must tell of it. Noise in the same place must cause no such record.
    for (const Bytes& inPlaceOfUnit : {Bytes(), noise(500)}) {
        std::vector<Bytes> damaged = units;
        damaged[1] = inPlaceOfUnit;
        auto rest = only(parseInAnyPieces(joined(damaged)), FrameType::Video);
        const size_t notices = std::erase_if(rest, [](const Record& record) { return !record.info.usable(); });
        EXPECT_EQ(notices, inPlaceOfUnit.empty() ? 1u : 0u);
        // The whole first group of ten is given up, since its later pictures build on the damaged
        // part; clip[10] is the next key frame.
        ASSERT_EQ(rest.size(), video.size() - 10);
        EXPECT_EQ(rest[0].payload, clip[10].data);
    }
}

TEST(HikPsStream, TellsFramesByTheirStructureAndDatesThem)
{
    // It has the same slice bytes as the P frame, so the type must come from the cleared priority
    // bit and the time: 1010 is sent after 1040 but lies before it.
    const Bytes bFrame = hikPacket(0xE0, 1010, kSlice, 0, false);
    const auto records =
        parseInAnyPieces(concat({hikPack(), hikPacket(0xE0, 0, noise(9)), hikPack(), hikMap(),
                                 hikPacket(0xE0, 1000, text("sets")), hikPacket(0xE0, 1000, text("slice")), hikPack(),
                                 hikPacket(0xE0, 1040, kSlice), bFrame, hikPacket(0xE0, 1020, kSlice, 0, false), bFrame,
                                 hikPacket(0xBD, 1040, text("data")), hikPacket(0xC0, 1040, noise(8))}),
                         StreamType::HikPs);
    // The video ahead of the first map gives no record. Data is not numbered and reports -1, while
    // audio has a count of its own.
    ASSERT_EQ(fieldOf(records, &Info::sequence), (Numbers{1, 2, 3, 4, -1, 1})) << "the third B frame has no P frame";
    EXPECT_EQ(fieldOf(only(records, FrameType::Video), &Info::frameSubType), (std::vector{I, P, B, B}));
    EXPECT_EQ(records[0].payload, text("setsslice"));
    EXPECT_EQ(records[0].info.dateTime, (ParserDateTime{2024, 2, 28, 23, 59, 59, 980}));
    // 40 ms after the 23:59:59.980 of the map, across midnight into a leap day.
    EXPECT_EQ(records[1].info.dateTime, (ParserDateTime{2024, 2, 29, 0, 0, 0, 20}));
    EXPECT_EQ(std::tuple(records[5].info.bitsPerSample, records[5].info.audioBitRate), std::tuple(8, 64000));
}

TEST(HikPsStream, ReadsALargeFrameInALargeInputWithoutAVideoDescriptor)
{
    const Bytes part(60000, 0x55);
    // The map lists MPEG-4 video (0x10) and MPEG audio (0x03) without descriptors, so the audio's
    // properties have to come from the IMKH header, such as the 44100 at offset 16.
    Bytes stream = concat({header(40, {{0, text("IMKH")}, {8, {2}}, {14, {2, 16}}, {16, le(44100)}}), hikPack(),
                           fromHex("000001BC 0012 E0FF 0000 0008 10E0 0000 03C0 0000 CCCCCCCC"),
                           hikPacket(0xC0, 0, noise(8)), hikPack()});
    // A PES packet has 16 bits for its length, hence 200 packets of 60000 bytes. Flag 1 is set on
    // all but the last, which ends the frame.
    for (int left = 199; left >= 0; --left)
        append(stream, hikPacket(0xE0, 0, part, left != 0));

    const auto records = Parser().parse(stream);
    ASSERT_EQ(fieldOf(records, &Info::payloadLength), (Numbers{8, 12000000}));
    EXPECT_EQ(std::tuple(records[0].info.channels, records[0].info.sampleRate), std::tuple(2, 44100));
    EXPECT_EQ(std::tuple(records[1].info.encodeType, records[1].info.frameRate), std::tuple(EncodeType::Mpeg4, 25));
    EXPECT_EQ(Parser(StreamType::HikPs).parse(ByteView(stream).first(200), 1).at(0), records[0]);
}

TEST(HikPsStream, HandsAContextBackWithTheOuterFrame)
{
    const Bytes bytes = concat({hikPack(), hikMap(), hikPacket(0xE0, 0, kSlice)});
    Info outer;
    outer.setFrame(bytes);
    std::vector<std::tuple<int, Bytes, Bytes>> calls;
    CHikPsStream().parseFrameRecordWithContext({7}, outer, [&](const auto& context, const Info& frame) {
        calls.emplace_back(context[0], copyOf(frame.frameBytes()), copyOf(frame.payloadBytes()));
    });
    EXPECT_EQ(calls, (decltype(calls){{7, bytes, kSlice}}));
}

TEST(HikPrivateStream, SizesPicturesByTheFileHeadersStandard)
{
    const Bytes block = hikBlock(0x1005, text("own codec"));
    // The size code 0x1003 needs a file header to be understood, so the group alone must give no
    // record. With one, the word at offset 8 decides between 704x480 and 176x128.
    const Bytes group = concat({hikGroup(0x1000, 1, 0x1003), text("junk"), block, Bytes(28, 0xEE)});
    EXPECT_TRUE(parseInAnyPieces(group, StreamType::HikPrivate).empty());

    for (const auto& [tag, width, height] : {std::tuple(0, 704, 480), std::tuple(0x20020302, 176, 128)}) {
        const Bytes file = header(40, {{0, text("4MSH")}, {8, le(tag)}, {18, le(0x1002, 2)}, {28, le(0x1002)}});
        const Record record = parseInAnyPieces(concat({file, group}), StreamType::HikPrivate).at(0);
        EXPECT_EQ(std::tuple(record.info.width, record.info.height, record.info.frameSubType),
                  std::tuple(width, height, B));
        EXPECT_EQ(record.info.dateTime, (ParserDateTime{2018, 5, 17, 10, 20, 30}));
        // The payload keeps the block's 20-byte header here, unlike in the round trip of
        // hik_private.
        EXPECT_EQ(record.payload, block);
    }
}

TEST(KaerStream, CountsThePicturesOfEachSecond)
{
    Bytes stream;
    // The hundredths run 50 to 90, then 0 to 60. Picture 10 is at 50 again, one second and ten
    // pictures after picture 0, so it is the first with a counted rate. Picture 11, the last, does
    // not come back.
    for (uint16_t number = 0; number < 12; ++number)
        append(stream, kaerPacket(number, (50 + 10 * number) % 100, 0, fromHex("419A55")));
    const Numbers rates = fieldOf(parseInAnyPieces(stream, StreamType::Kaer), &Info::frameRate);
    EXPECT_EQ(rates, (Numbers{25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 10}));
}

TEST(LiyuanUnits, AreNeverReadOutsideTheData)
{
    const Bytes unit = concat({le(kSlice.size()), kSlice});
    EXPECT_EQ(collectNalUnits(concat({kSlice, unit})), kSlice);
    // The stated 8 bytes are one more than the 7 that are left, so this unit is dropped.
    EXPECT_EQ(collectNalUnits(concat({unit, le(8), kSlice})), kSlice);
    // A length of 0 ends the walk, and even the intact unit at the end is not collected.
    EXPECT_EQ(collectNalUnits(concat({unit, le(0), kSlice, unit})), kSlice);
    EXPECT_EQ(collectNalUnits(concat({unit, be(1)})), kSlice);
}

TEST(StarStream, HandsEachEntryToItsFormatAndReportsEmptyOnesLast)
{
    const Bytes ps = concat({hikPack(), hikMap(), hikPacket(0xE0, 0, kSlice)});
    const Bytes block = hikBlock(0x1003, kSlice);
    const std::vector<Bytes> zvav = zvavFrames();
    const auto records = parseInAnyPieces(starBlock(1000, {{"HKH4", 3, ps},
                                                           {"H264", 2, {}},
                                                           {"HKH4", 2, concat({hikGroup(0x1000, 1), block})},
                                                           {"ZVH4", 11, zvav[0]},
                                                           {"ZVH4", 10, zvav[1]},
                                                           {"SVH4", 2, liyuanUnits(kSlice)},
                                                           {"M4S2", 2, noise(50)}}),
                                          StreamType::Star);
    using enum StreamType;
    ASSERT_EQ(fieldOf(records, &Info::streamType), (std::vector{HikPs, HikPrivate, ZVAV, ZVAV, Liyuan, Star, Star}));
    EXPECT_EQ(std::tuple(records[0].frame, records[0].payload), std::tuple(ps, kSlice));
    // The block's 0x1003 makes this a key frame although its entry has type 2, which the star
    // writer gives to other pictures.
    EXPECT_EQ(std::tuple(records[1].payload, records[1].info.frameSubType), std::tuple(block, I));
    EXPECT_EQ(records[3].payload, packetsOf(videoFixture()).at(1).data);
    EXPECT_EQ(records[3].info.width, 320);
    EXPECT_EQ(records[4].payload, kSlice);
    // The seventh entry, so 1000 + 6 * 50 = 1300 ms; steps of 50 ms make 20 pictures a second.
    EXPECT_EQ(std::tuple(records[5].info.encodeType, records[5].info.frameRate, records[5].info.timestamp),
              std::tuple(EncodeType::Mpeg4, 20, 1300));
    EXPECT_EQ(std::tuple(records[6].info.frameStatus, records[6].frame.size()), std::tuple(FrameStatus::NoFrame, 0u));
}
