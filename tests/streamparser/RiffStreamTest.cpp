#include "Containers.h"
#include "mediabase/Adts.h"
#include "mediabase/ByteWriter.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <map>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;

namespace {

Bytes chunk(std::string_view id, ByteView data, std::optional<uint32_t> statedSize = {})
{
    Bytes bytes = copyOf(asBytes(id));
    MediaBase::ByteWriter out(bytes);
    out.le32(statedSize.value_or(data.size()));
    out.bytes(data);
    out.fill(data.size() % 2);
    return bytes;
}

std::tuple<int, int, int, int> audioFormatOf(const std::vector<Record>& records)
{
    const Info info = only(records, FrameType::Audio).at(0).info;
    return {int(info.encodeType), info.sampleRate, info.bitsPerSample, info.channels};
}

std::string tone(const std::string& arguments, const std::string& extension)
{
    return fixture("-f lavfi -i sine=r=16000:d=0.5 " + arguments, extension);
}

struct AviCase {
    VideoCodec video;
    EncodeType videoType;
    std::string audio;
    std::tuple<int, int, int, int> audioFormat;
};

class AviCodec : public testing::TestWithParam<AviCase> {};

/// The time at which ffmpeg shows the picture of each chunk, by the chunk's place in the file. It leaves those that it
/// still holds back at the end untimed.
std::map<double, double> shownTimesByPlace(const std::string& path)
{
    std::map<double, double> times;
    for (const auto& [time, place] :
         probedPairs(path, "-select_streams v -show_entries frame=pkt_pos,best_effort_timestamp_time"))
        times[place] = time;
    return times;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(, AviCodec,
                         testing::Values(AviCase{VideoCodec::H264, EncodeType::H264Device, "s16le", {16, 8000, 16, 1}},
                                         AviCase{VideoCodec::Mpeg4, EncodeType::Mpeg4, "alaw", {14, 8000, 8, 1}},
                                         AviCase{VideoCodec::Jpeg, EncodeType::Jpeg, "mulaw", {22, 8000, 8, 1}}),
                         [](const auto& info) { return info.param.audio; });

TEST_P(AviCodec, GivesAllThePicturesAndAudioThatFfmpegMuxed)
{
    const AviCase& test = GetParam();
    const std::string audio = toneFixture(test.audio);
    const auto records = parseInAnyPieces(readFile(
        fixture("-r 25 -i " + shortClip(test.video) + " -f " + test.audio + " -ar 8000 -i " + audio + " -c copy -r 25",
                "avi")));
    expectShortClip(records, test.video, 0);
    expectAudio(records, audio, 0);
    EXPECT_EQ(only(records, FrameType::Video).at(1).info.encodeType, test.videoType);
    EXPECT_EQ(audioFormatOf(records), test.audioFormat);
}

TEST(AviStream, CountsBitsForOneChannelAndNamesNoCodecForUnknownAudio)
{
    EXPECT_EQ(audioFormatOf(Parser().parse(readFile(tone("-ac 2 -c pcm_s16le", "avi")))), std::tuple(16, 16000, 16, 2));
    for (const std::string codec : {"wmav2", "pcm_f32le"})
        EXPECT_EQ(std::get<0>(audioFormatOf(Parser().parse(readFile(tone("-c " + codec, "avi"))))), 0) << codec;
    // The extensible format names PCM by its sub-format.
    EXPECT_EQ(audioFormatOf(Parser().parse(readFile(tone("-c pcm_s24le", "avi")))), std::tuple(16, 16000, 24, 1));
    // MPEG audio, AC-3 and IMA ADPCM are known, and keep the rate that they state.
    EXPECT_EQ(std::get<0>(audioFormatOf(Parser().parse(readFile(tone("-c mp2", "avi"))))), 31);
    const auto ac3 = audioFormatOf(Parser().parse(readFile(tone("-c ac3", "avi"))));
    EXPECT_EQ(std::pair(std::get<0>(ac3), std::get<1>(ac3)), std::pair(49, 32000));
    const auto adpcm = audioFormatOf(Parser().parse(readFile(tone("-c adpcm_ima_wav", "avi"))));
    EXPECT_EQ(std::pair(std::get<0>(adpcm), std::get<1>(adpcm)), std::pair(9, 16000));
}

// AVI holds AAC's bare access units behind a format that ends in its AudioSpecificConfig; readers of the frames get
// them with ADTS headers, under each of the tags that muxers write.
TEST(AviStream, GivesAacWithItsHeaders)
{
    const std::string path = tone("-c:a aac", "avi");
    const auto unitsOf = [](ByteView adts) {
        std::vector<Bytes> units;
        for (const ByteView unit : MediaBase::adtsAccessUnits(adts))
            units.push_back(copyOf(unit));
        return units;
    };
    const std::vector<Bytes> muxed = unitsOf(asBytes(outputOf(kFfmpeg + "-i " + path + " -c copy -f adts -")));
    ASSERT_GT(muxed.size(), 5u);
    Bytes file = readFile(path);
    const size_t format = asText(file).find("strf", asText(file).find("auds")) + 8;
    for (const uint16_t tag : {0x00FF, 0x1601, 0x706D}) {
        file[format] = uint8_t(tag);
        file[format + 1] = uint8_t(tag >> 8);
        const auto records = Parser().parse(file);
        EXPECT_EQ(audioFormatOf(records), std::tuple(int(EncodeType::Aac), 16000, 16, 1)) << tag;
        std::vector<Bytes> units;
        for (const Record& record : only(records, FrameType::Audio)) {
            ASSERT_TRUE(MediaBase::parseAdtsHeader(record.payload)) << tag;
            const std::vector<Bytes> each = unitsOf(record.payload);
            units.insert(units.end(), each.begin(), each.end());
        }
        EXPECT_EQ(units, muxed) << tag;
    }
}

// Files pack G.726's code words high bits first, the frames as RTP does. G.729 comes under its own tag, and under that
// of the kit's first files.
TEST(AviStream, GivesSpeechInTheFramesOrderAndNamesG729ByBothTags)
{
    for (const auto& [bitRate, codec] : {std::pair("32k", EncodeType::G726At32), {"24k", EncodeType::G726At24}}) {
        const std::string sine = "-f lavfi -i sine=r=8000:d=0.5 -c:a ";
        const auto records = Parser().parse(readFile(fixture(sine + "adpcm_g726 -b:a " + bitRate, "avi")));
        EXPECT_EQ(std::get<0>(audioFormatOf(records)), int(codec)) << bitRate;
        Bytes words;
        for (const Record& record : only(records, FrameType::Audio))
            words.insert(words.end(), record.payload.begin(), record.payload.end());
        EXPECT_EQ(words, readFile(fixture(sine + "g726le -b:a " + bitRate + " -f g726le", "g726"))) << bitRate;
    }
    Bytes file = readFile(fixture("-f lavfi -i sine=r=8000:d=0.5 -c:a adpcm_g726", "avi"));
    const size_t format = asText(file).find("strf", asText(file).find("auds")) + 8;
    for (const uint16_t tag : {0x0083, 0x0044}) {
        file[format] = uint8_t(tag);
        file[format + 1] = uint8_t(tag >> 8);
        EXPECT_EQ(std::get<0>(audioFormatOf(Parser().parse(file))), int(EncodeType::G729)) << tag;
    }
}

TEST(AviStream, ReadsChunksWithoutAHeaderAndMarksTheDamagedOnes)
{
    using enum FrameStatus;
    const auto& [sps, pps, idr, inter] = h264Units();
    const Bytes cut = chunk("01wb", Bytes(20, 0x55), 10);
    const auto records =
        parseInAnyPieces(concat({chunk("01dc", concat({sps, pps, idr})), chunk("00dc", {}), chunk("01wb", noise(7)),
                                 chunk("LIST", asBytes("rec ")), chunk("00dc", sps), cut,
                                 chunk("01wb", noise(8), 0xF0000000), chunk("ix00", chunk("01wb", noise(8))),
                                 chunk("00db", inter), chunk("idx1", {}), chunk("01wb", noise(8)), chunk("JUNK", {})}),
                         StreamType::Avi);
    ASSERT_EQ(fieldOf(records, &Info::frameStatus), (std::vector{Good, Good, BadPayload, NoFrame, NoFrame, Good}));
    EXPECT_EQ(records[1].payload, noise(7));
    EXPECT_EQ(records[3].payload, cut);
    const Info& last = records[5].info;
    EXPECT_EQ(std::tuple(last.encodeType, last.frameSubType, last.width, last.sequence),
              std::tuple(EncodeType::H264Device, FrameSubType::P, 160, 2));
}

// A muxer that copies the stream from TS ends a chunk with the first zero of the start code of the next one's
// picture: the picture goes out without it, so that no writer puts it in front of the next.
TEST(AviStream, LeavesTheNextStartCodesZeroOutOfAPicture)
{
    const auto& [sps, pps, idr, inter] = h264Units();
    const Bytes zero(1, 0);
    const ByteView shortInter = ByteView(inter).subspan(1); // behind 00 00 01
    const auto records = parseInAnyPieces(
        concat({chunk("00dc", concat({sps, pps, idr, zero})), chunk("00dc", concat({shortInter, zero, zero})),
                chunk("00dc", inter), chunk("idx1", {})}),
        StreamType::Avi);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].payload, concat({sps, pps, idr}));
    EXPECT_EQ(records[1].payload, copyOf(shortInter));
    EXPECT_EQ(records[2].payload, inter);
}

