#include "streamconvertor/formats/PixelShape.h"
#include "Conversion.h"
#include "mediabase/H264Headers.h"
#include "mediabase/H265Headers.h"
#include "mediabase/NalUnits.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/Process.h"

#include <gtest/gtest.h>

namespace Zarvo::Test {

namespace {

using StreamConvertor::CPixelShapeInHeaders;
using StreamParser::EncodeType;

struct Shaped {
    Bytes stream;
    bool leftOut = false;
};

/// A whole elementary stream taken as one picture whose container states pixels of `width` by `height`.
Shaped shaped(ByteView stream, EncodeType codec, int width, int height)
{
    StreamParser::ParserFrameInfo frame;
    frame.frameType = StreamParser::FrameType::Video;
    frame.encodeType = codec;
    frame.pixelAspectWidth = width;
    frame.pixelAspectHeight = height;
    frame.setFrameAndPayload(stream);
    CPixelShapeInHeaders shape;
    const ByteView out = shape.shaped(frame).payloadBytes();
    return {Bytes(out.begin(), out.end()), shape.leftOut()};
}

/// The units that begin with a start code byte or NAL header for which `wanted` holds.
template <class Wanted>
std::vector<Bytes> unitsOf(ByteView stream, Wanted wanted)
{
    std::vector<Bytes> units;
    MediaBase::NalReader reader(stream);
    while (const auto unit = reader.next()) {
        if (wanted((*unit)[0]))
            units.emplace_back(unit->begin(), unit->end());
    }
    return units;
}

bool isH264Sps(uint8_t header)
{
    return MediaBase::h264NalType(header) == MediaBase::H264Nal::kSps;
}

bool isH265Sps(uint8_t header)
{
    return MediaBase::h265NalType(header) == MediaBase::H265Nal::kSps;
}

std::string sampleAspectOf(ByteView stream, const std::string& demuxer)
{
    const TempDir folder;
    const std::string probed =
        outputOf("ffprobe -v error -f " + demuxer + " -show_entries stream=sample_aspect_ratio -of csv=p=0 " +
                 folder.write("stream", stream));
    return probed.substr(0, probed.find_first_of(",\n"));
}

/// Bits written as text, "1011 0", into bytes, the last one filled with zeros.
Bytes bitsOf(std::string_view text)
{
    Bytes bytes;
    size_t count = 0;
    for (const char bit : text) {
        if (bit != '0' && bit != '1')
            continue;
        if (count % 8 == 0)
            bytes.push_back(0);
        bytes.back() |= static_cast<uint8_t>((bit - '0') << (7 - count % 8));
        ++count;
    }
    return bytes;
}

} // namespace

TEST(PixelShapeInHeaders, SpsGetsTheShapeBitForBitAsFfmpegsMetadataFilterWritesIt)
{
    struct Case {
        VideoCodec codec;
        std::string encoder;
        std::string sampleAspect;
    };
    // Of H.264: cropped sizes, scaling matrices, 4:4:4, fields, HRD parameters in the VUI, and a shape that the SPS
    // already states otherwise. Of H.265: a cropped size, a shape already stated, and HRD parameters.
    const std::string x265 = "-x265-params log-level=none";
    const std::vector<Case> cases = {
        {VideoCodec::H264, "-profile:v baseline", "4/3"},
        {VideoCodec::H264, "-profile:v high -x264-params cqm=jvt", "64/45"},
        {VideoCodec::H264, "-pix_fmt yuv444p -vf setsar=7/5", "4/3"},
        {VideoCodec::H264, "-flags +ildct+ilme -x264-params interlaced=1", "40/33"},
        {VideoCodec::H264, "-b:v 400k -maxrate 400k -bufsize 800k -x264-params nal-hrd=vbr", "16/11"},
        {VideoCodec::H265, x265, "4/3"},
        {VideoCodec::H265, x265 + " -vf setsar=7/5", "64/45"},
        {VideoCodec::H265, "-b:v 400k " + x265 + ":hrd=1:vbv-bufsize=800:vbv-maxrate=400", "16/11"},
    };
    for (const auto& [codec, encoder, sampleAspect] : cases) {
        SCOPED_TRACE(encoder + " as " + sampleAspect);
        const bool h264 = codec == VideoCodec::H264;
        const std::string format = h264 ? "h264" : "hevc";
        const auto isSps = h264 ? isH264Sps : isH265Sps;
        const std::string source = videoFixture({.codec = codec,
                                                 .width = 322,
                                                 .height = 180,
                                                 .frames = 30,
                                                 .keyInterval = 10,
                                                 .encoderArguments = encoder});
        const Bytes expected = readFile(fixture("-i " + source + " -c copy -bsf:v " + format +
                                                    "_metadata=sample_aspect_ratio=" + sampleAspect + " -f " + format,
                                                format));
        const size_t slash = sampleAspect.find('/');
        const int width = std::stoi(sampleAspect.substr(0, slash));
        const int height = std::stoi(sampleAspect.substr(slash + 1));
        const Shaped result = shaped(readFile(source), h264 ? EncodeType::H264 : EncodeType::H265, width, height);
        EXPECT_FALSE(result.leftOut);
        const std::vector<Bytes> parameterSets = unitsOf(result.stream, isSps);
        ASSERT_EQ(parameterSets.size(), 3u);
        EXPECT_EQ(parameterSets, unitsOf(expected, isSps));
        EXPECT_EQ(pictureMd5s(result.stream, codec), pictureMd5s(readFile(source), codec));
        EXPECT_EQ(sampleAspectOf(result.stream, format), std::string(sampleAspect).replace(slash, 1, ":"));
        const TempDir folder;
        EXPECT_NEAR(pixelAspectInGStreamer(folder.write("shaped." + format, result.stream)), double(width) / height,
                    0.001);
    }
}

TEST(PixelShapeInHeaders, H264SpsWithoutVuiGetsOneThatStatesOnlyTheShape)
{
    // Baseline, 320 by 240, pictures counted by type 2: seq_parameter_set_id 0, log2_max_frame_num_minus4 0,
    // pic_order_cnt_type 2, one reference frame, no gaps, 20 by 15 macroblocks, frames only, direct 8x8, no cropping.
    const std::string fields = "1 1 011 010 0 000010100 0001111 1 1 0";
    const Bytes head = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E};
    Bytes without = head;
    append(without, bitsOf(fields + " 0 1"));
    // The VUI: its flag, aspect_ratio_info_present_flag, aspect_ratio_idc 14 (4:3), then eight flags of absent fields.
    Bytes with = head;
    append(with, bitsOf(fields + " 1 1 00001110 00000000 1"));

