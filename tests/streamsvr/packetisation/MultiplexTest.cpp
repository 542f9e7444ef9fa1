/*
 * Tests the writers and readers of MPEG transport and program streams, bare and inside RTP.
 * Encoders get whole frames, and ffmpeg decodes the joined output to picture or sound MD5s that
 * must equal those of the source. Decoders get streams that ffmpeg or the encoders wrote, or
 * packets spelled out in hex. Smaller cases pin down exact bytes, sizes and result codes. Between
 * inputs, convert takes all pending output, since a parser that still holds a frame can refuse the
 * next input.
 */
#include "ParserTools.h"

#include "support/Process.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

namespace Zarvo::Test {
namespace {

using namespace StreamSvr;
using testing::ElementsAre;

constexpr size_t kTsPacketSize = 188;

Parser tsEncoder(std::optional<EncodeType> video, std::optional<EncodeType> audio = std::nullopt)
{
    Parser encoder = CStreamParser::Create(PacketType::FrameAuto, PacketType::Ts);
    encoder->SetParam(TsOutputParam{video, audio});
    return encoder;
}

Parser psEncoder(int pesPayloadSize = 8000)
{
    Parser encoder = CStreamParser::Create(PacketType::FrameAuto, PacketType::Ps);
    encoder->SetParam(PsOutputParam{EncodeType::H264, EncodeType::OtherAudio, pesPayloadSize, 4000000});
    return encoder;
}

// The step uses the size of the piece just stored, so the last piece may be shorter than `size`
// and an empty stream gives no pieces.
Packets split(ByteView stream, size_t size)
{
    Packets packets;
    for (; !stream.empty(); stream = stream.subspan(packets.back().size()))
        packets.push_back(copyOf(stream.first(std::min(size, stream.size()))));
    return packets;
}

std::vector<size_t> sizesOf(const Frames& frames)
{
    std::vector<size_t> sizes;
    for (const CMediaFrame& frame : frames)
        sizes.push_back(frame.size());
    return sizes;
}

// Without markers, a decoder sees the end of a picture only when the next one starts. The last
// picture of a stream therefore does not come out and has to leave the expected list too.
std::vector<std::string> allButLast(std::vector<std::string> md5s)
{
    md5s.pop_back();
    return md5s;
}

/// Ten pictures in two groups, behind a tone.
Bytes transportStream(const std::string& encoder)
{
    // At 25 pictures a second, the default of testsrc2, 0.4 seconds are ten pictures, and -g 5
    // puts key frames at 0 and 5.
    return readFile(fixture("-f lavfi -i testsrc2=s=320x240:d=0.4 -f lavfi -i sine=d=0.4 -threads 1 -pix_fmt yuv420p "
                            "-g 5 -pcr_period 40 -c:a mp2 -c:v " +
                                encoder,
                            "ts"));
}

TEST(TsEncoder, WritesVideoAndAacThatFfmpegDecodes)
{
    const std::string tone = toneFixture("adts", 24000, 2);
    const std::vector<MediaPacket> units = packetsOf(tone);
    for (const auto& [codec, type] :
         {std::pair(VideoCodec::H264, EncodeType::H264), std::pair(VideoCodec::H264, EncodeType::H264Svc),
          std::pair(VideoCodec::H265, EncodeType::H265)}) {
        const std::string source = videoFixture({.codec = codec});
        Frames frames = picturesOf(source);
        // An AAC unit has 1024 samples, which last 1024 / 24 ms at 24000 Hz. Multiplying first
        // keeps the rounding from adding up: unit 3 is at 128 ms, not at 3 * 42 = 126.
        for (size_t i = 0; i < units.size(); ++i)
            frames.push_back(frameOf(units[i].data, 'A', i * 1024 / 24));
        // A frame of kind W has to stay out of the stream: its bytes begin like a key picture and
        // would disturb the picture MD5s.
        frames.push_back(frameOf(fromHex("00000001 65 ff ff"), 'W', 500));
        std::ranges::stable_sort(frames, {}, [](const CMediaFrame& frame) { return frame.getTimestamp(); });

        const TempDir folder;
        const std::string path =
            folder.write("out.ts", joined(bytesOf(convert(*tsEncoder(type, EncodeType::Aac), frames))));
        EXPECT_EQ(pictureMd5s(path), pictureMd5s(source));
        EXPECT_EQ(audioMd5s(path), audioMd5s(tone));
        EXPECT_THAT(outputOf("ffprobe -v error -select_streams v -show_entries packet=pts -of default=nw=1 " + path),
                    testing::StartsWith("pts=0\npts=3600\npts=7200\n"));
    }
}

TEST(TsEncoder, GivesTheSoundOfAProgramWithoutPicturesAPidOfItsOwn)
{
    // Over RTP each track has a stream of its own, and ffmpeg demuxes them together.
    const std::string source = videoFixture({.frames = 10});
    const std::string tone = toneFixture("adts", 24000, 1);
    Frames sound;
    for (const MediaPacket& unit : packetsOf(tone))
        sound.push_back(frameOf(unit.data, 'A', sound.size() * 1024 / 24));
    // The streams are joined end to end, so ffmpeg can tell them apart only if the sound keeps a
    // PID other than 0x100 even when no video is configured.
    Bytes both = joined(bytesOf(convert(*tsEncoder(EncodeType::H264), picturesOf(source))));
    append(both, joined(bytesOf(convert(*tsEncoder(std::nullopt, EncodeType::Aac), sound))));
    const TempDir folder;
    const std::string path = folder.write("both.ts", both);
    EXPECT_THAT(outputOf("ffprobe -v error -show_entries stream=codec_name,id -of csv=p=0 " + path),
                testing::StartsWith("h264,0x100\naac,0x101\n"));
}

TEST(TsEncoder, RepeatsItsTablesAndHandsOutBlocksOfSeven)
{
    const Parser encoder = tsEncoder(EncodeType::H264, EncodeType::OtherAudio);
    std::string packetCounts;
    for (int i = 0; i < 12; ++i) {
        const Frames blocks = convert(*encoder, {frameOf(Bytes(100, 1), i == 4 ? 'I' : 'P')});
        packetCounts += std::to_string(blocks.at(0).size() / kTsPacketSize);
    }
    // A frame of 100 bytes fits into one packet, and a count of 3 means that the two tables went
    // before it. They come with the first frame, with the key frame at 4, and again at 10 after
    // five frames without them.
    EXPECT_EQ(packetCounts, "311131111131");
    // Two tables and six packets of picture make eight, handed out as a full block of seven and a
    // rest of one.
    EXPECT_THAT(sizesOf(convert(*encoder, {frameOf(Bytes(1000, 1), 'I')})),
                ElementsAre(7 * kTsPacketSize, kTsPacketSize));

    EXPECT_EQ(encoder->InputFrame(frameOf(Bytes(160, 1), 'A')), ParserResult::Ok);
    EXPECT_EQ(encoder->InputFrame(frameOf(Bytes(3'000'000, 1), 'P')), ParserResult::Ready);
    EXPECT_EQ(encoder->InputFrame(frameOf(Bytes(2 * MediaBase::kZVAVFrameSizeLimit, 1), 'P')), ParserResult::Failed);
    EXPECT_EQ(tsEncoder(std::nullopt, EncodeType::Aac)->InputFrame(frameOf(Bytes(100, 1), 'A')), ParserResult::Failed);
}

TEST(PsEncoder, WritesH264ThatFfmpegDecodes)
{
    const std::string source = videoFixture();
    const TempDir folder;
    const Bytes stream = joined(bytesOf(convert(*psEncoder(1000), picturesOf(source))));
    EXPECT_EQ(pictureMd5s(folder.write("out.ps", stream), "-f mpeg"), pictureMd5s(source));
}

TEST(PsEncoder, PutsAllThreeHeadersBeforeEachFrame)
{
    // 1000 ms are 90000 ticks of the 90 kHz clock. The pack header holds that value as its clock
    // reference, and the audio packet holds it twice, as presentation and as decoding time. The
    // length 0x0e of that packet counts 13 bytes of remaining header and the one byte of body.
    EXPECT_THAT(bytesOf(convert(*psEncoder(), {frameOf(Bytes{7}, 'A', 1000)})),
                ElementsAre(fromHex("000001ba 44 00 16 fc 84 01 009c47 f8"),
                            fromHex("000001bb 000c 804e23 04 e1 ff b8c040 b9e200"),
                            fromHex("000001bc 000e e0ff 0000 0008 1be00000 00c10000 00000000"),
                            fromHex("000001c1 000e 80 c0 0a 31 0005 bf21 11 0005 bf21 07")));

    // The pack header, system header and stream map come once per frame. Each PES packet then adds
    // 19 bytes of its own, so 20000 bytes are cut into 8000, 8000 and 4000.
    EXPECT_THAT(sizesOf(convert(*psEncoder(), {frameOf(Bytes(20000))})), ElementsAre(14, 18, 24, 8019, 8019, 4019));
    // A payload size of 500 acts as 1000 here: 1001 bytes leave a second packet with a single
    // byte, 20 with its header.
    EXPECT_THAT(sizesOf(convert(*psEncoder(500), {frameOf(Bytes(1001))})), ElementsAre(14, 18, 24, 1019, 20));
    EXPECT_EQ(psEncoder()->InputFrame(frameOf(Bytes(3'000'000))), ParserResult::Ready);
    EXPECT_EQ(psEncoder()->InputFrame(frameOf(Bytes(2 * MediaBase::kZVAVFrameSizeLimit))), ParserResult::Failed);
}

TEST(TsDecoder, CutsThePicturesOutOfFfmpegsStream)
{
    const struct {
        const char* encoder;
        VideoCodec codec;
        const char* kinds;
        const char* records;
    } cases[] = {
        {"libx264 -bf 0", VideoCodec::H264, "IPPPPIPPP", "81 00 02 19  80 00 28 1e"},
        {"mpeg4", VideoCodec::Mpeg4, "IPPPPIPPP", "81 00 01 19  80 00 28 1e"},
        {"mpeg2video", VideoCodec::Mpeg2, "IPPPPIPPP", "81 00 09 19  80 00 28 1e"},
    };
    for (const auto& each : cases) {
        const Bytes stream = transportStream(each.encoder);
        const Parser decoder = CStreamParser::Create(PacketType::Ts, PacketType::PrivateFrame);
        const Frames frames = convert(*decoder, split(stream, kTsPacketSize));

        ASSERT_EQ(kindsOf(frames), each.kinds);
        // Frame 5 is the second key frame. In its records 0x19 is the rate of 25, 0x28 and 0x1e
        // are 320 and 240 divided by 8, and the third byte changes with the codec.
        EXPECT_EQ(extensionsOf(frames[5]), fromHex(each.records));
        EXPECT_EQ(timesOf(frames)[8] - timesOf(frames)[0], 320);
        const TempDir folder;
        EXPECT_EQ(pictureMd5s(joined(bodiesOf(frames)), each.codec),
                  allButLast(pictureMd5s(folder.write("in.ts", stream))));
    }
}

TEST(TsDecoder, DropsThePictureOfABadPacketAndHoldsAFrameUntilItIsTaken)
{
    Packets packets = split(transportStream("libx264 -bf 0"), kTsPacketSize);
    // Packet 10 is part of the first picture. Cutting it short loses that picture alone, and
    // decoding goes on with the next one.
    packets[10].resize(100);
    const Parser decoder = CStreamParser::Create(PacketType::Ts, PacketType::RawFrame);
    EXPECT_EQ(kindsOf(convert(*decoder, packets)), "PPPPIPPP");

    auto packet = packets.begin();
    // The same decoder starts over on the same packets. The loop leaves `packet` on the input that
    // completed a picture; offering it again gives NotTaken, because the finished frame has not
    // been fetched.
    while (decoder->InputFrame(frameOf(*packet)) != ParserResult::Ready)
        ++packet;
    EXPECT_EQ(decoder->InputFrame(frameOf(*packet)), ParserResult::NotTaken);
    EXPECT_TRUE(decoder->OutputFrame().valid());
    EXPECT_EQ(decoder->InputFrame(frameOf(Bytes(kTsPacketSize))), ParserResult::Failed);
}

TEST(TsDecoder, FollowsPointerFieldsAndAPesHeaderThatSpansPackets)
{
    const auto packet = [](std::string_view hex) {
        Bytes bytes = fromHex(hex);
        bytes.resize(kTsPacketSize, 0xFF);
        return bytes;
    };
    Bytes secondOfPes = packet("47 0100 11");
    secondOfPes.back() = 7;
    const Packets packets = {
        packet("47 4000 10  02 ffff  00 b011 0001 c1 0000  0000 e010  0001 e020  00000000"),
        packet("47 4020 10  00  02 b012 0001 c1 0000  e100 f000  02 e100 f000  00000000"),
        packet("47 4100 10  000001e0 0000 80 00 ff"),
        secondOfPes,
        packet("47 4100 12  000001e0 0000 80 00 00"),
    };
    // The PES header is 9 bytes plus the 255 that its last byte announces, 264 in all, so it fills
    // the 184 payload bytes of its first packet and 80 of the next. That leaves 104 bytes of
    // picture, ending in the 7. The fifth packet starts a new picture and thereby pushes this one
    // out.
    Bytes expected(2 * 184 - 9 - 255, 0xFF);
    expected.back() = 7;
    EXPECT_THAT(bytesOf(convert(*CStreamParser::Create(PacketType::Ts, PacketType::RawFrame), packets)),
                ElementsAre(expected));
}

TEST(TsOverRtp, GivesEachPictureAtItsMarkerAndLosesOnlyADamagedOne)
{
    const std::string source = videoFixture({.frames = 6, .encoderArguments = "-flags +ildct"});
    const Parser encoder = rtpEncoder(senderState(EncodeType::H264), PacketType::TsOverRtp);
    encoder->SetParam(TsOutputParam{EncodeType::H264, std::nullopt});
    Packets packets = bytesOf(convert(*encoder, picturesOf(source)));

    // The marker ends a picture without waiting for the next, so all six come out and the full
    // list of MD5s applies.
    const Frames frames = convert(*rtpDecoder(decodeParam(EncodeType::Mpeg2Ts)), packets);
    EXPECT_EQ(pictureMd5s(joined(bodiesOf(frames)), VideoCodec::H264), pictureMd5s(source));
    EXPECT_THAT(timesOf(frames), ElementsAre(0, 40, 80, 120, 160, 200));
    EXPECT_EQ(extensionsOf(frames.at(0)), fromHex("81 00 02 19  80 01 28 1e"));

    packets.erase(packets.begin() + 1);
    EXPECT_THAT(timesOf(convert(*rtpDecoder(decodeParam(EncodeType::Mpeg2Ts)), packets)),
                ElementsAre(40, 80, 120, 160, 200));
}

TEST(TsOverRtp, CarriesKeyFramesOfThreeMegabytesBothWays)
{
    const std::string source = videoFixture({.width = 1280,
                                             .height = 800,
                                             .frames = 2,
                                             .keyInterval = 1,
                                             .encoderArguments = "-vf noise=alls=100:allf=t -qp 0 -pix_fmt yuv444p"});
    // Noise coded without loss makes the pictures large. This check stops the test from passing on
    // small ones if the fixture or its encoder changes.
    ASSERT_GT(picturesOf(source).at(0).size(), 2'936'012U);
    const Parser encoder = rtpEncoder(senderState(EncodeType::H264), PacketType::TsOverRtp);
    encoder->SetParam(TsOutputParam{EncodeType::H264, std::nullopt});
    const Packets packets = bytesOf(convert(*encoder, picturesOf(source)));
    const Frames frames = convert(*rtpDecoder(decodeParam(EncodeType::Mpeg2Ts)), packets);
    EXPECT_EQ(pictureMd5s(joined(bodiesOf(frames)), VideoCodec::H264), pictureMd5s(source));
}

TEST(TsOverRtp, FindsThePicturesOfASenderWithoutMarkers)
{
    const Bytes stream = transportStream("libx264 -bf 0");
    Packets packets;
    // No packet has the marker, and the timestamp moves by 10 ms with each packet and not with
    // each picture. The decoder has to find the boundaries in the transport stream itself.
    for (const Bytes& payload : split(stream, 7 * kTsPacketSize))
        packets.push_back(rtpPacket(packets.size(), 900 * packets.size(), false, payload));

    const Frames frames = convert(*rtpDecoder(decodeParam(EncodeType::Mpeg2Ts)), packets);
    const TempDir folder;
    EXPECT_EQ(pictureMd5s(joined(bodiesOf(frames)), VideoCodec::H264),
              allButLast(pictureMd5s(folder.write("in.ts", stream))));
}

} // namespace
} // namespace Zarvo::Test
