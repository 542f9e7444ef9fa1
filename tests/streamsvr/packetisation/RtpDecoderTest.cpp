/*
 * Packets from ffmpeg, GStreamer or hand-written bytes go through the RTP decoding parser, and the
 * frames that come out are compared with the source they were made from. Whole pictures and sounds
 * are judged by the MD5s of what ffmpeg decodes from them, and small cases byte by byte, by kind,
 * by time or by the records in the envelope's extension. Most tests go through decode(), which
 * makes a new parser for each call. Tests about loss, wrap or reset hold one parser in a variable,
 * because its numbering, timing and counters carry over from one convert() to the next.
 */
#include "ParserTools.h"

#include "infra/Time.h"
#include "mediabase/NalUnits.h"
#include "mediabase/Zvav.h"
#include "support/Process.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

namespace Zarvo::Test {
namespace {

using namespace MediaBase;
using namespace StreamSvr;
using testing::ElementsAre;

// Fifty frames, one character each: a key picture and 24 P pictures, twice. Tests that compare
// with it depend on the default clip of videoFixture() having this shape.
const std::string kTwoGroups = "I" + std::string(24, 'P') + "I" + std::string(24, 'P');

// The parser lives for this one call, so nothing learnt from earlier packets, such as parameter
// sets or a timestamp base, reaches the next case.
Frames decode(EncodeType type, const Packets& packets)
{
    return convert(*rtpDecoder(decodeParam(type)), packets);
}

// Reading has an effect: lostSinceLastRead starts again from zero afterwards, while lostInTotal
// goes on. Call it once for each point that is to be measured.
StreamStatistics statisticsOf(CStreamParser& parser)
{
    StreamStatistics statistics;
    parser.GetStatis(statistics);
    return statistics;
}

// The marker is the top bit of the second header byte, above the seven bits of payload type. The
// packet must begin with its RTP header, without an interleaving prefix.
bool hasMarker(const Bytes& packet)
{
    return packet[1] & 0x80;
}

/// The index of the picture that each packet belongs to.
std::vector<size_t> pictureOfEach(const Packets& packets)
{
    // A packet with the marker is the last of its picture, so it still takes the old index and the
    // count moves on after it. Markers 0 0 1 0 1 give 0 0 0 1 1.
    std::vector<size_t> pictures;
    size_t picture = 0;
    for (const Bytes& packet : packets)
        pictures.push_back(hasMarker(packet) ? picture++ : picture);
    return pictures;
}

// Four slices spread a picture over several NAL units, so that joining has something to do, and
// "-c copy" keeps those units as they were encoded, so that the result can be compared with the
// same fixture.
Packets fourSlices()
{
    return rtpFromFfmpeg("-i " + videoFixture({.encoderArguments = "-slices 4"}) + " -c copy");
}

// The filter takes NAL types 7 and 8, the sequence and picture parameter sets, out of the stream.
// The pictures decode only if the decoder puts the sets from its parameters in front of the key
// frames.
TEST(RtpDecoder, PutsTheSetsOfTheSdpBeforeH264KeyFrames)
{
    const std::string source = videoFixture();
    const Bytes stream = readFile(source);
    NalReader units(stream);
    RtpDecodeParam param = decodeParam(EncodeType::H264);
    // Each next() gives the following unit, so this relies on the stream opening with the sequence
    // set and then the picture set.
    param.config = *units.next();
    param.secondConfig = *units.next();
    param.zvavCodec = 2;
    param.channel = 4;
    param.defaultFrameRate = 12;

    const Packets packets = rtpFromFfmpeg("-i " + source + " -c copy -bsf:v 'filter_units=remove_types=7|8'");
    const Frames frames = convert(*rtpDecoder(param), packets);

    EXPECT_EQ(pictureMd5s(joined(bodiesOf(frames)), VideoCodec::H264), pictureMd5s(source));
    ASSERT_EQ(kindsOf(frames), kTwoGroups);
    // Before any rate is measured, the rate that the sequence parameter set states, 25, and not the default.
    EXPECT_EQ(extensionsOf(frames[0]), fromHex("81 00 02 19  80 00 28 1e"));
    // The extension goes with a key frame; the P frame behind it has none.
    EXPECT_EQ(extensionsOf(frames[1]), Bytes{});
    // Frame 7 is the eighth, as numbers start at 0, and at 40 ms a picture its time is 7 * 40 =
    // 280.
    const ZVAVFrameHeader header = *parseZVAVHeader(frames[7].bytes());
    EXPECT_EQ(std::tuple(header.type, header.channel, header.sequence, header.timestamp),
              std::tuple(ZVAVFrameType::PFrame, 4, 7U, 280));
    // The channel has to be both in the envelope and on the frame object that carries it.
    EXPECT_EQ(frames[7].getChannel(), 4);
}

// Each row sends a real clip as ffmpeg packetises it, and expects the same decoded pictures and
// one frame for each picture.
TEST(RtpDecoder, RebuildsWhatPeersSend)
{
    const std::string h264 = videoFixture({.encoderArguments = "-slices 4"});
    const std::string h265 = videoFixture({.codec = VideoCodec::H265});
    const std::string mpeg4 = videoFixture({.codec = VideoCodec::Mpeg4});
    const std::string jpeg = videoFixture({.codec = VideoCodec::Jpeg, .frames = 3});
    // Without a duplicated matrix a JPEG can have a single quantisation table for brightness and
    // colour, a second shape that has to be rebuilt from the packets.
    const std::string oneTable = videoFixture(
        {.codec = VideoCodec::Jpeg, .frames = 3, .encoderArguments = "-force_duplicated_matrix 0 -pix_fmt yuvj420p"});
    const struct {
        EncodeType type;
        VideoCodec codec;
        std::string source;
        Packets packets;
        std::string kinds;
    } cases[] = {
        {EncodeType::H264, VideoCodec::H264, h264, fourSlices(), kTwoGroups},
        {EncodeType::H264Svc, VideoCodec::H264, h264, fourSlices(), kTwoGroups},
        {EncodeType::H265, VideoCodec::H265, h265, rtpFromFfmpeg("-i " + h265 + " -c copy"), kTwoGroups},
        {EncodeType::Mpeg4, VideoCodec::Mpeg4, mpeg4, rtpFromFfmpeg("-i " + mpeg4 + " -c copy"), kTwoGroups},
        {EncodeType::Jpeg, VideoCodec::Jpeg, jpeg, rtpFromFfmpeg("-i " + jpeg + " -c copy"), "JJJ"},
        {EncodeType::Jpeg, VideoCodec::Jpeg, oneTable, rtpFromFfmpeg("-i " + oneTable + " -c copy"), "JJJ"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.source);
        const Frames frames = decode(each.type, each.packets);
        ASSERT_EQ(kindsOf(frames), each.kinds);
        // The third byte follows param.zvavCodec, which is 2 in the test above and is not set
        // here. The fourth, 0x19, is the rate of 25, for each of these codecs.
        EXPECT_EQ(extensionsOf(frames[0]), fromHex("81 00 00 19  80 00 28 1e"));
        // ffmpeg can decode a JPEG that lacks its end marker, so equal MD5s alone would not show
        // that FF D9 is there.
        if (each.type == EncodeType::Jpeg) {
            EXPECT_TRUE(asText(bodiesOf(frames)[0]).ends_with("\xFF\xD9"));
        }
        EXPECT_EQ(pictureMd5s(joined(bodiesOf(frames)), each.codec), pictureMd5s(each.source));
    }
}

// With B pictures the frames leave in decoding order but are timed in the order shown. A step of
// 1000/30 ms is no whole number, so adding up rounded steps would drift: picture 89 belongs at 89
// * 1000 / 30 = 2966 ms, while 89 steps of 33 ms reach only 2937.
TEST(RtpDecoder, TimesBPicturesWithoutDriftAt30PerSecond)
{
    const std::string h264 = fixture("-f lavfi -i testsrc2=s=160x120:r=30 -frames:v 90 -threads 1 -pix_fmt yuv420p "
                                     "-c:v libx264 -preset veryfast -bf 2 -g 40",
                                     "mp4");
    // An mp4 file stores lengths in front of its units; the filter turns them into start codes and
    // puts the sets into the stream.
    const Frames frames = decode(EncodeType::H264, rtpFromFfmpeg("-i " + h264 + " -c copy -bsf:v h264_mp4toannexb"));

    EXPECT_EQ(pictureMd5s(joined(bodiesOf(frames)), VideoCodec::H264), pictureMd5s(h264));
    // B pictures are reported with the kind of a P picture.
    EXPECT_EQ(kindsOf(frames).find('B'), std::string::npos);
    std::vector<int64_t> times = timesOf(frames);
    ASSERT_EQ(times.size(), 90U);
    // Shows that the clip really has pictures out of order. Without this the sorted comparison
    // below would pass for a clip that has no B pictures.
    EXPECT_FALSE(std::ranges::is_sorted(times));
    std::ranges::sort(times);
    for (int i = 0; i < 90; ++i)
        EXPECT_EQ(times[i], i * 1000 / 30);
}

// Two things are damaged: the first picture loses its first two packets, and the key picture at 20
// loses its parameter sets. The first must be dropped without harming what follows, and the second
// must get the sets that came earlier.
TEST(RtpDecoder, JoinsH265InsideAPictureAndRepeatsItsSetsVpsFirst)
{
    const std::string source = videoFixture({.codec = VideoCodec::H265, .frames = 30, .keyInterval = 10});
    Packets packets = rtpFromFfmpeg("-i " + source + " -c copy");
    // The last key picture loses the aggregate that holds its sets.
    const auto sets = std::ranges::find_if(packets.rbegin(), packets.rend(),
                                           [](const Bytes& packet) { return h265NalType(packet[12]) == 48; });
    *sets = Bytes(sets->begin(), sets->begin() + 12);
    append(*sets, fromHex("46 01 10")); // An access unit delimiter takes its place.
    // A third packet of picture 0 has to remain after the erasure, so that the decoder meets the
    // end of a picture whose start is absent. Otherwise the test would only start at a later
    // picture.
    ASSERT_EQ(pictureOfEach(packets)[2], 0U);
    packets.erase(packets.begin(), packets.begin() + 2);

    const Frames frames = decode(EncodeType::H265, packets);

    // 29 frames for 30 pictures, as picture 0 is gone. The P pictures that depended on it are
    // still delivered.
    ASSERT_EQ(kindsOf(frames), "PPPPPPPPPIPPPPPPPPPIPPPPPPPPP");
    const Packets bodies = bodiesOf(frames);
    const auto expected = pictureMd5s(source);
    // Decoding starts at each of the key pictures 10 and 20, so each must bring its own sets. Body
    // n holds picture n + 1 because the first was dropped, hence the "- 1".
    for (const int skipped : {10, 20}) {
        EXPECT_EQ(pictureMd5s(joined({bodies.begin() + skipped - 1, bodies.end()}), VideoCodec::H265),
                  std::vector(expected.begin() + skipped, expected.end()));
    }
}

// Parameter sets may come as pictures of their own, or together with the slice inside one unit.
// Each packing must give one key frame with the same bytes.
TEST(RtpDecoder, KeepsSetsWithATimestampOfTheirOwnAndReadsThemInsideOneUnit)
{
    const Frames pictures = picturesOf(videoFixture({.width = 328, .height = 250, .frames = 1}));
    NalReader units(pictures[0].bytes());
    const Bytes sps = copyOf(*units.next());
    const Bytes pps = copyOf(*units.next());
    const Bytes code = copyOf(kLongStartCode);
    // The start of an IDR slice is enough: the decoder under test reads no further than the slice
    // header to tell the kind.
    const Bytes slice = fromHex("65 88 84");
    const Bytes whole = joined({code, sps, code, pps, code, slice});

    // The first case gives each set its own marker, and the slice a later timestamp. The next two
    // put start codes inside a single payload, with and without the leading one. In the last, a
    // fragment unit, the rebuilt unit header is (1c & e0) | (80 & 1f) = 00, which is the first
    // zero of the start code; it has no end bit, so the marker must close it.
    const Packets cases[] = {
        {rtpPacket(1, 0, true, sps), rtpPacket(2, 0, true, pps), rtpPacket(3, 3600, true, slice)},
        {rtpPacket(1, 0, true, whole)},
        {rtpPacket(1, 0, true, ByteView(whole).subspan(4))},
        {rtpPacket(1, 0, true, joined({fromHex("1c 80"), copyOf(ByteView(whole).subspan(1))}))},
    };
    for (const Packets& packets : cases) {
        const Frames frames = decode(EncodeType::H264, packets);
        ASSERT_EQ(kindsOf(frames), "I");
        EXPECT_EQ(bodiesOf(frames)[0], whole);
        // The size is written out in pixels, low byte first: 4801 is 0x0148 = 328 and fa00 is 250.
        // As 250 is no multiple of 8, the short record of the other clips, which opens with 80,
        // does not serve.
        EXPECT_EQ(extensionsOf(frames[0]), fromHex("81 00 00 19  82 00 0000 4801 fa00"));
    }
}

// The kind comes from slice headers, not from the unit type alone, and units before or after the
// slice must not change it. Units without any slice give no frame.
TEST(RtpDecoder, TellsTheKindOfAPictureFromItsFirstSlice)
{
    const std::tuple<EncodeType, std::vector<std::string>, std::string> cases[] = {
        {EncodeType::H264, {"41 88 80"}, "I"}, // intra, though no IDR
        {EncodeType::H264, {"01 9e 80"}, "P"}, // a B picture
        {EncodeType::H264, {"06 05 00 80", "41 9a 80", "0a"}, "P"},
        {EncodeType::H264, {"06 05 00 80"}, ""},
        {EncodeType::H264Svc, {"6f 53 00", "74 c0 00 00"}, "I"},
        {EncodeType::H264Svc, {"6e 80 00 00", "74 80 00 00"}, "P"},
        {EncodeType::H265, {"02 01 d0 09", "48 01"}, "P"},
    };
    for (const auto& [type, units, kinds] : cases) {
        Packets packets;
        // The units share one timestamp and the last alone has the marker, so they make one
        // picture.
        for (const std::string& unit : units)
            packets.push_back(rtpPacket(packets.size(), 0, &unit == &units.back(), fromHex(unit)));
        EXPECT_EQ(kindsOf(decode(type, packets)), kinds) << units.front();
    }
}

// The tables are cut out of the packets and a quality is written in their place. The decoder then
// has to calculate the tables itself, and the pictures match only if it gets the values that
// libjpeg used.
TEST(RtpDecoder, ComputesJpegTablesFromTheQuality)
{
    // libjpeg scales the standard's tables as RFC 2435 does.
    const TempDir folder;
    const std::string source = folder.file("in.jpg");
    const std::string picture = "videotestsrc num-buffers=1 ! video/x-raw,format=I420,width=64,height=48 ! jpegenc";
    // One quality on each side of 50, where the formula changes: 20 scales the tables by 5000 / 20
    // = 250 percent, and 85 by 200 - 2 * 85 = 30 percent.
    for (const uint8_t quality : {20, 85}) {
        const std::string pipeline = picture + " quality=" + std::to_string(quality);
        outputOf("gst-launch-1.0 -q " + pipeline + " ! filesink location=" + source);
        Packets packets = rtpFromGstreamer(pipeline + " ! rtpjpegpay");
        // The RTP header takes 12 bytes and the JPEG header 8, so the tables start at 20: a header
        // of 4 bytes and two tables of 64. They come only with the start of the picture, in the
        // first packet.
        packets[0].erase(packets[0].begin() + 20, packets[0].begin() + 20 + 4 + 128);
        // Byte 17 is the sixth of the JPEG header, the quality. It is changed in each packet,
        // since each repeats that header.
        for (Bytes& packet : packets)
            packet[17] = quality;
        EXPECT_EQ(pictureMd5s(joined(bodiesOf(decode(EncodeType::Jpeg, packets))), VideoCodec::Jpeg),
                  pictureMd5s(source));
    }
}

TEST(RtpDecoder, GivesSampledAudioBackUnchanged)
{
    // Without markers, the last packet waits for one that never comes.
    const auto check = [](EncodeType type, const std::string& format, const std::string& codec) {
        const std::string source = toneFixture(format, 8000, 1);
        RtpDecodeParam param = decodeParam(type);
        param.zvavCodec = 14;
        param.defaultFrameRate = 2;
        // Selects the second entry of audioEntries. In the record expected below, 0e is the codec
        // 14, and behind 96 stand the default frame rate 2 and this index 1.
        param.audioIndex = 1;
        param.audioEntries[1] = {.channels = 1, .sampleRateCode = 77};
        const Packets packets = rtpFromFfmpeg("-f " + format + " -ar 8000 -i " + source + " -c:a " + codec);
        const Frames frames = convert(*rtpDecoder(param), packets);

        Bytes expected = readFile(source);
        // Takes off what the undelivered last packet holds, its size less the 12 bytes of RTP
        // header.
        expected.resize(expected.size() - (packets.back().size() - 12));
        EXPECT_EQ(joined(bodiesOf(frames)), expected);
        EXPECT_EQ(extensionsOf(frames.at(0)), fromHex("83 01 0e 02  96 02 01 00"));
    };
    check(EncodeType::OtherAudio, "alaw", "copy");
    // The samples travel with the high byte first and are expected back with the low byte first,
    // as in the source file.
    check(EncodeType::L16, "s16le", "pcm_s16be");
}

// Each rate is sent in three ways: several units in a packet, one in a packet, and one unit spread
// over several packets. Each must give one ADTS frame for each unit.
TEST(RtpDecoder, MakesAnAdtsFrameOfEachAacUnit)
{
    for (const int rate : {44100, 24000}) {
        const std::string source = toneFixture("adts", rate, 1);
        const auto expected = audioMd5s(source);
        const std::string gstreamer = "filesrc location=" + source + " ! aacparse ! rtpmp4gpay";
        // Repacked as m4a, so that ffmpeg gets AAC units without ADTS headers and their
        // configuration separately.
        const Packets several = rtpFromFfmpeg("-i " + fixture("-i " + source + " -c copy", "m4a") + " -c copy");
        const Packets one = rtpFromGstreamer(gstreamer);
        const Packets fragments = rtpFromGstreamer(gstreamer + " mtu=100");
        // Checks that the three ways really differ; otherwise the loop could test one packing
        // three times.
        ASSERT_LT(2 * several.size(), one.size());
        ASSERT_GT(fragments.size(), one.size());

        for (const Packets& packets : {several, one, fragments}) {
            RtpDecodeParam param = decodeParam(EncodeType::Aac);
            // Must be the true rate: frame times are counted in its ticks, and a unit holds 1024
            // samples, which at 44100 last 23.22 ms.
            param.audioClockRate = rate;
            const Frames frames = convert(*rtpDecoder(param), packets);

            // ffmpeg never sends its last packet, which is not full.
            ASSERT_GE(frames.size() + (packets == several ? 8 : 0), expected.size());
            const TempDir folder;
            EXPECT_EQ(audioMd5s(folder.write("out.aac", joined(bodiesOf(frames)))),
                      std::vector(expected.begin(), expected.begin() + std::ssize(frames)));
            // Equal MD5s show that the sound survives; this shows that the rebuilt ADTS header has
            // the very bytes of the source.
            EXPECT_EQ(bodiesOf(frames)[3], packetsOf(source)[3].data);
            for (size_t i = 0; i < frames.size(); ++i)
                EXPECT_NEAR(timesOf(frames)[i], i * 1024 * 1000.0 / rate, 1.1);
        }
    }
}

// Channels and sample rate are read from the MPEG frames, as the parameters do not state them. The
// parameters name codec 31, 0x1f, for both clips, yet layer III is described as 0x21.
TEST(RtpDecoder, DescribesMpegAudioFromItsFrames)
{
    for (const auto& [codec, record] : {std::pair("mp2 -ac 2 -ar 44100", "83 02 1f 08  96 19 00 00"),
                                        std::pair("libmp3lame -ac 1 -ar 16000", "83 01 21 04  96 19 00 00")}) {
        RtpDecodeParam param = decodeParam(EncodeType::MpegAudio);
        param.zvavCodec = 31;
        const Frames frames =
            convert(*rtpDecoder(param), rtpFromFfmpeg("-f lavfi -i sine=d=2 -c:a " + std::string(codec)));
        EXPECT_EQ(extensionsOf(frames.at(0)), fromHex(record));
        // A frame begins with its sync byte, so the four header bytes that RTP puts before MPEG
        // audio must be gone.
        EXPECT_EQ(bodiesOf(frames)[0][0], 0xFF);
    }
}

// Leaves out one packet at a time and expects the picture that it belonged to, and no other, to be
// absent. That includes the packet with the marker, after which the next picture must not be taken
// for a continuation.
TEST(RtpDecoder, DropsOnlyTheFrameThatLostAPacket)
{
    const std::string mpeg4 = videoFixture({.codec = VideoCodec::Mpeg4, .frames = 6});
    const std::string h265 = videoFixture({.codec = VideoCodec::H265, .frames = 6});
    const std::string jpeg = videoFixture({.codec = VideoCodec::Jpeg, .frames = 3});
    const std::pair<EncodeType, Packets> cases[] = {
        {EncodeType::H264, fourSlices()},
        {EncodeType::H265, rtpFromFfmpeg("-i " + h265 + " -c copy")},
        {EncodeType::Mpeg4, rtpFromFfmpeg("-i " + mpeg4 + " -c copy")},
        {EncodeType::Jpeg, rtpFromFfmpeg("-i " + jpeg + " -c copy")},
    };
    for (const auto& [type, packets] : cases) {
        const Packets intact = bodiesOf(decode(type, packets));
        const std::vector<size_t> pictures = pictureOfEach(packets);
        // The last packet is left out of the trial, since a loss is seen only from the number that
        // follows. The limit of 6 pictures keeps the longer H.264 clip short.
        for (size_t lost = 0; lost + 1 < packets.size() && pictures[lost] < 6; ++lost) {
            // Nothing precedes packet 0, so its loss would leave no gap in the numbers, and the
            // count of 1 below would not hold.
            if (pictures[lost] == 0)
                continue;
            Packets received = packets;
            received.erase(received.begin() + lost);
            Packets expected = intact;
            // Intact output has one body for each picture, so the picture's index is also the
            // index of its body.
            expected.erase(expected.begin() + pictures[lost]);

            const Parser decoder = rtpDecoder(decodeParam(type));
            // Compared inside EXPECT_TRUE so that a failure prints the type and the packet, and
            // not whole clips of bytes.
            EXPECT_TRUE(bodiesOf(convert(*decoder, received)) == expected) << static_cast<int>(type) << " " << lost;
            EXPECT_EQ(statisticsOf(*decoder).lostInTotal, 1);
        }
    }
}

// Each packet comes twice, and then the one five places back once more: after 7, 7 comes 2. An old
// number must be taken neither for a loss nor for a restart of the sender.
TEST(RtpDecoder, IgnoresDuplicatesEvenWhenTheyComeLate)
{
    const Packets packets = fourSlices();
    Packets received;
    for (size_t i = 0; i < packets.size(); ++i)
        received.insert(received.end(), {packets[i], packets[i], packets[i - std::min<size_t>(i, 5)]});

    const Parser decoder = rtpDecoder(decodeParam(EncodeType::H264));
    EXPECT_TRUE(bodiesOf(convert(*decoder, received)) == bodiesOf(decode(EncodeType::H264, packets)));
    EXPECT_EQ(statisticsOf(*decoder).lostInTotal, 0);
}

// The numbers wrap after 65535, so packet 4 has 65538 - 65536 = 2, and the timestamps wrap between
// packets 1 and 2. Each packet holds 160 samples, 20 ms at 8 kHz.
TEST(RtpDecoder, CountsLossAcrossTheWrapAndKeepsTheAudioAroundIt)
{
    const Parser decoder = rtpDecoder(decodeParam(EncodeType::OtherAudio));
    const auto send = [&](std::initializer_list<int> numbers) {
        Packets packets;
        for (const int number : numbers)
            packets.push_back(rtpPacket(65534 + number, 0xFFFFFF00 + 160 * number, false, Bytes(160, number), 7));
        return convert(*decoder, packets);
    };

    // Packets 1, 2 and 3 are absent. The others keep their true times, 4 * 20 = 80 and 5 * 20 =
    // 100; packet 6 has no marker and still waits for a successor.
    const Frames frames = send({0, 4, 5, 6});
    EXPECT_THAT(timesOf(frames), ElementsAre(0, 80, 100));
    EXPECT_EQ(frames.at(1).getSequence(), 2);
    EXPECT_EQ(statisticsOf(*decoder).lostSinceLastRead, 3);
    // Packet 9 has the number 7, so 7 and 8 are lost: 2 since the last reading and 3 + 2 = 5 in
    // total.
    send({9});
    const StreamStatistics statistics = statisticsOf(*decoder);
    EXPECT_EQ(
        std::tuple(statistics.lostSinceLastRead, statistics.lostInTotal, statistics.lastSequence, statistics.ssrc),
        std::tuple(2, 5, 7, 7U));
}

// A change in numbers or timestamps has to be told from a loss. Each case gives the times of the
// frames that must come out and the loss that must be counted.
TEST(RtpDecoder, FollowsItsSenderThroughChanges)
{
    const Bytes slice = fromHex("41 9a 00");
    // The start and the end of one fragmented slice. Neither makes a frame without the other.
    const Bytes head = fromHex("5c 81 9a 00");
    const Bytes tail = fromHex("5c 41 00");
    // With another SSRC the unfinished picture goes, and time continues 40 ms after the last frame
    // whatever the new timestamps are. After the seek, numbers 2 and 3 return with new timestamps,
    // 90000 / 90 = 1000 ms, so they are no duplicates. Where audio shares the numbers, only number
    // 4 is absent, the head of the picture at 40 ms, whose tail is then dropped. Audio with its
    // own numbers must not look like a loss. Without markers, a new timestamp ends the picture.
    const struct {
        const char* name;
        Packets packets;
        std::vector<int64_t> times;
        int lost;
    } cases[] = {
        {"another SSRC inside a picture",
         {rtpPacket(1, 0, true, slice), rtpPacket(2, 3600, false, head), rtpPacket(900, 77777777, true, slice, 2),
          rtpPacket(901, 77781377, true, slice, 2)},
         {0, 40, 80},
         0},
        {"numbers used again after a seek",
         {rtpPacket(1, 0, true, slice), rtpPacket(2, 3600, true, slice), rtpPacket(3, 7200, true, slice),
          rtpPacket(2, 90000, true, slice), rtpPacket(3, 93600, true, slice)},
         {0, 40, 80, 1000, 1040},
         0},
        {"numbers shared with the audio",
         {rtpPacket(1, 0, false, head), rtpPacket(2, 5, true, slice, 1, 8), rtpPacket(3, 0, true, tail),
          rtpPacket(5, 6, true, slice, 1, 8), rtpPacket(6, 3600, true, tail), rtpPacket(7, 7200, true, slice)},
         {0, 80},
         1},
        {"audio with numbers of its own",
         {rtpPacket(1, 0, false, head), rtpPacket(50, 5, true, slice, 1, 8), rtpPacket(2, 0, true, tail),
          rtpPacket(51, 6, true, slice, 1, 8), rtpPacket(3, 3600, true, slice)},
         {0, 40},
         0},
        {"no markers",
         {rtpPacket(1, 0, false, slice), rtpPacket(2, 3600, false, slice), rtpPacket(3, 7200, true, slice)},
         {0, 40, 80},
         0},
    };
    for (const auto& each : cases) {
        const Parser decoder = rtpDecoder(decodeParam(EncodeType::H264));
        EXPECT_EQ(timesOf(convert(*decoder, each.packets)), each.times) << each.name;
        EXPECT_EQ(statisticsOf(*decoder).lostInTotal, each.lost) << each.name;
    }
}

TEST(RtpDecoder, DeliversADamagedFrameWhenAskedButNeverTheRestOfADroppedOne)
{
    RtpDecodeParam param = decodeParam(EncodeType::Mpeg4);
    // The frame with a gap is now given out: packet 2 is absent, and the bytes on both sides of it
    // are joined.
    param.dropFramesWithLoss = false;
    const Parser decoder = rtpDecoder(param, PacketType::RawFrame);
    const Bytes vop = fromHex("00 00 01 b6 40");
    const Bytes more = {7};
    EXPECT_THAT(bytesOf(convert(*decoder, {rtpPacket(1, 0, false, vop), rtpPacket(3, 0, true, more)})),
                ElementsAre(joined({vop, more})));

    // A frame is bounded by its bytes, not by its packets: 3,000 packets of 1,000 bytes make one, 400 of 60,000 none.
    Packets large = {rtpPacket(4, 1, false, vop)};
    for (uint16_t sequence = 5; sequence <= 3004; ++sequence)
        large.push_back(rtpPacket(sequence, 1, sequence == 3004, Bytes(1000, 7)));
    const auto frames = bytesOf(convert(*decoder, large));
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].size(), vop.size() + 3'000'000);

