#include "Conversion.h"
#include "mediabase/Ts.h"
#include "streamconvertor/formats/StreamConv.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/PesPackets.h"
#include "support/ZvavClip.h"

#include <gtest/gtest.h>

#include <utility>

namespace Zarvo::Test {

namespace {

using namespace StreamConvertor;
using StreamParser::EncodeType;
using StreamParser::FrameSubType;
using StreamParser::FrameType;

/// One converter, fed with frames that need no parser.
struct Writer {
    explicit Writer(ConvertType type) : converter(createConverter(type, output)) { converter->openOutput(0); }

    Bytes picture(ByteView data, FrameSubType subtype = FrameSubType::I, int frameRate = 0)
    {
        return convert({FrameType::Video, subtype, EncodeType::H264}, data, frameRate);
    }

    Bytes sound(ByteView data, EncodeType codec, int sampleRate = 8000, int bits = 16)
    {
        return convert({.frameType = FrameType::Audio,
                        .encodeType = codec,
                        .sampleRate = sampleRate,
                        .bitsPerSample = bits,
                        .channels = 1},
                       data, 0);
    }

    Bytes convert(StreamParser::ParserFrameInfo frame, ByteView data, int frameRate)
    {
        frame.setPayload(data);
        frame.frameRate = frameRate;
        frame.width = 320;
        frame.height = 240;
        converter->inputFrame(frame);
        return std::exchange(written, {});
    }

