#include "Containers.h"
#include "mediabase/ByteWriter.h"
#include "streamparser/containers/PSStream.h"
#include "support/Process.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;

namespace {

const Bytes kPack = fromHex("000001BA 440004000401 0189C3 F8");

/// Long enough for the pack before it to be read.
const Bytes kLastPack = concat({kPack, Bytes(100, 0xFF)});

// An interlaced 32x32 sequence with the header of a top field, and that of a bottom field.
const Bytes kFirstTopField = fromHex("00000001 674D001EDA2920 00000001 65888580AA");
const Bytes kBottomField = fromHex("00000001 419A1CAA");

Bytes streamMap(const std::string& entriesHex)
{
    const Bytes entries = fromHex(entriesHex);
    Bytes map = fromHex("000001BC");
    MediaBase::ByteWriter out(map);
    out.be16(10 + entries.size());
    out.be32(0xE0FF0000);
    out.be16(entries.size());
    out.bytes(entries);
    out.fill(4, 0xCC);
    return map;
}

struct Collector : IFrameCallBack {
    void onFrame(const Info& frame) override { payloads.push_back(copyOf(frame.payloadBytes())); }
    std::vector<Bytes> payloads;
};

// H.264 in 1152x648 at 250/10 and A-law at 8 kHz, both dated 2024-02-29 23:59:59.
const Bytes kDeviceMap = streamMap("1B E0 0014 5A564553 0000 0008 16B4 14BC 00FA 000A FB7EBB60"
                                   "90 C0 0014 5A564553 0000 000E 00003174 1244 1235 FB7EBB60");

} // namespace

TEST(PsStream, GivesThePicturesAndAudioThatGStreamerMuxed)
{
    const std::string audio = toneFixture("adts", 16000, 1.2);
    const std::string source = timedClip(VideoCodec::H264);
    const TempDir folder;
    outputOf("gst-launch-1.0 -q mpegpsmux name=mux ! filesink location=" + folder.file("ps") + " filesrc location=" +
             source + " ! qtdemux ! h264parse ! queue ! mux. filesrc location=" + audio + " ! aacparse ! queue ! mux.");
    const Bytes file = readFile(folder.file("ps"));
    EXPECT_GT(parseInAnyPieces(file).size(), 20u);

    // This muxer's packs hold 30 packets, and the last pack is held back until another begins.
    const auto records = Parser().parse(concat({file, kLastPack}));
    expectShortClip(records, VideoCodec::H264, 1);
    expectAudio(records, audio, 0);
    const Numbers times = fieldOf(only(records, FrameType::Video), &Info::timestamp);
    EXPECT_EQ(times.at(10) - times.at(0), 400);
    EXPECT_EQ(records.front().info.streamType, StreamType::Ps);
    EXPECT_EQ(only(records, FrameType::Audio).at(0).info.encodeType, EncodeType::Aac);
}

TEST(PsStream, WithoutAMapIsNotTakenForBareVideoInSmallPieces)
{
    Bytes stream;
    for (const MediaPacket& picture : packetsOf(shortClip(VideoCodec::H264)))
        append(stream, concat({kPack, pesPacket(0xE0, picture.data)}));
    expectShortClip(parseInAnyPieces(stream), VideoCodec::H264, 2);
}

TEST(PsStream, JoinsAPicturesPacketsAndGivesItTheTimeOfTheFirst)
{
    const auto& [sps, pps, idr, inter] = h264Units();
    const ByteView slice = idr;
    const auto records =
        parseInAnyPieces(concat({kPack, pesPacket(0xE0, concat({sps, pps}), 9000), pesPacket(0xE0, slice.first(50)),
                                 kPack, pesPacket(0xBD, pesPacket(0xE0, inter)), pesPacket(0xE0, slice.subspan(50)),
                                 pesPacket(0xE0, inter, 13500), pesPacket(0xE0, inter, 18000), kLastPack}),
                         StreamType::Ps);
    ASSERT_EQ(fieldOf(records, &Info::timestamp), (Numbers{100, 150}));
    EXPECT_EQ(records[0].payload, concat({sps, pps, idr}));
    EXPECT_EQ(records[1].payload, inter);
}

