/*
 * Parses the headers of real clips in H.264, H.265, MPEG-4 and MPEG-2, and compares sizes, rates,
 * reorder depths and picture kinds with what the encoder was asked for or ffprobe reports. Encoder
 * options are chosen to bring optional fields into the headers, since a parser that steps over one
 * wrongly misreads what follows. Short hex strings cover fields and failures that are easier to
 * write by hand. The clips are read into memory and split into views of their units, which are
 * then parsed one by one.
 */
#include "mediabase/H264Headers.h"
#include "mediabase/H265Headers.h"
#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"
#include "support/Files.h"
#include "support/Media.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::MediaBase;
using namespace Zarvo::Test;

namespace {

// Neither 322 nor 178 is a multiple of 16, so codecs that code whole blocks must crop, and a
// parser that mixes up coded and shown size is caught.
Bytes clip(VideoCodec codec, const std::string& arguments, int frames = 1)
{
    return readFile(videoFixture({.codec = codec,
                                  .width = 322,
                                  .height = 178,
                                  .frameRate = 30,
                                  .frames = frames,
                                  .encoderArguments = arguments}));
}

// The units are views into the stream, so the caller must keep its bytes alive for as long as it
// uses them; a temporary Bytes must not be passed if the result is kept.
std::vector<ByteView> unitsOf(ByteView stream)
{
    std::vector<ByteView> units;
    NalReader reader(stream);
    while (const auto unit = reader.next())
        units.push_back(*unit);
    return units;
}

} // namespace

TEST(H264Headers, SpsGivesCodedAndCroppedSizeAndRateInEveryProfile)
{
    // The crop of 14 columns and 14 rows is stored in units that depend on the chroma format: 7
    // and 7 for 4:2:0, 7 and 14 for 4:2:2, 14 and 14 for 4:4:4. Baseline has no chroma field at
    // all, and 7/5 is not in the table of aspect ratios, so it is written out ahead of the frame
    // rate.
    for (const char* arguments : {"-profile:v baseline", "-profile:v high -preset fast -x264-params cqm=jvt",
                                  "-pix_fmt yuv422p10le", "-pix_fmt yuv444p -vf setsar=7/5"}) {
        SCOPED_TRACE(arguments);
        const Bytes stream = clip(VideoCodec::H264, arguments);
        const auto sps = parseH264Sps(unitsOf(stream).front());
        ASSERT_TRUE(sps);
        EXPECT_EQ(std::tuple(sps->codedWidth, sps->codedHeight, sps->width, sps->height, sps->frameRate),
                  std::tuple(336, 192, 322, 178, 30));
    }
}

TEST(VideoHeaders, SpsGivesThePicturesThatADecoderHoldsBackAsFfprobeCountsThem)
{
    // In H.264 the HRD parameters lie between the timing and the count, and must be passed over exactly.
    const std::vector<std::pair<VideoCodec, std::string>> cases = {
        {VideoCodec::H264, "-bf 0"},
        {VideoCodec::H264, "-bf 2"},
        {VideoCodec::H264, "-bf 3 -b_strategy 0"},
        {VideoCodec::H264, "-bf 2 -b:v 400k -maxrate 400k -bufsize 800k -x264-params nal-hrd=vbr"},
        {VideoCodec::H265, "-x265-params log-level=none:bframes=0"},
        {VideoCodec::H265, "-x265-params log-level=none:bframes=3:b-adapt=0"},
    };
    for (const auto& [codec, arguments] : cases) {
        SCOPED_TRACE(arguments);
        const std::string path = videoFixture({.codec = codec, .frames = 8, .encoderArguments = arguments});
        const std::vector<double> probed = probedNumbers(path, "-show_entries stream=has_b_frames");
        ASSERT_EQ(probed.size(), 1u);
        const Bytes stream = readFile(path);
        // Stays empty if no SPS turns up, which then fails the comparison instead of passing as 0.
        std::optional<int> reorder;
        for (const ByteView unit : unitsOf(stream)) {
            // Reading the first byte needs no check, as NalReader does not return empty units.
            // value() throws if the SPS is refused, and so fails the test.
            if (codec == VideoCodec::H264 && h264NalType(unit[0]) == H264Nal::kSps)
                reorder = parseH264Sps(unit).value().reorderFrames;
            if (codec == VideoCodec::H265 && h265NalType(unit[0]) == H265Nal::kSps)
                reorder = parseH265Sps(unit).value().reorderPictures;
        }
        EXPECT_EQ(reorder, static_cast<int>(probed.front()));
    }
}

