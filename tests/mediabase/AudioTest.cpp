/*
 * Checks the audio codecs and header parsers against ffmpeg, which makes the sound and supplies
 * the samples, packets or frames to compare with. Each such test runs a parser or converter over
 * that output and expects the same samples, lengths or bytes. Where a header can be built as well
 * as read, both directions are tested. Malformed headers are written out as hex. The tests share
 * no state, but they need an ffmpeg with libmp3lame.
 */
#include "mediabase/Adts.h"
#include "mediabase/ByteReader.h"
#include "mediabase/G711.h"
#include "mediabase/Loas.h"
#include "mediabase/MpegAudio.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <numeric>

namespace Zarvo::MediaBase {
namespace {

using namespace Zarvo::Test;

TEST(G711, EveryCodeExpandsAsInFfmpegAndCompressesBack)
{
    const struct {
        std::string format;
        int16_t (*expand)(uint8_t);
        uint8_t (*compress)(int16_t);
    } laws[] = {{"alaw", alawToLinear, linearToAlaw}, {"mulaw", ulawToLinear, linearToUlaw}};

    Bytes codes(256);
    std::iota(codes.begin(), codes.end(), 0);
    const TempDir folder;
    const std::string path = folder.write("codes", codes);

    for (const auto& law : laws) {
        SCOPED_TRACE(law.format);
        const std::string pcm = outputOf(kFfmpeg + "-f " + law.format + " -i " + path + " -f s16le -");
        ByteReader expected(asBytes(pcm));
        // ffmpeg decodes each byte to one 16-bit sample, in order, which keeps the reader in step
        // with the codes.
        for (const uint8_t code : codes) {
            const auto sample = static_cast<int16_t>(expected.le16());
            EXPECT_EQ(law.expand(code), sample);
            // The way back is compared by sample and not by code, because mu-law has two codes for
            // zero, 0x7F and 0xFF, and compressing 0 can give just one of them.
            EXPECT_EQ(law.expand(law.compress(sample)), sample);
        }
        EXPECT_EQ(law.compress(INT16_MAX) ^ law.compress(INT16_MIN), 0x80);
        // Full scale must land in the top segment and not wrap: A-law ends at 32256 and mu-law at
        // 32124.
        EXPECT_GT(law.expand(law.compress(INT16_MAX)), 32000);
    }
}

TEST(Adts, ReadsAndRebuildsFfmpegsHeaders)
{
    const auto packets = packetsOf(toneFixture("adts", 22050, 0.5));
    ASSERT_FALSE(packets.empty());
    for (const MediaPacket& packet : packets) {
        const auto header = parseAdtsHeader(packet.data);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->frameSize, packet.data.size());
        EXPECT_EQ(aacSampleRate(header->config.samplingFrequencyIndex), 22050);
        // The builder takes the payload's size and adds the header itself, whereas the parsed
        // frameSize counts both.
        EXPECT_EQ(copyOf(makeAdtsHeader(header->config, packet.data.size() - kAdtsHeaderSize)),
                  copyOf(ByteView(packet.data).first(kAdtsHeaderSize)));
    }
}

TEST(Adts, RefusesWhatIsNoHeader)
{
    // In order: cut after five bytes, a broken sync word, layer bits that are not zero, a frame
    // length of 6 that is less than the header's 7, and a header with a CRC, which takes 9 bytes,
    // in a frame of 8.
    for (const char* hex : {"fff15080 01", "ffe15080 011ffc", "fffb5080 011ffc", "fff15080 00dffc", "fff05080 011ffc"})
        EXPECT_FALSE(parseAdtsHeader(fromHex(hex))) << hex;
}

TEST(AudioSpecificConfig, DescribesLowComplexityStereoAt44100)
{
    const AacConfig config = {kAacLowComplexity, *aacSamplingFrequencyIndex(44100), 2};
    // 0x1210 is 00010 0100 0010 000 in bits: object type 2, frequency index 4 for 44100 Hz, two
    // channels. The longer form adds the 0x2B7 extension with its SBR flag at 0, which must leave
    // the configuration as it was.
    EXPECT_EQ(copyOf(makeAudioSpecificConfig(config)), fromHex("1210"));
    EXPECT_EQ(parseAudioSpecificConfig(fromHex("121056e500")), config);
}

// ffmpeg's LOAS frames of the same AAC, given in pieces that cut frames in two, become its ADTS frames again.
TEST(Loas, GivesBackTheAdtsFramesOfTheSameSound)
{
    for (const std::string sound : {"sample_rate=22050 -ac 1", "sample_rate=48000 -ac 6"}) {
        const std::string adts = fixture("-f lavfi -i sine=440:duration=0.5:" + sound + " -c:a aac -f adts", "aac");
        const Bytes loas = readFile(fixture("-i " + adts + " -c copy -f latm", "latm"));
        CLoasToAdts converter;
        // The stray 0x56 is also the first byte of a LOAS sync word, so the converter must drop
        // this false start and still find the real frame right behind it.
        Bytes converted = converter.convert(fromHex("00 56"));
        for (size_t at = 0; at < loas.size(); at += 100)
            append(converted, converter.convert(ByteView(loas).subspan(at, std::min<size_t>(100, loas.size() - at))));
        EXPECT_EQ(converted, readFile(adts)) << sound;
    }
}

// Every frame's header states its length and rate: of MPEG-1, of MPEG-2's half rates, and of the quarter rates of
// MPEG 2.5, whose sync word is a bit shorter.
TEST(MpegAudio, ReadsTheHeadersOfEveryVersion)
{
    struct Case {
        std::string codec; ///< With its muxer.
        uint32_t rate;
        uint32_t samples;
    };
    const std::string mp3 = "libmp3lame -f mp3";
    // Layer III halves its samples per frame below MPEG-1, from 1152 to 576, but layer II keeps
    // 1152 at 16000 Hz. A length computed with the wrong count would miss the packet's size.
    for (const Case& each : {Case{mp3, 44100, 1152}, Case{mp3, 22050, 576}, Case{mp3, 11025, 576}, Case{mp3, 8000, 576},
                             Case{"mp2 -f mp2", 16000, 1152}}) {
        const auto packets = packetsOf(fixture(
            "-f lavfi -i sine=440:duration=0.5:sample_rate=" + std::to_string(each.rate) + " -c:a " + each.codec,
            "mp3"));
        ASSERT_FALSE(packets.empty());
        for (const MediaPacket& packet : packets) {
            const auto header = parseMpegAudioHeader(packet.data);
            ASSERT_TRUE(header) << each.rate;
            EXPECT_EQ(header->frameSize, packet.data.size()) << each.rate;
            EXPECT_EQ(header->sampleRate, each.rate);
            EXPECT_EQ(header->samples, each.samples) << each.rate;
        }
    }
    // A reserved version, and layer II at the quarter rates, which no standard defines.
    for (const char* hex : {"ffeb 9000", "ffe5 9000"})
        EXPECT_FALSE(parseMpegAudioHeader(fromHex(hex))) << hex;
}

} // namespace
} // namespace Zarvo::MediaBase