// A packet's time is that of the first picture that begins in it.
TEST(PsStream, CutsPicturesThatBeginInsideAPacket)
{
    const auto& [sps, pps, idr, inter] = h264Units();
    const ByteView slice = idr;
    const ByteView next = inter;
    const auto records =
        parseInAnyPieces(concat({kPack, pesPacket(0xE0, concat({sps, pps, slice.first(50)}), 9000),
                                 pesPacket(0xE0, concat({slice.subspan(50), inter, next.first(5)}), 13500),
                                 pesPacket(0xE0, concat({next.subspan(5), inter, inter}), 18000), kLastPack}),
                         StreamType::Ps);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].payload, concat({sps, pps, idr}));
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(records[i].payload, inter) << i;
    // The third begins in the second packet, behind the picture that took its time: it comes a frame later.
    EXPECT_EQ(fieldOf(records, &Info::timestamp), (Numbers{100, 150, 190, 200}));
}

// H.265's access unit delimiter opens its picture: left on the end of the one before, it would begin the picture in
// that one's packet, at that one's time, for whoever reads what the kit writes.
TEST(PsStream, BeginsAnH265PictureWithItsDelimiter)
{
    const Bytes delimiter = fromHex("00000001 460150");
    const Bytes key = concat({delimiter, fromHex("00000001 40010C01FF 00000001 2601AF1234")});
    const Bytes next = concat({delimiter, fromHex("00000001 0201D01234")});
    const auto records = parseInAnyPieces(
        concat({kPack, streamMap("24 E0 0000"), pesPacket(0xE0, key, 9000), pesPacket(0xE0, next, 12600),
                pesPacket(0xE0, next, 16200), pesPacket(0xE0, next, 19800), kLastPack}),
        StreamType::Ps);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].payload, key);
    EXPECT_EQ(records[1].payload, next);
    EXPECT_EQ(records[2].payload, next);
    EXPECT_EQ(fieldOf(records, &Info::timestamp), (Numbers{100, 140, 180}));
}

TEST(PsStream, DeliversTwoFieldsAsOneFrame)
{
    const Bytes top = pesPacket(0xE0, kFirstTopField);
    const auto records =
        parseInAnyPieces(concat({kPack, top, pesPacket(0xE0, kBottomField), top, kLastPack}), StreamType::Ps);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload, concat({kFirstTopField, kBottomField}));
}