TEST(H264Headers, InterlacedSpsDoublesTheHeightAndMakesSlicesNameTheirField)
{
    const Bytes stream = readFile(videoFixture({.frames = 1, .encoderArguments = "-flags +ildct"}));
    const auto sps = parseH264Sps(unitsOf(stream).front());
    ASSERT_TRUE(sps);
    // With frame_mbs_only at 0 the height is counted in steps of 32 lines: 240 needs 8 of them, so
    // 256 are coded. The crop unit doubles as well, to 4 lines, and 4 units take off the 16.
    EXPECT_EQ(std::tuple(sps->frameMbsOnly, sps->codedHeight, sps->height), std::tuple(false, 256, 240));

    // first_mb 0, slice type 5, PPS 0, frame_num 3, field_pic_flag, bottom_field_flag
    const auto slice = parseH264SliceHeader(fromHex("41 9a 7c"), {.frameMbsOnly = false});
    ASSERT_TRUE(slice);
    EXPECT_EQ(std::tuple(slice->kind, slice->frameNum, slice->structure),
              std::tuple(PictureKind::P, 3u, PictureStructure::BottomField));
}

TEST(H264Headers, RefusesCutUnitsAndEndlessCodes)
{
    // Nothing, a header alone, and an SPS that ends early. The last one, without its emulation
    // prevention bytes, has 55 zeros in a row, longer than an Exp-Golomb prefix may be.
    for (const char* hex : {"", "67", "67 42 00 1e e9", "67 42 00 1e 00 00 03 00 00 03 00 00 03 01 ff ff ff ff"})
        EXPECT_FALSE(parseH264Sps(fromHex(hex))) << hex;
    // A unit type with no slice header behind it.
    EXPECT_FALSE(parseH264SliceHeader(fromHex("65")));
}

TEST(H265Headers, GivesSizeRateAndTheKindOfEverySlice)
{
    // Fixed B-frames without scene cuts make the order of kinds predictable, and two slices to a
    // picture bring in headers that carry a slice address.
    const Bytes stream = clip(VideoCodec::H265,
                              "-x265-params log-level=none:slices=2:ctu=32:scaling-list=default:temporal-layers=1:"
                              "bframes=1:b-adapt=0:scenecut=0",
                              3);
    HevcSpsInfo sps;
    HevcPpsInfo pps;
    std::vector<PictureKind> kinds;
    for (const ByteView unit : unitsOf(stream)) {
        const int type = h265NalType(unit[0]);
        // Slices can be read only with both parameter sets, which come ahead of them in the
        // stream. The address lies before the slice type, and its length follows from the CTB
        // count: 11 x 6 = 66 blocks need 7 bits.
        if (type == H265Nal::kSps)
            sps = parseH265Sps(unit).value();
        else if (type == H265Nal::kPps)
            pps = parseH265Pps(unit).value();
        else if (H265Nal::isSlice(type))
            kinds.push_back(parseH265SliceKind(unit, sps, pps));
    }
    EXPECT_EQ(std::tuple(sps.width, sps.height, sps.widthInCtbs, sps.heightInCtbs, sps.frameRate),
              std::tuple(322, 178, 11, 6, 30));
    using enum PictureKind;
    // Pictures come in coded order, so the P that the B refers to is ahead of it, and each kind
    // appears twice for its two slices.
    EXPECT_EQ(kinds, std::vector({I, I, P, P, B, B}));
}

TEST(H265Headers, SaysWhyAnSpsIsRefused)
{
    std::string complaint;
    // In 0x0f the three bits after the VPS id are 111, which is 7, while 6 is the most allowed.
    // The second unit says 0 there but ends inside the profile and level. Its message replaces the
    // first one in the same string.
    EXPECT_FALSE(parseH265Sps(fromHex("42 01 0f"), &complaint));
    EXPECT_EQ(complaint, "sps max_sub_layers_minus1(7) out of range. \n");
    EXPECT_FALSE(parseH265Sps(fromHex("42 01 01 01 60"), &complaint));
    EXPECT_EQ(complaint, "parse ptl failed for max_sub_layers_minus1(0)\n");
}

TEST(Mpeg4Headers, FindsTheLayerOnlyAheadOfTheFirstVop)
{
    const auto packets = packetsOf(videoFixture({.codec = VideoCodec::Mpeg4}));
    const auto layer = findMpeg4Vol(packets[0].data);
    ASSERT_TRUE(layer);
    EXPECT_EQ(std::tuple(layer->width, layer->height, layer->timeIncrementResolution), std::tuple(320, 240, 25));
    EXPECT_EQ(findMpeg4VopType(packets[0].data), Mpeg4VopType::I);
    EXPECT_EQ(findMpeg4VopType(packets[1].data), Mpeg4VopType::P);

    // A layer does follow here, but behind a VOP, where the search must already have stopped.
    Bytes vopFirst = packets[1].data;
    append(vopFirst, packets[0].data);
    EXPECT_FALSE(findMpeg4Vol(vopFirst));
}

TEST(Mpeg2Headers, ReadsSequenceAndPictureHeaders)
{
    const Bytes stream = clip(VideoCodec::Mpeg2, "");
    const auto header = parseMpeg2SequenceHeader(nextStartCode(stream)->body);
    EXPECT_EQ(std::tuple(header.width, header.height, header.frameRate), std::tuple(322, 178, 30));
    // Ten bits of temporal reference, 1, come before the type, 011, which is B.
    EXPECT_EQ(parseMpeg2PictureKind(fromHex("00 5f")), PictureKind::B);
    EXPECT_EQ(parseMpeg2PictureKind({}), PictureKind::Unknown);
}
