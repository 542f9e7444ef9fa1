/*
 * Checks the encryption of single ZVAV frames against the openssl program and by decrypting them
 * again. zvavFrame() builds a frame whose first 28 bytes stay readable, and encryptFrame() and
 * decryptFrame() share one signature, so a test can run both over the same input. The remaining
 * tests settle which frame types are transformed, which attributes reach the result, and which
 * malformed lengths are refused.
 */
#include "streamsvr/protocol/FrameEncryption.h"
#include "mediabase/Zvav.h"
#include "streamsvr/util/FrameStateConfig.h"
#include "support/Files.h"
#include "support/Process.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;
using namespace Zarvo::Test;
using MediaBase::ZVAVFrameType;

namespace {

constexpr FrameKey kKey = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The 24-byte header and the 4 extension bytes that zvavFrame() writes; encryption starts behind
// them.
constexpr size_t kClearSize = 28;

/// With 4 bytes of extensions, and `plainSize` bytes of body and trailer.
Bytes zvavFrame(ZVAVFrameType type, size_t plainSize)
{
    // The trailer takes 8 bytes of plainSize, so it must be at least 8; a smaller value would wrap
    // around. With 8 the body is empty.
    Bytes bytes;
    MediaBase::ByteWriter out(bytes);
    MediaBase::writeZVAVFrame(out, {.type = type}, fromHex("81000219"), noise(plainSize - 8));
    return bytes;
}

/// A view of a buffer of the exact size, so that a sanitizer sees any read past the frame.
CMediaFrame viewOf(const Bytes& bytes)
{
    // The empty first argument means that no block is kept alive, so the bytes must outlive the
    // returned frame.
    return CMediaFrame::viewOf({}, bytes);
}

} // namespace

TEST(FrameEncryption, MatchesOpensslAndDecryptsToTheOriginal)
{
    const TempDir folder;
    for (const size_t plainSize : {8, 16, 100, 4097}) {
        const Bytes frame = zvavFrame(ZVAVFrameType::IFrame, plainSize);
        Bytes padded(frame.begin() + kClearSize, frame.end());
        // Rounds up to whole AES blocks with zero bytes: 8 becomes 16, 16 stays, 100 becomes 112
        // and 4097 becomes 4112.
        padded.resize((plainSize + 15) / 16 * 16);
        // The clear part must stay identical, including the total length, which still names the
        // unpadded size.
        Bytes expected(frame.begin(), frame.begin() + kClearSize);
        append(expected, asBytes(outputOf("openssl enc -aes-128-ecb -nopad -K 000102030405060708090a0b0c0d0e0f -in " +
                                          folder.write("plain", padded))));

        CMediaFrame result;
        ASSERT_EQ(encryptFrame(viewOf(frame), result, kKey, false), 0);
        EXPECT_EQ(copyOf(result.bytes()), expected);
        // Input and output are the same object here, so decryption has to cope with that. It must
        // also drop the padding again to equal the original frame.
        ASSERT_EQ(decryptFrame(result, result, kKey, false), 0);
        EXPECT_EQ(copyOf(result.bytes()), frame);
    }
}

TEST(FrameEncryption, TransformsKeyPicturesAlwaysAndDataFramesNever)
{
    // The flag in the middle asks for all frames to be transformed. A Jpeg frame is transformed
    // without it, an Assist frame not even with it.
    const std::tuple<ZVAVFrameType, bool, bool> cases[] = {
        {ZVAVFrameType::Jpeg, false, true},  {ZVAVFrameType::PFrame, false, false},
        {ZVAVFrameType::PFrame, true, true}, {ZVAVFrameType::Audio, false, false},
        {ZVAVFrameType::Audio, true, true},  {ZVAVFrameType::Assist, true, false}};
    for (const auto& [type, all, transformed] : cases) {
        // 32 bytes are two whole blocks, so decryptFrame() accepts this frame although it was
        // never encrypted.
        const CMediaFrame in = CMediaFrame::copyOf(zvavFrame(type, 32));
        for (const auto transform : {encryptFrame, decryptFrame}) {
            CMediaFrame out;
            ASSERT_EQ(transform(in, out, kKey, all), 0);
            // A frame that is passed through shares the input's buffer, so comparing addresses
            // also proves that no copy was made.
            EXPECT_EQ(out.getBuffer() != in.getBuffer(), transformed) << static_cast<int>(type) << ' ' << all;
        }
    }
}

TEST(FrameEncryption, CarriesSequenceAndStageTimesOnlyWhileTimingIsOn)
{
    CMediaFrame in = CMediaFrame::copyOf(zvavFrame(ZVAVFrameType::IFrame, 32));
    in.setFrameType('I');
    in.setLevel(1);
    in.setTimestamp(40);
    in.setTimestamp(45, 5);
    in.setSequence(9);
    // Ends with false, which leaves the timing flag off for later tests.
    for (const bool timing : {true, false}) {
        setFrameTimingFlag(timing);
        CMediaFrame out;
        ASSERT_EQ(encryptFrame(in, out, kKey, false), 0);
        EXPECT_EQ(std::tuple(out.frame_type(), out.getLevel(), out.getTimestamp()), std::tuple('I', 1, 40));
        EXPECT_EQ(std::tuple(out.getSequence(), out.getTimestamp(5)), timing ? std::tuple(9, 45) : std::tuple(0, 0));
    }
}

TEST(FrameEncryption, RefusesFramesWhoseLengthsDoNotHold)
{
    // Overwrites bytes of a valid 60-byte frame and then cuts it to the given size; an empty hex
    // text changes nothing.
    const auto changed = [](size_t size, size_t offset, std::string_view hex) {
        Bytes frame = zvavFrame(ZVAVFrameType::IFrame, 32);
        std::ranges::copy(fromHex(hex), frame.begin() + static_cast<long>(offset));
        return Bytes(frame.begin(), frame.begin() + static_cast<long>(size));
    };
    // Offset 12 holds the little-endian total length and offset 22 the extension length. The flag
    // says whether encryption still accepts the frame. With a total of 59, 31 bytes follow the
    // clear part: encryption can pad them, but decryption needs whole blocks. 0x1b is 27, less
    // than the 28 clear bytes.
    const std::tuple<const char*, Bytes, bool> cases[] = {
        {"empty", {}, false},
        {"no magic", changed(60, 0, "00"), false},
        {"cut header", changed(23, 0, ""), false},
        {"extensions beyond the frame", changed(60, 22, "ff"), false},
        {"no whole blocks", changed(59, 12, "3b"), true},
        {"total length beyond the frame", changed(60, 12, "ffffff7f"), true},
        {"total length inside the header", changed(60, 12, "1b"), true},
    };
    for (const auto& [name, frame, encrypts] : cases) {
        // Decryption goes first, because a successful encryption would replace the text that shows
        // that a refusal left the output alone.
        CMediaFrame out = CMediaFrame::copyOf(asBytes("untouched"));
        EXPECT_EQ(decryptFrame(viewOf(frame), out, kKey, true), -1) << name;
        EXPECT_EQ(asText(out.bytes()), "untouched") << name;
        EXPECT_EQ(encryptFrame(viewOf(frame), out, kKey, true), encrypts ? 0 : -1) << name;
    }
}