TEST(AviStream, GoesOnBehindTheOldIndexOfAnOpenDmlFile)
{
    Bytes file = concat({readFile(tone("-c pcm_s16le", "avi")), chunk("RIFF", asBytes("AVIX")),
                         chunk("00wb", noise(100)), chunk("ix00", noise(8))});
    EXPECT_NE(Parser().parse(file).back().payload, noise(100));

    // ffmpeg reserves the place of the super index with a JUNK chunk.
    std::ranges::copy(asBytes("indx"), file.begin() + ptrdiff_t(asText(file).find("JUNK")));
    EXPECT_EQ(parseInAnyPieces(file).back().payload, noise(100));
}

TEST(AviStream, TimesThePicturesAsThePlayersShowThem)
{
    // The chunks hold the pictures in the order decoded, one frame apart, and an empty chunk is a frame left out;
    // ffmpeg shows each picture as late as the pictures that its decoder holds back.
    // Each case: the rate, then the encoder.
    const std::string leftOut = "50 -vf 'select=lt(t\\,0.8)*not(mod(n\\,2))+gte(t\\,0.8)' -fps_mode vfr ";
    const std::string encoders[] = {
        "25 -c:v libx264 -bf 2", "25 -c:v libx264 -bf 3 -b_strategy 0 -g 12", "25 -c:v mpeg4 -bf 2",
        "30000/1001 -c:v mpeg4 -bf 2", "25 -c:v mpeg2video -bf 2", "30000/1001 -c:v mpeg2video -bf 2 -g 9",
        "25 -c:v libx265 -x265-params log-level=none:bframes=3 -tag:v HEVC", "25 -c:v libx264 -bf 0",
        "30000/1001 -c:v mpeg4 -bf 0", leftOut + "-c:v libx264 -bf 0", leftOut + "-c:v mjpeg",
        // Pictures shown when a later one is decoded, past the frames left out between.
        leftOut + "-c:v libx264 -bf 2", leftOut + "-c:v mpeg2video -bf 2"};
    // But MPEG-2 without B pictures, whose sequence lets a decoder hold one back all the same: ffmpeg's decoder shows
    // each a frame late, where GStreamer shows it at its chunk, beside the sound, as ffmpeg's own copy into MOV does.
    // A lone picture, with no second one to tell whether the sequence reorders, is shown at its chunk too.
    const std::string inOrder[] = {"15 -c:v mpeg2video", leftOut + "-c:v mpeg2video", "25 -c:v mpeg2video -frames:v 1"};
    for (const std::string& encoder : inOrder) {
        const std::string path = fixture("-f lavfi -i testsrc2=size=160x120:duration=1.6:rate=" + encoder, "avi");
        const auto pictures = only(parseInAnyPieces(readFile(path), {}, true), FrameType::Video);
        const auto decoded = probedNumbers(path, "-select_streams v -show_entries packet=dts_time");
        ASSERT_EQ(pictures.size(), decoded.size()) << encoder;
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_NEAR(double(pictures[i].info.presentationTime) / 90000, decoded[i], 0.0001)
                << encoder << ", picture " << i;
            EXPECT_EQ(pictures[i].info.decodeTime, pictures[i].info.presentationTime) << encoder << ", picture " << i;
        }
    }
    std::vector<std::pair<std::string, std::string>> files; // what made each, and where it is
    for (const std::string& encoder : encoders)
        files.emplace_back(encoder, fixture("-f lavfi -i testsrc2=size=160x120:duration=1.6:rate=" + encoder, "avi"));
    // Copied from a transport stream, whose finer time base gives a chunk to every tick of twice the pictures' rate.
    for (const std::string encoder : {"libx264 -bf 2", "libx264 -bf 0", "mpeg2video -bf 2"}) {
        const std::string stream =
            fixture("-f lavfi -i testsrc2=size=160x120:duration=1.6:rate=25 -c:v " + encoder + " -f mpegts", "ts");
        files.emplace_back(encoder + ", copied", fixture("-i " + stream + " -c copy", "avi"));
    }
    for (const auto& [encoder, path] : files) {
        const auto pictures = only(parseInAnyPieces(readFile(path), {}, true), FrameType::Video);
        const auto places = probedNumbers(path, "-select_streams v -show_entries packet=pos");
        const auto decoded = probedNumbers(path, "-select_streams v -show_entries packet=dts_time");
        const auto shown = shownTimesByPlace(path);
        ASSERT_EQ(pictures.size(), places.size()) << encoder;
        ASSERT_EQ(pictures.size(), decoded.size()) << encoder;
        ASSERT_GE(shown.size() + 3, pictures.size()) << encoder;
        for (size_t i = 0; i < pictures.size(); ++i) {
            const Info& picture = pictures[i].info;
            if (shown.contains(places[i])) {
                EXPECT_NEAR(double(picture.presentationTime) / 90000, shown.at(places[i]), 0.0001)
                    << encoder << ", picture " << i;
            }
            EXPECT_NEAR(double(picture.decodeTime) / 90000, decoded[i], 0.0001) << encoder << ", picture " << i;
        }
    }
}

