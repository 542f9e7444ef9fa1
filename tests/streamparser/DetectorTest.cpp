/*
 * Feeds streams to the type detector and compares its answer with the type expected, both for
 * files written by ffmpeg and for short byte patterns. The patterns are written as text, which
 * bytesOf turns into bytes and pads with filler, and detect then hands the stream over whole or in
 * pieces. Several tests are about the wrong answer: a type named one hit too early, from words
 * that occur by chance, or from one word counted twice.
 */
#include "streamparser/core/StreamTypeDetector.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/ZvavClip.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamParser;
using namespace Zarvo::Test;
using enum StreamType;

namespace {

// Stops at the first piece after which the type is known, so the answer may rest on the beginning
// of the stream alone. Unknown means that the whole stream was handed over without a decision; an
// empty stream gives it without asking the detector.
StreamType detect(ByteView stream, size_t pieceSize = SIZE_MAX)
{
    StreamTypeDetector detector;
    CLogicData window;
    StreamType type = Unknown;
    while (type == Unknown && !stream.empty()) {
        const size_t size = std::min(pieceSize, stream.size());
        window.input(stream.first(size));
        stream = stream.subspan(size);
        type = detector.detect(window);
    }
    return type;
}

/// Hex digits, 'text' and (a count of filler bytes), padded to the size that the detector needs.
Bytes bytesOf(const std::string& pattern, int repeats = 1)
{
    constexpr uint8_t kFiller = 0xEE;
    Bytes once;
    for (size_t pos = 0; pos < pattern.size();) {
        // Everything up to the next quote or parenthesis is hex. When neither is left,
        // find_first_of gives npos, which min turns into the pattern's size, and the loop ends
        // after this last run of digits.
        const size_t open = std::min(pattern.find_first_of("'(", pos), pattern.size());
        append(once, fromHex(pattern.substr(pos, open - pos)));
        if (open == pattern.size())
            break;
        // Moves just behind the closing mark, so the text between the marks is pos - open - 2
        // long: for 'ZVPT' at the start, open is 0, pos is 6 and the inner text has 4 characters.
        pos = pattern.find_first_of("')", open + 1) + 1;
        const std::string inner = pattern.substr(open + 1, pos - open - 2);
        append(once, pattern[open] == '(' ? Bytes(std::stoul(inner), kFiller) : copyOf(asBytes(inner)));
    }
    // With 0 repeats nothing but filler is left, which is what a pattern with a single hit is
    // compared with when one hit is taken away.
    Bytes all = joined(std::vector(repeats, once));
    all.resize(StreamTypeDetector::kMinProbeBytes, kFiller);
    return all;
}

} // namespace

TEST(StreamTypeDetector, KnowsWhatFfmpegWrites)
{
    const std::string video = "-f lavfi -i testsrc2=s=320x240:d=1 -bf 0 ";
    const std::pair<std::string, StreamType> files[] = {
        {fixture(video + "-c:v libx264 -preset ultrafast", "ts"), Ts},
        {fixture(video + "-c:v libx264 -preset ultrafast", "flv"), Flv},
        {fixture(video + "-c:v libx264 -preset ultrafast -f vob", "mpg"), Ps},
        {fixture(video + "-c:v mpeg2video", "vob"), Vob},
        {fixture(video + "-c:v mpeg4", "avi"), Avi},
        {fixture(video + "-c:v mpeg4", "mp4"), Mp4},
        {fixture(video + "-c:v mpeg4", "mkv"), Matroska},
        {fixture(video + "-c:v wmv2", "asf"), Asf},
        {fixture(video + "-c:v rv20", "rm"), RealMedia},
        {toneFixture("wav"), Wav},
    };
    for (const auto& [path, type] : files)
        EXPECT_EQ(detect(readFile(path)), type) << path;
}

TEST(StreamTypeDetector, DoesNotTakeMpeg2SliceNumbersForNalUnits)
{
    // 68 rows of slices run through the types of H.264's, SVAC's and H.265's parameter sets.
    const Bytes stream = readFile(videoFixture({.codec = VideoCodec::Mpeg2, .width = 64, .height = 1088}));
    // A slice's start code ends in its row, here 01 to 44 hex. Read as H.264, 07 and 08 are
    // parameter sets; read as H.265, where the type is the byte shifted right by one, 40, 42 and
    // 44 hex give 32, 33 and 34, its three parameter sets. Row 68 is the first to complete them.
    // Small pieces make the detector judge the stream before much of it has come.
    EXPECT_EQ(detect(stream, 512), RawMpeg2);
}

