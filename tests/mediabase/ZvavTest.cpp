/*
 * Checks the ZVAV container, the checksums and the AES cipher. One frame, given as bytes, serves
 * as the expected output of the writer and as the input of the parser, so both are held to the
 * same layout. Clips are then packed into frames and their joined bodies decoded, to show that the
 * payload comes through whole. The checksums and the cipher are compared with published values or
 * with a plain loop.
 */
#include "mediabase/Zvav.h"
#include "mediabase/AesEcb.h"
#include "mediabase/Checksums.h"
#include "support/Files.h"
#include "support/ZvavClip.h"

#include <gtest/gtest.h>

namespace Zarvo::MediaBase {
namespace {

using namespace Zarvo::Test;

// 24 bytes of header, 12 of extensions, 3 of body and 8 of trailer make 47, or 0x2f, which stands
// in the header and again at the end. The header's last byte, b4, is the low byte of 0x4b4, the
// sum of the 23 bytes before it.
const Bytes kFrame = fromHex("5a564156 fd 00 02 00 07000000 2f000000 83a06261 3412 0c b4"
                             "82000000 000a a005 81000219 aabbcc 7a766176 2f000000");

TEST(Zvav, WritesAFrameByteForByte)
{
    Bytes extensions;
    ByteWriter records(extensions);
    writeZVAVPictureSize(records, 2560, 1440);
    writeZVAVVideoFormat(records, 2, 25);
    // Lengths and checksum are left to the writer. The date packs into 32 bits, from the top: 6
    // for the years since 2000, 4 for the month, 5 for the day, 5 for the hour, 6 for minutes and
    // 6 for seconds, giving 0x6162a083.
    const ZVAVFrameHeader header = {.type = ZVAVFrameType::IFrame,
                                    .channel = 2,
                                    .sequence = 7,
                                    .dateTime = ZVAVDateTime{2024, 5, 17, 10, 2, 3}.pack(),
                                    .timestamp = 0x1234};
    Bytes frame;
    ByteWriter out(frame);
    writeZVAVFrame(out, header, extensions, fromHex("aabbcc"));
    EXPECT_EQ(frame, kFrame);
}

TEST(Zvav, ReadsAFrameOnlyWhenItsLengthsFit)
{
    const auto frame = parseZVAVFrame(kFrame);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(hasValidZVAVChecksum(kFrame));
    EXPECT_EQ(ZVAVDateTime::unpack(frame->header.dateTime), (ZVAVDateTime{2024, 5, 17, 10, 2, 3}));
    EXPECT_EQ(copyOf(frame->body), fromHex("aabbcc"));

    EXPECT_FALSE(parseZVAVFrame(ByteView(kFrame).first(kFrame.size() - 1)));
    Bytes longExtension = kFrame;
    // Byte 22 holds the extensions' length. Only 15 bytes lie between header and trailer, so 16
    // would reach into the trailer; the change also breaks the header's sum.
    longExtension[22] = 16;
    EXPECT_FALSE(parseZVAVFrame(longExtension));
    EXPECT_FALSE(hasValidZVAVChecksum(longExtension));
}

TEST(Zvav, BodiesOfAClipDecodeToItsPictures)
{
    for (const auto codec :
         {VideoCodec::H264, VideoCodec::H265, VideoCodec::Mpeg4, VideoCodec::Mpeg2, VideoCodec::Jpeg}) {
        const VideoOptions video = {.codec = codec, .frames = 5};
        Bytes bodies;
        for (const Bytes& frame : zvavFrames({.video = video}))
            append(bodies, parseZVAVFrame(frame).value().body);
        const auto pictures = pictureMd5s(bodies, codec);
        EXPECT_EQ(pictures.size(), 5u);
        // Both sides are encoded from the same options, so equal hashes mean that no byte of the
        // payload was lost or added.
        EXPECT_EQ(pictures, pictureMd5s(videoFixture(video)));
    }
}

TEST(Checksums, MatchTheirCheckValues)
{
    EXPECT_EQ(crc32(asBytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(mpegCrc32(asBytes("123456789")), 0x0376E6E7u);
    // The words are little-endian: ffffffff wraps the sum and takes 1 off, and the last piece 0504
    // counts as 0x0405, as if zeros followed it.
    EXPECT_EQ(wordSum(fromHex("01000000 00010000 00000100 ffffffff 00000002 0504")), 0x02010505u);
    EXPECT_EQ(xorBytes(fromHex("0ff0")), 0xFF);
    EXPECT_EQ(xorBytes(fromHex("0f")), 0);
}

TEST(Checksums, WordSumTakesEveryWordOfALongBodyAndItsLastPiece)
{
    // Long enough for the sum's blocks and every length of piece behind them; bytes high enough to wrap the sum.
    Bytes body;
    for (int index = 0; index < 150; ++index)
        body.push_back(static_cast<uint8_t>(0xF1 - index * 7));
    for (size_t size = 0; size <= body.size(); ++size) {
        uint32_t expected = 0;
        // The byte is widened to unsigned first; as an int, a high byte shifted by 24 would not
        // fit.
        for (size_t at = 0; at < size; ++at)
            expected += uint32_t{body[at]} << (at % 4 * 8);
        EXPECT_EQ(wordSum(ByteView(body).first(size)), expected) << size << " bytes";
    }
}

TEST(AesEcb, MatchesFips197AndLeavesAPartialBlockClear)
{
    const Bytes key = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff 0102");
    const std::pair<size_t, const char*> vectors[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a 0102"},
                                                      {24, "dda97ca4864cdfe06eaf70a0ec0d7191 0102"},
                                                      {32, "8ea2b7ca516745bfeafc49904b496089 0102"}};
    AesEcb cipher;
    Bytes data = plain;
    // Without a key the cipher refuses to work.
    EXPECT_FALSE(cipher.encrypt(data, data));
    for (const auto& [keySize, expected] : vectors) {
        ASSERT_TRUE(cipher.setKey(ByteView(key).first(keySize)));
        // A key of 20 bytes is refused and the one before it stays in force, as the encryption
        // below shows. Input and output are the same buffer, so this also covers working in place.
        EXPECT_FALSE(cipher.setKey(ByteView(key).first(20)));
        EXPECT_TRUE(cipher.encrypt(data, data));
        EXPECT_EQ(data, fromHex(expected));
        EXPECT_TRUE(cipher.decrypt(data, data));
        EXPECT_EQ(data, plain);
    }
}

} // namespace
} // namespace Zarvo::MediaBase