TEST(AviStream, GivesOutTheSoundThatRunsOnAfterTheLastPicture)
{
    // The last pictures wait for later ones that never come; the sound behind them is not held until the end.
    const std::string path = fixture("-f lavfi -i testsrc2=size=160x120:duration=0.4:rate=25 -f lavfi -i "
                                     "sine=duration=40:sample_rate=16000 -c:v libx264 -bf 2 -c:a pcm_s16le",
                                     "avi");
    const Bytes file = readFile(path);
    const auto ended = Parser().parse(file, 4096, true);
    const auto before = Parser().parse(file, 4096);
    EXPECT_GT(only(ended, FrameType::Audio).size(), 600);
    EXPECT_GE(before.size() + 501, ended.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ended.begin()));
}

TEST(WavStream, CutsTheDataChunkAndNothingBehindIt)
{
    const auto records = parseInAnyPieces(concat({readFile(tone("", "wav")), chunk("LIST", noise(5000))}));
    expectAudio(records, tone("-f s16le", "pcm"), 0);
    EXPECT_EQ(fieldOf(records, &Info::payloadLength), (Numbers{4096, 4096, 4096, 3712}));
    EXPECT_EQ(fieldOf(records, &Info::sequence), (Numbers{1, 2, 3, 4}));
    EXPECT_EQ(audioFormatOf(records), std::tuple(16, 16000, 16, 1));

    const auto blocks = parseInAnyPieces(readFile(tone("-ac 2 -c adpcm_ima_wav -block_size 512", "wav")));
    EXPECT_EQ(fieldOf(blocks, &Info::payloadLength), Numbers(16, 512));
    EXPECT_EQ(audioFormatOf(blocks), std::tuple(9, 16000, 16, 2));

    for (const auto& [codec, type] : {std::pair("pcm_alaw", EncodeType::G711A), {"pcm_mulaw", EncodeType::G711U}}) {
        const auto coded =
            parseInAnyPieces(readFile(fixture("-f lavfi -i sine=r=8000:d=1 -c " + std::string(codec), "wav")));
        EXPECT_EQ(audioFormatOf(coded), std::tuple(int(type), 8000, 8, 1)) << codec;
    }
}

TEST(WavStream, KeepsNothingThatItWillNeverDeliver)
{
    const Bytes file = readFile(tone("", "wav"));
    const Bytes megabyte(1 << 20, 0x55);
    for (const size_t size : {size_t{36}, file.size()}) {
        const Parser parser(StreamType::Wav);
        parser.input(ByteView(file).first(size));
        for (int i = 0; i < 70; ++i)
            ASSERT_EQ(parser.input(megabyte), kOk);
    }
}