    Packets overlong = {rtpPacket(3005, 2, false, vop)};
    for (uint16_t sequence = 3006; sequence <= 3400; ++sequence)
        overlong.push_back(rtpPacket(sequence, 2, sequence == 3400, Bytes(60'000, 7)));
    // The first picture behind the overlong one must come out whole. The next one has no marker,
    // so it is still open when Reset() is called.
    overlong.push_back(rtpPacket(3401, 3, true, vop));
    overlong.push_back(rtpPacket(3402, 4, false, vop));
    EXPECT_THAT(bytesOf(convert(*decoder, overlong)), ElementsAre(vop));

    // Discards the open frame. Packet 3403 has its timestamp and would complete it, so it must
    // yield nothing; delivery starts again with the next picture.
    decoder->Reset();
    EXPECT_THAT(bytesOf(convert(*decoder, {rtpPacket(3403, 4, true, more), rtpPacket(3404, 5, true, vop)})),
                ElementsAre(vop));
}

// Each packet promises more bytes than it has, in a prefix, the RTP header or the payload, or
// cannot be read as its type. For AAC, 0020 announces 32 bits, two unit headers of 0008 >> 3 = 1
// and 0010 >> 3 = 2 bytes, but only two bytes follow.
TEST(RtpDecoder, RefusesPacketsWhoseLengthsLie)
{
    const std::string rest = " e0 0001 00000000 00000001 ";
    const std::string rtp = "80" + rest;
    const std::pair<EncodeType, std::string> cases[] = {
        {EncodeType::OtherAudio, rtp},
        {EncodeType::OtherAudio, "24 00 0020 " + rtp + "01"},
        {EncodeType::OtherAudio, "82" + rest + "00000000 01"},
        {EncodeType::OtherAudio, "90" + rest + "abac 0003 00000000"},
        {EncodeType::OtherAudio, "a0" + rest + "01 02 04"},
        {EncodeType::H264, rtp + "41"},
        {EncodeType::H264, rtp + "18 0002 6742 0009 68"},
        {EncodeType::H264, rtp + "19 0000 0002 419a"},
        {EncodeType::H265, rtp + "6001 0003 40010c 0004 4201"},
        {EncodeType::Aac, rtp + "00"},
        {EncodeType::Aac, rtp + "0040 0008 01"},
        {EncodeType::Aac, rtp + "0020 0008 0010 01 02"},
        {EncodeType::MpegAudio, rtp + "00000000 ff"},
        {EncodeType::AssistFrame, rtp + "06 00 00"},
        {EncodeType::Jpeg, rtp + "00 000000 01 ff 28 1e  00 00 0080 01 02 03"},
        {EncodeType::Jpeg, rtp + "00 000000 05 32 28 1e  01"},
        {EncodeType::ZvavVideo, rtp + "5a564156 fd 00"},
        {EncodeType::ZvavAudio, rtp + "5a564156 f0 000000 00000000 00000000 00000000 0000 08 00"},
        {EncodeType::ZvavVideo, rtp + std::string(80, '1')},
        {EncodeType::Mpeg2Ts, rtp + "47 40 00 10"},
        {EncodeType::Mpeg1Audio, rtp + "01"},
    };
    for (const auto& [type, hex] : cases) {
        RtpDecodeParam param = decodeParam(type);
        // Damaged frames would be delivered now, so a refusal comes from the packet itself and not
        // from the rule about loss.
        param.dropFramesWithLoss = false;
        const Parser decoder = rtpDecoder(param);
        EXPECT_EQ(decoder->InputFrame(frameOf(fromHex(hex))), ParserResult::Failed) << hex;
        // A refused packet must leave no frame behind to be fetched.
        EXPECT_FALSE(decoder->OutputFrame().valid());
    }
}

TEST(RtpDecoder, MakesNoFrameOfBytesThatHoldNoPicture)
{
    const Bytes zeros(1400, 0);
    const Bytes audUnit = fromHex("09 f0");
    const std::pair<EncodeType, std::vector<Bytes>> cases[] = {
        {EncodeType::H264, {zeros}},
        {EncodeType::H264, {audUnit}},
        {EncodeType::H265, {zeros}},
        {EncodeType::H265, {fromHex("46 01 50")}},
    };
    for (const auto& [type, payloads] : cases) {
        Packets packets;
        // Markers on every second packet end half of the pictures by the marker and the others by
        // the change of timestamp, so both ways meet a picture without content.
        for (uint16_t i = 0; i < 40; ++i) {
            for (const Bytes& payload : payloads)
                packets.push_back(rtpPacket(uint16_t(packets.size()), i * 3600u, i % 2 == 0, payload));
        }
        EXPECT_TRUE(decode(type, packets).empty()) << static_cast<int>(type) << " " << payloads.front().size();
    }
    // What holds a picture still comes out, also after such bytes.
    Packets mixed = {rtpPacket(0, 0, true, zeros), rtpPacket(1, 3600, true, fromHex("65 88 84 00 33")),
                     rtpPacket(2, 7200, true, zeros), rtpPacket(3, 10800, true, fromHex("41 9a 02 03"))};
    EXPECT_EQ(kindsOf(decode(EncodeType::H264, mixed)), "IP");
}

/// An IDR slice of `fragments` FU-A fragments of `size` bytes each, of one timestamp.
Packets fragmentedSlice(size_t fragments, size_t size)
{
    // The first two bytes of each payload are the FU-A headers, so a fragment adds size - 2 bytes
    // to the slice. The size must be at least 2.
    Packets packets;
    for (size_t i = 0; i < fragments; ++i) {
        Bytes payload(size, uint8_t(i));
        payload[0] = 0x7C;
        // Type 5, an IDR slice, with 0x80 on the first fragment and 0x40 on the last.
        payload[1] = uint8_t(0x05 | (i == 0 ? 0x80 : 0) | (i + 1 == fragments ? 0x40 : 0));
        if (i == 0 && size > 2)
            payload[2] = 0x88; // The first macroblock, of an I slice.
        // The number is cut to 16 bits, so long runs wrap several times and the decoder has to
        // follow them as one sequence.
        packets.push_back(rtpPacket(uint16_t(i), 7, i + 1 == fragments, payload));
    }
    return packets;
}

TEST(RtpDecoder, BoundsAPictureByTheMemoryOfItsPacketsAndNotByTheirBytesAlone)
{
    // Ten megabytes in fragments of an ordinary size make one picture.
    const Packets large = fragmentedSlice(7500, 1400);
    const Frames frames = decode(EncodeType::H264, large);
    ASSERT_EQ(kindsOf(frames), "I");
    // A start code of 4 bytes, the rebuilt unit header and 1398 bytes from each fragment:
    // 10,485,005 in total.
    EXPECT_EQ(bodiesOf(frames)[0].size(), 4 + 1 + 7500 * 1398);
    // A megabyte in fragments of two bytes each is more packets than any picture has: its start is dropped.
    for (const Bytes& body : bodiesOf(decode(EncodeType::H264, fragmentedSlice(500000, 4))))
        EXPECT_LT(body.size(), 4 + 1 + 500000 * 2);
}

// The first byte, b1, announces padding, an extension and one CSRC. The decoder steps over the
// CSRC, reads the three extension words and takes off as many bytes as the last one says, 3, which
// leaves 65 88 84.
TEST(RtpDecoder, ReadsPastCsrcsAndPaddingAndTakesTimeAndMarkFromTheExtension)
{
    const Frames frames =
        decode(EncodeType::H264, {fromHex("b1 e0 0001 00000000 00000001  00000009"
                                          "abac 0003 e9e2fbd9 00000000 0000 0001  65 88 84  00 00 03")});
    // The kind is the number from the extension's last word as it stands, not a letter.
    ASSERT_EQ(kindsOf(frames), "\1");
    EXPECT_EQ(bodiesOf(frames)[0], fromHex("00000001 65 88 84"));
    // The extension counts seconds from 1900 and the frame from 1970; the constant is the
    // difference.
    EXPECT_EQ(frames[0].getUtcTime(), 0xE9E2FBD9 - 2208988800.0);
    const ZVAVFrameHeader header = *parseZVAVHeader(frames[0].bytes());
    // The envelope holds local time, so day and hour depend on the zone of the machine. Year and
    // month can be fixed: the moment is 6 May 2024 in UTC, far from the end of a month.
    const Infra::CTime local(0xE9E2FBD9 - 2208988800);
    EXPECT_EQ(std::pair(header.type, header.subtype), std::pair(ZVAVFrameType::IFrame, uint8_t{1}));
    EXPECT_EQ(ZVAVDateTime::unpack(header.dateTime),
              (ZVAVDateTime{2024, 5, local.day, local.hour, local.minute, local.second}));
}

TEST(RtpDecoder, TakesARunOfManyFramesAndCanHandItsPacketsOn)
{
    Packets prefixed = fourSlices();
    const Packets expected = bodiesOf(decode(EncodeType::H264, prefixed));
    // Puts the interleaving prefix before each packet: a dollar sign, the channel 0 and the length
    // with its high byte first.
    for (Bytes& packet : prefixed)
        packet =
            joined({{'$', 0, static_cast<uint8_t>(packet.size() >> 8), static_cast<uint8_t>(packet.size())}, packet});
    // Two inputs hold the whole clip, so a single one has to give out many frames, and the parser
    // must find each packet by its prefix.
    const Packets runs = {joined({prefixed.begin(), prefixed.begin() + 2}),
                          joined({prefixed.begin() + 2, prefixed.end()})};

    const Parser decoder = rtpDecoder(decodeParam(EncodeType::H264));
    EXPECT_TRUE(bodiesOf(convert(*decoder, runs)) == expected);
    EXPECT_EQ(statisticsOf(*decoder).frameRate, 25);
    // With Rtp as the destination the packets come out singly and unchanged, their prefixes
    // included.
    EXPECT_TRUE(bytesOf(convert(*rtpDecoder(decodeParam(EncodeType::H264), PacketType::Rtp), runs)) == prefixed);
}

} // namespace
} // namespace Zarvo::Test