    EXPECT_EQ(shaped(without, EncodeType::H264, 4, 3).stream, with);
    // Pixels shaped as unstated ones are, and an SPS that states the shape, stay as they are.
    EXPECT_EQ(shaped(without, EncodeType::H264, 1, 1).stream, without);
    EXPECT_EQ(shaped(with, EncodeType::H264, 8, 6).stream, with);
}

/// Ten pictures 720 wide that ffmpeg's MPEG-1 encoder makes.
std::string mpeg1Fixture(int height = 576)
{
    return fixture("-f lavfi -i testsrc2=s=720x" + std::to_string(height) +
                       ":r=25 -frames:v 10 -c:v mpeg1video -f "
                       "mpeg1video",
                   "m1v");
}

TEST(PixelShapeInHeaders, Mpeg4AndMpeg2HeadersStateTheShapeThatFfprobeReads)
{
    struct Case {
        VideoCodec codec;
        std::string source;
        std::string demuxer;
        int width;
        int height;
        std::string expected; ///< As ffprobe reads it.
    };
    // MPEG-4 by an index of its table and in two bytes of its own; MPEG-2 by the display aspect of 720 by 576 as 16:9;
    // MPEG-1 by its pel aspect of 16:9 pictures of 625 and 525 lines.
    const std::string mpeg4 = videoFixture({.codec = VideoCodec::Mpeg4, .width = 720, .height = 576, .frames = 10});
    const std::vector<Case> cases = {
        {VideoCodec::Mpeg4, mpeg4, "m4v", 12, 11, "12:11"},
        {VideoCodec::Mpeg4, mpeg4, "m4v", 64, 45, "64:45"},
        {VideoCodec::Mpeg2, videoFixture({.codec = VideoCodec::Mpeg2, .width = 720, .height = 576, .frames = 10}),
         "mpegvideo", 64, 45, "64:45"},
        {VideoCodec::Mpeg2, mpeg1Fixture(), "mpegvideo", 64, 45, "64:45"},
        {VideoCodec::Mpeg2, mpeg1Fixture(480), "mpegvideo", 32, 27, "32:27"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source + " as " + test.expected);
        const Bytes source = readFile(test.source);
        const EncodeType encodeType = test.codec == VideoCodec::Mpeg4 ? EncodeType::Mpeg4 : EncodeType::Mpeg2;
        const Shaped result = shaped(source, encodeType, test.width, test.height);
        EXPECT_FALSE(result.leftOut);
        EXPECT_EQ(result.stream.size(), source.size() + (test.width == 64 && test.codec == VideoCodec::Mpeg4 ? 2 : 0));
        EXPECT_EQ(sampleAspectOf(result.stream, test.demuxer), test.expected);
        EXPECT_EQ(pictureMd5s(result.stream, test.codec), pictureMd5s(source, test.codec));
    }
}

TEST(PixelShapeInHeaders, TellsOfAShapeThatTheHeadersCannotState)
{
    // MPEG-2 states the display's aspect, 4:3, 16:9 or 2.21:1 only, and MPEG-1 the pixels of 16:9 pictures of 625 and
    // 525 lines.
    const Bytes mpeg2 = readFile(videoFixture({.codec = VideoCodec::Mpeg2, .width = 720, .height = 576, .frames = 2}));
    const Bytes mpeg1 = readFile(mpeg1Fixture());
    for (const auto& [stream, width, height] :
         {std::tuple(mpeg2, 5, 4), std::tuple(mpeg1, 16, 15), std::tuple(mpeg1, 40, 33)}) {
        const Shaped odd = shaped(stream, EncodeType::Mpeg2, width, height);
        EXPECT_TRUE(odd.leftOut);
        EXPECT_EQ(odd.stream, stream);
    }
}

} // namespace Zarvo::Test
