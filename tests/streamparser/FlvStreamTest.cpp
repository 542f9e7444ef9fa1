/*
 * Checks the FLV parser on files muxed by ffmpeg and on tags put together by hand, then converts
 * FLV and TS files to MP4 and decodes the result. The muxed files show that no picture or sound is
 * lost, however the input is divided. The handmade tags cover what a muxer does not write: a
 * repeated configuration, a unit longer than its tag and a wrong trailing size.
 */
#include "Containers.h"
#include "mediabase/ByteWriter.h"
#include "support/Process.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;

namespace {

// A tag is 11 bytes of header, the data and the size of both. The time is written as its lower 24
// bits, 020304, followed by the top byte 01, which makes 0x01020304. sizeError falsifies only the
// trailing size.
Bytes tag(uint8_t type, ByteView data, int sizeError = 0)
{
    Bytes bytes{type};
    MediaBase::ByteWriter out(bytes);
    out.be24(data.size());
    out.bytes(fromHex("020304 01 000000"));
    out.bytes(data);
    out.be32(11 + data.size() + sizeError);
    return bytes;
}

/// The unit with a length in place of its start code.
Bytes withLength(Bytes unit)
{
    // Overwrites the first four bytes, so the unit must have a long start code, as those of
    // h264Units do; its size stays the same.
    MediaBase::ByteWriter(MutableByteView(unit)).be32(unit.size() - 4);
    return unit;
}

std::string muxed(const std::string& extension)
{
    return fixture("-i " + timedClip(VideoCodec::H264) + " -i " + toneFixture("adts", 16000, 1.2) + " -c copy",
                   extension);
}

} // namespace

TEST(FlvStream, GivesAllThePicturesAndAudioThatFfmpegMuxed)
{
    const auto records = parseInAnyPieces(readFile(muxed("flv")));
    expectShortClip(records, VideoCodec::H264, 0);
    expectAudio(records, toneFixture("adts", 16000, 1.2), 0);
    // Five pictures of 40 ms each come before this one.
    EXPECT_EQ(only(records, FrameType::Video).at(5).info.timestamp, 200);
    const Info audio = only(records, FrameType::Audio).at(0).info;
    EXPECT_EQ(std::tuple(audio.streamType, audio.sampleRate, audio.sequence), std::tuple(StreamType::Flv, 16000, 1));
}

TEST(FlvStream, PassesSorensonPicturesOn)
{
    const std::string path = fixture("-i " + shortClip(VideoCodec::H264) + " -frames:v 3 -c:v flv1", "flv");
    const auto records = Parser().parse(readFile(path));
    ASSERT_EQ(records.size(), 3u);
    const Info& info = records[1].info;
    EXPECT_EQ(records[1].payload, packetsOf(path).at(1).data);
    EXPECT_EQ(std::tuple(info.encodeType, info.frameSubType, info.width),
              std::tuple(EncodeType::SorensonH263, FrameSubType::P, 160));
}

TEST(FlvStream, AKeyFrameCarriesEveryConfigurationAndNothingOfTheNextTag)
{
    const auto& [sps, pps, idr, inter] = h264Units();
    const Bytes spsField = withLength(sps);
    const Bytes ppsField = withLength(pps);
    // The configuration wants lengths of 16 bits, so subspan(2) leaves out the upper half of the
    // 32-bit length; that holds for units below 64 KiB. FF states lengths of four bytes for the
    // pictures, and E1 a single SPS.
    const Bytes configuration = tag(9, concat({fromHex("17 00 000000 01 64000B FF E1"), ByteView(spsField).subspan(2),
                                               fromHex("01"), ByteView(ppsField).subspan(2)}));
    // The key frame ends with a unit that claims 8 bytes but has one, and it must be left out
    // rather than filled from the next tag. The picture after it has a trailing size that is 1 too
    // large: its payload is still delivered, but with the status NoFrame. The last tag only ends
    // the sequence and gives no record.
    const auto records = parseInAnyPieces(
        concat({configuration, configuration,
                tag(9, concat({fromHex("17 01 000000"), withLength(idr), fromHex("00000008 41")})),
                tag(9, concat({fromHex("27 01 000000"), withLength(inter)}), 1), tag(9, fromHex("17 02 000000"))}),
        StreamType::Flv);
    ASSERT_EQ(fieldOf(records, &Info::frameStatus), (std::vector{FrameStatus::Good, FrameStatus::NoFrame}));
    EXPECT_EQ(records[0].payload, concat({sps, sps, pps, pps, idr}));
    EXPECT_EQ(records[1].payload, inter);
    EXPECT_EQ(records[1].info.timestamp, 0x01020304);
}