TEST(StreamTypeDetector, DecidesOnEachMagicAtItsLastNeededHit)
{
    // hits is the smallest number of repeats that settles the type. Rows with the type Unknown are
    // near misses, such as known words moved off the start of the stream by one filler byte; for
    // them both checks below expect the same answer.
    const struct {
        std::string pattern;
        StreamType type;
        int hits = 1;
    } cases[] = {
        {"000001fa (12) 00000001", ZVOld},
        {"000001fd (16) 000001b6", ZVOld},
        {"000001fd (8) 00000001", Unknown},
        {"000001f2", ZVOld, 6},
        {"'ZVPT'", ZVOld, 6},
        {"000001f0 0e02 0200 (10)", ZVOld, 13},
        {"000001ba (10) 000001bc 0020 (8) 'ZVES'", ZVPS},
        {"000001ba (10) 000001bc 0020 (4) 400e 'HK'", HikPs},
        {"000001ba (10) 000001bc 0010 (16) 'ZVES'", Ps},
        {"000001ba (10) 000001bc ff00", Unknown},
        {"'4HKH'", HikPrivate},
        {"(1) '4HKH' 'KAER' 'HHDV' 'FLV' 01 1a45dfa3", Unknown},
        {"'NWJK' 02000000 (3) 40 (6) 'nwjk'", Liyuan},
        {"47 (187)", Ts, 11},
        {"57130000 (14) 0000 (4)", H3c, 7},
        {"000001c7", HengYi, 6},
        {"'HHDV'", HuangHe},
        {"0000010e (8) 09080706 (24) 0d0c0b0a", HuangHe},
        {"'DALIMP4'", Dali},
        {"55aaaa55 (1)", Dali, 6},
        {"'LVFF' 'lvf '", Lvff},
        {"'pu80'", Pu8000, 3},
        {"01000000 01000000 (8) 03000000 (7)", Pu8000, 2},
        {"'STAR'", Star, 3},
        {"'STAR' 'FGGF'", Star},
        {"'JVS' 07", Zwsj, 6},
        {"'MDVRX'", Mdvrx},
        {"'MDVRY'", RawH264},
        {"000d5354 02000000 (26)", Sanli, 2},
        {"'LAUNCHDIGITAL'", LangChi},
        {"11d2d3ab baa9 cf11 8ee600c00c205365", Ifv},
        {"'DATA' 00000000", Unknown},
        {"90000902", Dvr, 5},
        {"00000002 (16) 01000000 (9) 0001a000", Tdwy},
        {"'IMKH' (4) 0100", HikPrivate},
        {"'IMKH' (4) 0200", HikPs},
        {"'IMKH' (4) 0000 0001", RawH264},
        {"01000000 (8) 00100000 01100000 6001 2001 01100000 (20) 0310 (14) 00100000", HikPrivate},
        {"01000000 (8) 00100000 01100000 03100000 01100000 (20) 0310 (14) 00100000", Unknown},
        {"'KAER'", Kaer},
        {"000001dc 000001e0 000001c8 000001c4 000001c4 000001c4 000001c4", RawSvac},
    };
    for (const auto& [pattern, type, hits] : cases) {
        EXPECT_EQ(detect(bytesOf(pattern, hits)), type) << pattern;
        // One repeat fewer must leave the type open, or the detector would decide earlier than the
        // table says.
        EXPECT_EQ(detect(bytesOf(pattern, hits - 1)), Unknown) << pattern;
    }
}

TEST(StreamTypeDetector, TakesNoFrameWordThatAPictureHoldsByChanceForAMakersFormat)
{
    // Large pictures of noise hold the word of a maker's frame header now and then, six times before the start codes of
    // a few pictures have come; the length behind such a word leads to no further header. Here a unit of user data
    // holds the word eight times.
    const Bytes video = readFile(fixture("-f lavfi -i testsrc2=s=160x120:d=1 -c:v libx264 -bf 0 -f h264", "h264"));
    Bytes data = noise(size_t{256} << 10);
    std::ranges::replace(data, uint8_t{0}, uint8_t{0x80}); // no start code
    // Written after the replacement above, which would have turned the zeros of these words into
    // 80 hex. The last one starts at 1000 + 7 * 16384 = 115688, well within the 262144 bytes.
    for (size_t word = 0; word < 8; ++word)
        std::ranges::copy(fromHex("57130000"), data.begin() + ptrdiff_t(1000 + word * (16 << 10)));
    // An SEI unit (06) with a user data message (05). Its size counts the 16 bytes of identifier
    // and is written as a run of FF, each worth 255, and a remainder: 262160 is 1028 times 255
    // plus 20. The closing 80 holds the stop bit.
    const Bytes userData = joined({fromHex("0000000106 05"), Bytes((data.size() + 16) / 255, 0xFF),
                                   Bytes{uint8_t((data.size() + 16) % 255)}, Bytes(16, 0x5A), data, fromHex("80")});
    const Bytes sliceStart = fromHex("00000165");
    const auto firstPicture = std::ranges::search(video, sliceStart).begin() - video.begin();
    // The search gives the end of the data when it finds no key frame slice, and the unit would
    // then have no picture to stand in front of.
    ASSERT_LT(firstPicture, ptrdiff_t(video.size()));
    Bytes stream(video.begin(), video.begin() + firstPicture - 1);
    append(stream, userData);
    stream.insert(stream.end(), video.begin() + firstPicture - 1, video.end());
    for (const size_t pieceSize : {size_t{4096}, SIZE_MAX})
        EXPECT_EQ(detect(stream, pieceSize), RawH264) << pieceSize;
}

TEST(StreamTypeDetector, CountsAWordOnceWhereverTheInputIsDivided)
{
    // From 4093 to 4095 the four bytes of the word lie across the border of two pieces; at 4092
    // they end on it and at 4096 they start behind it. Counted twice, the single word would
    // already give Lvff; missed, the pair would stay Unknown.
    for (size_t offset = 4090; offset <= 4096; ++offset) {
        const Bytes once = joined({Bytes(offset, 0xEE), bytesOf("'LVFF'"), bytesOf("")});
        EXPECT_EQ(detect(once, 4096), Unknown) << offset;
        EXPECT_EQ(detect(joined({once, bytesOf("'LVFF'"), bytesOf("")}), 4096), Lvff) << offset;
    }
}