// Reading the waiting fields again at every packet would outlast the test's time limit by far.
TEST(PsStream, ReadsFieldsThatWaitForAPartnerOnlyOnce)
{
    Bytes stream = concat({kPack, pesPacket(0xE0, kFirstTopField)});
    const Bytes top = pesPacket(0xE0, fromHex("00000001 419A14AA"));
    for (int i = 0; i < 200'000; ++i)
        append(stream, top);
    append(stream, concat({pesPacket(0xE0, kBottomField), top, kLastPack}));
    EXPECT_EQ(fieldOf(Parser(StreamType::Ps).parse(stream), &Info::frameSubType), std::vector{FrameSubType::I});
}

TEST(PsStream, NamesAudioByTheMap)
{
    const std::tuple<Bytes, int, int> cases[] = {
        {{}, -1, 16000},
        {streamMap("1B E0 0000"), 14, 8000},
        {streamMap("1B E0 0002 AAAA 91 C0 0000"), 22, 8000},
        {streamMap("03 C0 0000 92 C1 FFFF"), 31, 16000},
    };
    for (const auto& [map, codec, rate] : cases) {
        const auto records =
            parseInAnyPieces(concat({kPack, map, pesPacket(0xC0, noise(80), 900), kLastPack}), StreamType::Ps);
        ASSERT_EQ(records.size(), 1u);
        const Info& info = records[0].info;
        EXPECT_EQ(std::tuple(int(info.encodeType), info.sampleRate, info.timestamp), std::tuple(codec, rate, 10));
        EXPECT_EQ(records[0].payload, noise(80));
    }
}

TEST(PsStream, FlushGivesTheLastPackAndTheLastPicture)
{
    const auto& [sps, pps, idr, inter] = h264Units();
    const Bytes key = concat({sps, pps, idr});
    CPSStream parser;
    CLogicData window;
    Collector sink;
    window.input(concat({kPack, pesPacket(0xE0, key), kPack, pesPacket(0xE0, inter)}));
    parser.parse(window, sink);
    EXPECT_TRUE(sink.payloads.empty());
    parser.flush(window, sink);
    EXPECT_EQ(sink.payloads, (std::vector{key, inter}));
}

TEST(PsStream, DropsVideoThatItCannotCutOnceItOutgrowsTheLimit)
{
    CPSStream parser;
    CLogicData window;
    Collector sink;
    const Bytes pack = concat({kPack, streamMap("02 E0 0000"), pesPacket(0xE0, Bytes(60000, 0x55))});
    for (size_t size = 0; size < AssemblyBuffer::kMaxSize + 100000; size += 60000) {
        window.input(pack);
        parser.parse(window, sink);
    }
    parser.flush(window, sink);
    EXPECT_TRUE(sink.payloads.empty());
}

TEST(VobStream, GivesThePicturesAndAudioThatFfmpegMuxedInPacksOfAnySize)
{
    const std::string audio = toneFixture("mp2", 48000, 1.2);
    const Bytes file = readFile(
        fixture("-fflags +genpts -i " + shortClip(VideoCodec::Mpeg2) + " -i " + audio + " -c copy -f vob", "vob"));
    const auto records = parseInAnyPieces(file);
    expectShortClip(records, VideoCodec::Mpeg2, 3);
    expectAudio(records, audio, 2048);
    EXPECT_EQ(records.front().info.streamType, StreamType::Vob);
    const Numbers times = fieldOf(only(records, FrameType::Video), &Info::timestamp);
    EXPECT_TRUE(std::ranges::is_sorted(times));
    EXPECT_NEAR(times.back() - times.front(), 1100, 150);

    // Muxers write packs of other sizes than a DVD's sectors too.
    for (const size_t size : {2047, 2049}) {
        const Bytes sound(size - kPack.size() - 9, 0x55);
        const auto more = Parser(StreamType::Vob).parse(concat({kPack, pesPacket(0xC0, sound), file}));
        ASSERT_EQ(more.size(), records.size() + 1);
        EXPECT_EQ(more.front().payload, sound);
        EXPECT_EQ(payloadsOf(more, FrameType::Video), payloadsOf(records, FrameType::Video));
    }
}

TEST(ZvpsStream, DescribesEachPackByTheMapAndDatesItByItsPts)
{
    constexpr uint64_t kStart = (uint64_t{1} << 32) + 44; // 47,721,859 ms
    const Bytes picture = noise(5000);
    const auto records = parseInAnyPieces(concat({
        kPack,
        kDeviceMap,
        pesPacket(0xE0, ByteView(picture).first(3000), kStart),
        pesPacket(0xE0, ByteView(picture).subspan(3000)), //
        kPack,
        pesPacket(0xC0, noise(320), kStart + 1800), //
        kPack,
        pesPacket(0xE0, noise(10), kStart + 3600), //
        kPack,
        pesPacket(0xE0, noise(10), kStart + 90000), //
        kPack,
        kDeviceMap, //
        kPack,
        pesPacket(0xC0, noise(320)), //
        kPack,
        pesPacket(0xE0, noise(10)),
        kPack,
    }));
    ASSERT_EQ(fieldOf(records, &Info::sequence), (Numbers{1, 1, 2, 3, 0, 2, 4}));

    const Info& key = records[0].info;
    EXPECT_EQ(records[0].payload, picture);
    EXPECT_EQ(records[0].frame, picture);
    EXPECT_EQ(std::tuple(key.streamType, key.frameSubType, key.encodeType, key.width, key.height, key.frameRate),
              std::tuple(StreamType::ZVPS, FrameSubType::I, EncodeType::H264, 1152, 648, 25));
    EXPECT_EQ(key.timestamp, 47721859);

    const Info& audio = records[1].info;
    EXPECT_EQ(std::tuple(audio.encodeType, audio.sampleRate, audio.bitsPerSample, audio.channels),
              std::tuple(EncodeType::G711A, 8000, 16, 1));
    EXPECT_EQ(audio.dateTime, (ParserDateTime{2024, 2, 29, 23, 59, 59, 20}));
    EXPECT_EQ(records[2].info.dateTime, (ParserDateTime{2024, 2, 29, 23, 59, 59, 40}));
    EXPECT_EQ(records[3].info.dateTime, (ParserDateTime{2024, 3, 1, 0, 0, 0, 0}));

    EXPECT_EQ(std::tuple(records[4].info.frameType, records[4].frame.size()), std::tuple(FrameType::Unknown, 0u));
    EXPECT_EQ(records[6].info.frameSubType, FrameSubType::P) << "audio came between it and the map";
}

// Each unit of a picture in a packet of its own, the first holding an access unit delimiter alone, which does not
// tell H.264 from H.265.
TEST(PsStream, ReadsThePicturesOfEveryProgramStreamThatTheKitWrites)
{
    const std::string source =
        fixture("-f lavfi -i testsrc2=size=320x240:duration=2:rate=25 -c:v libx264 -bf 2 -f mpegts", "ts");
    const auto sourcePictures = pictureMd5s(source);
    auto sorted = sourcePictures;
    std::ranges::sort(sorted);
    for (const std::string flavour : {"ps", "zvps", "gdps", "gaysps"}) {
        SCOPED_TRACE(flavour);
        const TempDir folder;
        const std::string output = folder.file("out");
        ASSERT_EQ(run(buildPath("bin/zv-convert") + " --to " + flavour + " " + source + " " + output).exitCode, 0);
        const auto records = Parser().parse(concat({readFile(output), kLastPack}));
        auto pictures = pictureMd5s(payloadsOf(records, FrameType::Video), VideoCodec::H264);
        // The last picture in the order decoded waits for the end of the input.
        ASSERT_EQ(pictures.size(), sourcePictures.size() - 1);
        std::ranges::sort(pictures);
        EXPECT_TRUE(std::ranges::includes(sorted, pictures));
    }
}

// GStreamer's MPEG-2 encoder stamps its pictures in the order decoded, and its muxers keep those times; each picture
// is shown at the place that its temporal reference gives it, one frame after another, the B pictures ahead of the
// reference picture decoded before them. A decoder takes each picture in before it is shown.
TEST(PsStream, ShowsMpeg2PicturesStampedInTheOrderDecodedByTheirPlaceInTheGroup)
{
    for (const std::string muxer : {"mpegpsmux", "mpegvideoparse ! mpegtsmux"}) {
        SCOPED_TRACE(muxer);
        const TempDir folder;
        outputOf("gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,width=64,height=64,framerate=25/1 ! "
                 "mpeg2enc format=3 b-per-refframe=2 ! " +
                 muxer + " ! filesink location=" + folder.file("stream"));
        const auto pictures =
            only(Parser().parse(concat({readFile(folder.file("stream")), kLastPack})), FrameType::Video);
        ASSERT_GT(pictures.size(), 20u);
        std::vector<int64_t> shown;
        int64_t lastReference = -1;
        for (const Record& picture : pictures) {
            const Info& info = picture.info;
            shown.push_back(info.presentationTime);
            if (info.decodeTime >= 0) {
                EXPECT_LE(info.decodeTime, info.presentationTime);
            }
            if (info.frameSubType == FrameSubType::B) {
                EXPECT_LT(info.presentationTime, lastReference);
            } else {
                lastReference = info.presentationTime;
            }
        }
        // The stream's last picture stays in the parser, which waits for the next one to begin: the last step of
        // those shown may span its place.
        std::ranges::sort(shown);
        for (size_t i = 1; i + 1 < shown.size(); ++i)
            EXPECT_EQ(shown[i] - shown[i - 1], 3600) << i;
    }
}
