/*
 * Runs the same checks over every entry of vendorFormats(): a clip is wrapped, parsed without
 * naming its type, and compared with the original pictures, audio and stated properties. A second
 * pass puts garbage between two chunks and looks for the other pictures. Further tests break
 * single header fields, make wrapped H.264 look like bare video, or start a stream between key
 * frames. The fixture encodes and wraps its clip in the constructor, so a test may alter m_chunks
 * before it calls stream().
 */
#include "VendorFormats.h"
#include "support/ZvavClip.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;

namespace {

/// Most formats end a frame only at the next one, so the last picture and its audio are not asked for.
constexpr size_t kPicturesExpected = 29;

class WrappedIn : public testing::TestWithParam<std::string> {
protected:
    WrappedIn()
    {
        const Bytes tone = readFile(toneFixture("alaw"));
        for (const Sample& picture : m_pictures) {
            // Numbers start at 1, so the first 320 bytes of the tone are unused and picture 30
            // needs it to be at least 31 * 320 = 9920 bytes long. The pieces are kept even for
            // formats without audio.
            m_audio.push_back(copyOf(ByteView(tone).subspan(320 * picture.number, 320)));
            const Bytes audio = m_format.audio ? m_format.audio({m_audio.back(), false, picture.number}) : Bytes();
            m_chunks.push_back(concat({m_format.video(picture), audio}));
        }
    }

    Bytes stream() const { return concat({m_format.fileHeader, joined(m_chunks)}); }

    // Has to stay declared before m_pictures, whose initialiser reads the codec from it.
    const VendorFormat& m_format = vendorFormat(GetParam());
    const std::vector<Sample> m_pictures =
        pictures(m_format.codec == EncodeType::Mpeg4 ? VideoCodec::Mpeg4 : VideoCodec::H264);
    std::vector<Bytes> m_audio;
    std::vector<Bytes> m_chunks; ///< Each a picture and its audio.
};

std::vector<std::string> formatNames()
{
    std::vector<std::string> names;
    for (const VendorFormat& format : vendorFormats())
        names.push_back(format.name);
    return names;
}

} // namespace

TEST_P(WrappedIn, FramesAreDetectedAndComeBackWithTheirProperties)
{
    const auto records = parseInAnyPieces(stream());
    const auto video = only(records, FrameType::Video);
    const auto audio = only(records, FrameType::Audio);
    ASSERT_GE(video.size(), kPicturesExpected);
    ASSERT_GE(audio.size(), m_format.audio ? kPicturesExpected : 0);

    for (size_t i = 0; i < kPicturesExpected; ++i) {
        const ParserFrameInfo& info = video[i].info;
        ASSERT_EQ(video[i].payload, m_pictures[i].data) << i;
        ASSERT_EQ(std::tuple(info.frameStatus, info.streamType, info.encodeType, info.frameSubType),
                  std::tuple(FrameStatus::Good, m_format.recordType, m_format.codec,
                             i % 10 ? FrameSubType::P : FrameSubType::I));
        ASSERT_EQ(std::tuple(info.width, info.height, info.frameRate, info.deinterlace, info.sequence),
                  std::tuple(160, 120, m_format.frameRate, kWholeFrame, int(i + 1)));
        if (m_format.timeStep) {
            // The writers count pictures from 1, so index 0 must show one full step: 40 where the
            // step is 40.
            ASSERT_EQ(info.timestamp, m_format.timeStep * int(i + 1));
        }
        if (m_format.audio) {
            ASSERT_EQ(audio[i].payload, m_audio[i]) << i;
            ASSERT_EQ(std::tuple(audio[i].info.encodeType, audio[i].info.sampleRate),
                      std::tuple(m_format.audioCodec, m_format.sampleRate));
        }
    }
}

TEST_P(WrappedIn, GarbageCostsAtMostTheFrameBeforeIt)
{
    constexpr size_t kDamaged = 14;
    // The garbage goes behind picture 14 and its audio, where a reader expects the next header.
    // Only that picture may be missing; the others must come back exactly once.
    append(m_chunks[kDamaged], noise(3001));
    for (const size_t pieceSize : {size_t{1}, size_t{188}, SIZE_MAX}) {
        std::vector<Bytes> good;
        for (const Record& record : only(Parser().parse(stream(), pieceSize), FrameType::Video)) {
            if (record.info.frameStatus == FrameStatus::Good)
                good.push_back(record.payload);
        }
        for (size_t i = 0; i < kPicturesExpected; ++i) {
            EXPECT_TRUE(std::ranges::count(good, m_pictures[i].data) == 1 || i == kDamaged)
                << "picture " << i << " in pieces of " << pieceSize;
        }
    }
}

// GoogleTest uses these names in the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Vendors, WrappedIn, testing::ValuesIn(formatNames()),
                         [](const auto& test) { return test.param; });