TEST(FlvStream, DescribesAudioByItsFormatByte)
{
    // The format byte holds four bits of codec, two of rate, one of sample size and one of
    // channels. 0x3F is codec 3, 44100 Hz, 16 bits, stereo; 0x34 is the same codec with 8 bits,
    // which changes its type from 16 to 7. 0x72 has rate code 0, yet its codec means 8000 Hz.
    const std::tuple<uint8_t, int, int, int, int> cases[] = {
        {0x3F, 16, 44100, 16, 2}, {0x34, 7, 11025, 8, 1}, {0x72, 14, 8000, 16, 1}, {0x2A, 33, 22050, 16, 1}};
    for (const auto& expected : cases) {
        const uint8_t format = std::get<0>(expected);
        const Record record = Parser(StreamType::Flv).parse(tag(8, concat({Bytes{format}, noise(20)}))).at(0);
        const Info& info = record.info;
        EXPECT_EQ(std::tuple(format, int(info.encodeType), info.sampleRate, info.bitsPerSample, info.channels),
                  expected);
        EXPECT_EQ(record.payload, noise(20));
        // The header's 11 bytes, the format byte and 20 bytes of sound; the trailing size is not
        // part of the frame.
        EXPECT_EQ(record.frame.size(), 32u);
    }

    // MP3 at 48 kHz, which no rate code can say, in two channels.
    const Bytes mp3 = concat({fromHex("FF FB 94 44"), noise(380)});
    // 2E claims 44100 Hz and one channel, but the header of the MP3 frame itself wins.
    const Info info = Parser(StreamType::Flv).parse(tag(8, concat({fromHex("2E"), mp3}))).at(0).info;
    EXPECT_EQ(std::tuple(int(info.encodeType), info.sampleRate, info.channels), std::tuple(33, 48000, 2));

    const Bytes aac = tag(8, concat({fromHex("AF 01"), noise(300)}));
    const auto records = Parser(StreamType::Flv).parse(concat({aac, tag(8, fromHex("AF 00 1210")), aac}));
    ASSERT_EQ(records.size(), 1u) << "a frame before the configuration cannot be described";
    // The ADTS header is made from the configuration 1210: AAC-LC, 44100 Hz, two channels. It
    // carries the length with its own seven bytes, 307, whose bits are spread over 80 26 7F.
    EXPECT_EQ(records[0].payload, concat({fromHex("FF F1 50 80 26 7F FC"), noise(300)}));
}

TEST(Containers, TsAndFlvConvertToAnMp4ThatPlays)
{
    // The number is how many pictures may be missing at the end: none for FLV, two for TS.
    for (const auto& [extension, heldBack] : {std::pair("flv", 0u), std::pair("ts", 2u)}) {
        const TempDir folder;
        const std::string mp4 = folder.file("out.mp4");
        outputOf(buildPath("bin/zv-convert") + " --to mp4 " + muxed(extension) + " " + mp4);

        const auto pictures = pictureMd5s(mp4);
        auto source = pictureMd5s(shortClip(VideoCodec::H264));
        EXPECT_GE(pictures.size() + heldBack, source.size()) << extension;
        source.resize(pictures.size());
        EXPECT_EQ(pictures, source) << extension;

        const std::string sound = outputOf(kFfmpeg + "-i " + mp4 + " -f s16le -");
        const std::string tone = outputOf(kFfmpeg + "-i " + toneFixture("adts", 16000, 1.2) + " -f s16le -");
        // The converted sound may end early, so it need only be a beginning of the tone; asking
        // for more than half keeps an empty one from passing.
        EXPECT_GT(sound.size(), tone.size() / 2) << extension;
        EXPECT_TRUE(tone.starts_with(sound)) << extension;
    }
}