    Bytes written;
    CConvertOutput output{ConvertOutputProc([this](const auto& block) { append(written, block.bytes()); })};
    std::unique_ptr<IStreamConv> converter;
};

const Bytes kPicture = fromHex("0000000167 0000000165aa");

TEST(ConvToPS, WritesEachFlavoursHeaders)
{
    const std::string system = "000001bb 000c 80ccf5 04e17f e0e0e8 c0c020";
    const std::string map = "000001bc 001e e1ff 0000 0018 1be0000c 2a0a7fff 00000708 1ffe";
    const std::string gaysPack = "000001ba 440004000401 005f6b f8";
    const std::string gdPack = "000001ba 440004708401 00601b faffff";
    const std::tuple<ConvertType, EncodeType, std::string, std::string> cases[] = {
        // Sound that nothing here decodes stays out of the plain flavour's map.
        {ConvertType::Ps, EncodeType::G7221,
         "000001ba 440004708401 00601b f8" + system + map + "281e 04c00000 00000000" +
             "000001ba 440004708401 00601b f8" +
             "000001e0 0012 80c00a 3100013841 1100011c21 0000000167 000001e0 000e 808005 2100013841 0000000165aa",
         ""},
        // The map names the sound seen before the first picture; sound of a length that its codec does not tell is
        // at the latest picture's time.
        {ConvertType::GdPs, EncodeType::G729,
         gdPack + map + "281e 99c00000 00000000" + gdPack +
             "000001e0 000e 808006 210003f0e1 ff 0000000167 000001e0 000a 800001 ff 0000000165aa",
         gdPack + "000001c0 0009 808005 210003f0e1 77"},
        {ConvertType::GaysPs, EncodeType::G729,
         gaysPack + system + map + "1e28 99c00000 00000000" + gaysPack +
             "000001e0 0013 808005 2100010001 0000000167 0000000165aa",
         gaysPack + system + map + "1e28 99c00000 00000000 000001c0 0009 808005 2100010001 77"},
    };
    for (const auto& [type, codec, picture, sound] : cases) {
        Writer writer(type);
        EXPECT_EQ(writer.sound(Bytes{0x77}, codec), Bytes());
        EXPECT_EQ(writer.picture(kPicture, FrameSubType::P), Bytes());
        EXPECT_EQ(writer.picture(kPicture), fromHex(picture));
        EXPECT_EQ(writer.sound(Bytes{0x77}, codec), fromHex(sound));
    }
}

TEST(ConvToPS, MakesAlawOfPcmAndCarriesAacAsItIs)
{
    for (const ConvertType type : {ConvertType::GaysPs, ConvertType::GdPs}) {
        Writer pcm(type);
        pcm.picture(kPicture);
        EXPECT_EQ(payloadsOf(pesPacketsOf(pcm.sound(Bytes(640), EncodeType::Pcm16, 16000), 0xC0)), Bytes(160, 0xD5));
        Writer aac(type);
        EXPECT_EQ(aac.sound(Bytes(640), EncodeType::Aac), Bytes());
        const Bytes picture = aac.picture(kPicture);
        // The map's entry for the sound: AAC.
        EXPECT_NE(std::ranges::search(picture, fromHex("0fc00000 00000000")).begin(), picture.end());
        EXPECT_EQ(payloadsOf(pesPacketsOf(aac.sound(Bytes(640), EncodeType::Aac), 0xC0)), Bytes(640));
    }
}

// An AVI's sound begins where its first picture is decoded, and a decoder that reorders the pictures shows that one
// later. Players start the peers' stream at the first time behind a pack's header and cut the sound before it, so the
// sound goes first, on the clock that the pictures start.
TEST(ConvToPS, OpensThePeersStreamWithTheSoundOfAnAviWhosePicturesAreReordered)
{
    const std::string system = "000001bb 000c 80ccf5 04e17f e0e0e8 c0c020";
    const std::string map = "000001bc 001e e1ff 0000 0018 1be0000c 2a0a7fff 00000708 1ffe 1e28 90c00000 00000000";
    const std::string pack = "000001ba 440004000401 005f6b f8";
    Writer writer(ConvertType::GaysPs);
    StreamParser::ParserFrameInfo key{FrameType::Video, FrameSubType::I, EncodeType::H264};
    key.streamType = StreamParser::StreamType::Avi;
    key.decodeTime = 0;
    key.presentationTime = 3600;
    key.reorderFrames = 1;
    EXPECT_EQ(writer.convert(key, kPicture, 25), Bytes());
    EXPECT_EQ(writer.sound(Bytes{0xD5}, EncodeType::G711A),
              fromHex(pack + system + map + pack + "000001c0 0009 808005 2100010001 d5" + pack + system + map + pack +
                      "000001e0 0013 808005 2100011c21 0000000167 0000000165aa"));
}

// Sound that comes after the pictures have gone out without it, from a source whose tables named none ahead, finds
// maps that named the sound guessed then: readers take the kind that the map names when its first packet comes.
TEST(ConvToPS, NamesInTheMapSoundThatCameAfterThePicturesBegan)
{
    const Bytes adts = readFile(toneFixture("adts", 48000, 0.1));
    const TempDir dir;
    const std::string frames = std::to_string(packetsOf(dir.write("adts", adts)).size());
    for (const ConvertType type : {ConvertType::Ps, ConvertType::GdPs, ConvertType::GaysPs}) {
        Writer writer(type);
        Bytes stream;
        for (int i = 0; i < 50; ++i)
            append(stream, writer.picture(kPicture, i ? FrameSubType::P : FrameSubType::I));
        ASSERT_FALSE(stream.empty()) << int(type);
        append(stream, writer.sound(adts, EncodeType::Aac, 48000));
        append(stream, writer.picture(kPicture, FrameSubType::P));
        const std::string path = dir.write("mpg", stream);
        // ffprobe decodes every frame of it.
        EXPECT_EQ(probe(path, "a", "codec_name,nb_read_frames -count_frames"), "aac," + frames) << int(type);
    }
}

// GStreamer's parser of MPEG audio needs three frames in a row before a gap in the sound comes. Readers that cut the
// sound into packs hand over pieces that begin anywhere in a frame: those must not wait for the end.
TEST(ConvToPS, BeginsTheSoundWithThreeFramesOrThreePieces)
{
    const Bytes mp2 = readFile(toneFixture("mp2", 48000, 1.0));
    const auto hasSound = [](ByteView bytes) {
        constexpr uint8_t kAudioPes[] = {0, 0, 1, 0xC0};
        return std::ranges::search(bytes, kAudioPes).begin() != bytes.end();
    };
    for (const size_t skipped : {size_t{0}, size_t{100}}) {
        Writer writer(ConvertType::Ps);
        Bytes written = writer.picture(kPicture);
        const ByteView pieces = ByteView(mp2).subspan(skipped);
        // ffmpeg's frames here are 1,152 bytes long, so three pieces hold less than three frames.
        constexpr size_t kPiece = 400;
        for (size_t piece = 0; piece < 3; ++piece) {
            EXPECT_FALSE(hasSound(written)) << skipped << " " << piece;
            append(written, writer.sound(pieces.subspan(piece * kPiece, kPiece), EncodeType::MpegAudio, 48000));
        }
        EXPECT_TRUE(hasSound(written)) << skipped;
    }
}

// Sound beside pictures without times starts where their clock does, a frame before the first picture is decoded.
// Players begin at the first time that they read and cut the sound before it: the sound goes first, and the first
// picture's reference stands at the clock's start.
TEST(ConvToTS, WritesTablesAtKeyPicturesAndEveryTenth)
{
    Writer writer(ConvertType::Ts);
    EXPECT_EQ(writer.picture(nalUnit(0x65, 151 + 10)), Bytes());
    const Bytes first = writer.sound(packetsOf(toneFixture("mp2", 16000)).front().data, EncodeType::MpegAudio, 16000);
    const auto padded = [](const std::string& hex, size_t size) {
        Bytes bytes = fromHex(hex);
        bytes.resize(size, 0xFF);
        return bytes;
    };
    const Bytes tables =
        joined({padded("47400010 00 00b00d 0001 c1 0000 0001e010 76f144d1", 188),
                padded("47401010 00 02b017 0001 c1 0000 e012f000 1be012f000 04e013f000 bbc216dc", 188)});
    ASSERT_GT(first.size(), 6u * 188);
    // The picture is decoded where the sound after it starts, at the clock's start.
    EXPECT_EQ(copyOf(ByteView(first).first(2 * 188 + 12)), joined({tables, fromHex("47401330 07 10 00000000 7e00")}));
    EXPECT_EQ(
        copyOf(ByteView(first).last(4 * 188)),
        joined({tables, fromHex("47401230 07 10 00000000 7e00 000001e0 00b4 80c00a 3100010001 1100010001 0000000109f0"),
                nalUnit(0x65, 151), padded("47001231 ad 00", 178), Bytes(10, 0xAA)}));
    for (int i = 1; i <= 20; ++i) {
        const Bytes packets = writer.picture(kPicture, i == 3 ? FrameSubType::I : FrameSubType::P);
        EXPECT_EQ(packets.size() / 188, i == 3 || i % 10 == 0 ? 3 : 1) << i;
    }
}

// A player takes a change of the tables for a new program, so they name the sound from the first on.
TEST(ConvToTS, WaitsForTheSoundToNameItAndCarriesAacAsItIs)
{
    const Bytes adts = readFile(toneFixture("adts", 48000, 0.1));
    const auto pmtOf = [](ByteView packets) { return copyOf(packets.subspan(188 + 5, 22)); };
    const Bytes pmt = fromHex("02b017 0001 c1 0000 e012f000 1be012f000 0fe013f000");
    Writer writer(ConvertType::Ts);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(writer.picture(kPicture, i ? FrameSubType::P : FrameSubType::I), Bytes());
    const Bytes released = writer.sound(adts, EncodeType::Aac);
    ASSERT_GT(released.size(), 6u * 188);
    EXPECT_EQ(pmtOf(released), pmt);
    const TempDir dir;
    const std::string path = dir.write("ts", released);
    EXPECT_EQ(probe(path, "v", "codec_name,nb_read_packets -count_packets"), "h264,3");
    EXPECT_EQ(probe(path, "a", "codec_name,nb_read_packets -count_packets"),
              "aac," + std::to_string(packetsOf(dir.write("adts", adts)).size()));

    // Without sound, two seconds of pictures go out with tables that name none.
    Writer silent(ConvertType::Ts);
    Bytes pictures;
    for (int i = 0; i < 50; ++i)
        append(pictures, silent.picture(kPicture, i ? FrameSubType::P : FrameSubType::I));
    EXPECT_EQ(pictures.size(), 50u * 188 + 2u * 188 * 5);
    EXPECT_EQ(copyOf(ByteView(pictures).subspan(188 + 5, 17)), fromHex("02b012 0001 c1 0000 e012f000 1be012f000"));
}

// Sound that follows the first picture starts with it, at every rate. Sound encoded here is heard as much later as
// the filter banks of Layer II delay it, 481 samples at 16 kHz: the pictures start as much later.
TEST(ConvToTS, ShowsTheFirstPictureWhenTheSoundAfterItIsHeard)
{
    const std::vector<MediaPacket> mp2 = packetsOf(toneFixture("mp2", 16000));
    struct Case {
        EncodeType codec;
        Bytes sound;
        int sampleRate;
        double shownAfter;
    };
    const Case cases[] = {
        {EncodeType::MpegAudio, joined({mp2[0].data, mp2[1].data, mp2[2].data}), 16000, 0},
        {EncodeType::G711A, Bytes(8000, 0xd5), 8000, 481.0 / 16000},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(int(each.codec));
        Writer writer(ConvertType::Ts);
        Bytes written = writer.picture(kPicture, FrameSubType::I, 10);
        append(written, writer.sound(each.sound, each.codec, each.sampleRate, 8));
        for (int i = 0; i < 4; ++i)
            append(written, writer.picture(kPicture, FrameSubType::P, 10));
        const TempDir dir;
        const std::string path = dir.write("ts", written);
        const double video = std::stod(probe(path, "v", "start_time"));
        EXPECT_NEAR(video - std::stod(probe(path, "a", "start_time")), each.shownAfter, 0.0001);
    }
}

TEST(ConvToTS, CarriesAc3AsItIsUnderItsRegistration)
{
    const std::string source = fixture("-f lavfi -i sine=f=440:r=48000:d=0.5 -c:a ac3", "ac3");
    Writer writer(ConvertType::Ts);
    writer.picture(kPicture);
    const Bytes released = writer.sound(readFile(source), EncodeType::Ac3, 48000);
    ASSERT_GT(released.size(), 3u * 188);
    EXPECT_EQ(copyOf(ByteView(released).subspan(188 + 5, 28)),
              fromHex("02b01d 0001 c1 0000 e012f000 1be012f000 81e013f006 050441432d33"));
    const TempDir dir;
    const std::string path = dir.write("ts", released);
    EXPECT_EQ(probe(path, "a", "codec_name,sample_rate,nb_read_packets -count_packets"),
              "ac3,48000," + std::to_string(packetsOf(source).size()));
}

TEST(ConvToTS, TimesMpegAudioByItsOwnFrames)
{
    const std::vector<MediaPacket> frames = packetsOf(toneFixture("mp2", 44100));
    Writer writer(ConvertType::Ts);
    writer.sound(frames[0].data, EncodeType::MpegAudio);
    writer.picture(kPicture);
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        const Bytes packets = writer.sound(joined({frames[i].data, frames[i + 1].data}), EncodeType::MpegAudio, 0);
        const auto first = MediaBase::Ts::parsePacket(ByteView(packets).subspan(i % 20 == 0 ? 2 * 188 : 0));
        ASSERT_EQ(first.value().pcr, i * 1152 * 90'000 / 44100);
    }
}

TEST(FLVStreamConv, AnnouncesEightBitSoundAsTheSixteenBitsThatItBecomes)
{
    Writer writer(ConvertType::FlvStream);
    writer.picture(kPicture);
    // The picture waits for the first sound, which follows it.
    const Bytes written = writer.sound(fromHex("80 ff"), EncodeType::Pcm8, 11025, 8);
    const Bytes tag = fromHex("08 000005 00000000 000000 36 0000 007f 00000010");
    ASSERT_GT(written.size(), tag.size());
    EXPECT_EQ(copyOf(ByteView(written).last(tag.size())), tag);
}

/// The writers that hold the first pictures until the first sound place sound that starts ahead of them before them.
/// The answer for that sound is what became of it, not of the picture written after it: sound that a writer cannot
/// take is not counted as written.
TEST(WritersThatWaitForTheSound, AnswerForTheSoundThatEndsTheWait)
{
    const Bytes second(8000, 0xd5);
    for (const ConvertType type :
         {ConvertType::AviFile, ConvertType::AsfFile, ConvertType::FlvFile, ConvertType::ZvPsFile}) {
        for (const auto& [codec, taken] : {std::pair{EncodeType::G711A, true}, {EncodeType::G7221, false}}) {
            Writer writer(type);
            StreamParser::ParserFrameInfo picture{FrameType::Video, FrameSubType::I, EncodeType::H264};
            picture.presentationTime = 9000;
            writer.convert(picture, kPicture, 25);
            StreamParser::ParserFrameInfo sound{.frameType = FrameType::Audio,
                                                .encodeType = codec,
                                                .sampleRate = 8000,
                                                .bitsPerSample = 8,
                                                .channels = 1};
            sound.presentationTime = 0;
            sound.setPayload(second);
            const bool answered = writer.converter->inputFrame(sound);
            EXPECT_EQ(answered || writer.converter->wroteEarlySound(), taken)
                << static_cast<int>(type) << ", sound of codec " << static_cast<int>(codec);
        }
    }
}

} // namespace

} // namespace Zarvo::Test