TEST(VendorFormats, AnImpossibleLengthIsSkippedAndNotWaitedFor)
{
    // Name, offset in the first video frame, and the bytes written there. Many lengths wrap to 0
    // in 32 bits once the header is added, as 0xFFFFFFF8 + 8 does for zvpt; others are just too
    // small, such as 31 for huanghe, which counts 32 header bytes.
    const std::tuple<std::string, size_t, Bytes> cases[] = {
        {"old", 12, le(0xFFFFFF)},
        {"zvpt", 4, le(0xFFFFFFF8)},
        {"hengyi", 14, le(3)},
        {"hengyi", 14, le(0xFFFFFFEE)},
        {"huanghe", 4, le(31)},
        {"langchi", 20, le(0xFFFFFFA8)},
        {"tdwy", 20, le(0xFFFFFFE0)},
        {"dali", 20, be(0xFFFFFFE8)},
        {"lvff", 4, le(7)},
        {"lvff", 4, le(0xFFFFFFF8)},
        {"pu8000", 16, le(0xFFFFFFE8)},
        {"dvr", 4, le(0xFFFFFFF0)},
        {"sanli", 4, le(0xFFFFFFE0)},
        {"star", 20, le(0x80000000)},
        {"liyuan", 4, le(0xFFFFFFEC)},
        {"kaer", 10, le(3, 2)},
        // Other fields that make a header useless.
        {"sanli", 15, {2}},
        {"zwsj", 20, text("SKIP")},
        {"mdvrx", 120, text("03wb")},
        {"liyuan", 4, le(5)},
    };
    // Just a sequence and a picture parameter set, 24 bytes, with the SPS short enough for liyuan.
    const Sample picture{fromHex("00000001 6742C00B DA0A11F9 50000000 00000001 68CE0FC8"), true, 1};
    for (const auto& [name, offset, value] : cases) {
        const VendorFormat& format = vendorFormat(name);
        Bytes stream = format.video(picture);
        std::ranges::copy(value, stream.begin() + ptrdiff_t(offset));
        // Intact frames behind the broken one, so that the parser can recover and still has data
        // after a frame it is to confirm.
        for (uint32_t number = 2; number < 5; ++number)
            append(stream, format.video({picture.data, true, number}));

        // The type is given because the file header is left out.
        const auto records = parseInAnyPieces(stream, format.type);
        ASSERT_GE(records.size(), 3u) << name;
        EXPECT_EQ(records.front().info.frameStatus, FrameStatus::NoFrame) << name;
        EXPECT_EQ(records.back().info.frameStatus, FrameStatus::Good) << name;
        EXPECT_EQ(records.back().info.frameType, FrameType::Video) << name;
    }
}

TEST(VendorFormats, AreDetectedInAnyPiecesThoughTheVideoInsideIsRecognisedFirst)
{
    Sample picture = pictures().front();
    // More IDR slices of the same picture: the 0x40 behind 0x65 codes a first macroblock of 1, not
    // 0. They add 8 * 1006 bytes of plain H.264 that can be recognised before a second wrapper
    // header arrives.
    for (int slice = 0; slice < 8; ++slice)
        append(picture.data, concat({fromHex("00000001 6540"), Bytes(1000, 0x55)}));
    for (const char* name : {"dali", "dvr", "hengyi", "pu8000", "sanli", "star", "tdwy", "zwsj"}) {
        const VendorFormat& format = vendorFormat(name);
        const auto records = parseInAnyPieces(joined(std::vector(7, format.video(picture))));
        EXPECT_EQ(records.at(0).info.streamType, format.type) << name;
    }
}

TEST(VendorFormats, AChanceHitOnlyDelaysBareVideo)
{
    // Shares three letters with the JVS1 and JVS2 tags of zwsj.
    Bytes stream = text("JVS?");
    const std::vector<Sample> clip = pictures();
    for (size_t i = 0; i < 3 * clip.size(); ++i)
        append(stream, clip[i % clip.size()].data);
    const auto records = parseInAnyPieces(stream);
    EXPECT_EQ(records.at(0).info.streamType, StreamType::RawH264);
    EXPECT_EQ(records.at(0).payload, clip[0].data);
}

TEST(VendorFormats, AProgramStreamJoinedBetweenKeyFramesIsToldByItsNextMap)
{
    for (const VideoCodec codec : {VideoCodec::H264, VideoCodec::Mpeg4}) {
        Bytes stream;
        for (const Sample& picture : pictures(codec)) {
            // Leaving out picture 1 removes the first map. The next comes with picture 11, the
            // second key frame, at 11 * 50 = 550 ms, and nothing before it may give a record.
            if (picture.number > 1)
                append(stream, concat({vendorFormat("hik_ps").video(picture), hikPacket(0xC0, 0, Bytes(900, 0xD5))}));
        }
        const ParserFrameInfo first = parseInAnyPieces(stream).at(0).info;
        EXPECT_EQ(std::tuple(first.streamType, first.timestamp), std::tuple(StreamType::HikPs, 550));
    }
}
