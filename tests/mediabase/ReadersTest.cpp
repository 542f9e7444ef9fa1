/*
 * Tests the low-level readers and the writer on short hand-made byte strings, with the edges in
 * mind: the end of the data, codes that are too long and units that are empty. The byte and bit
 * readers and the writer do not throw; they record a failure that the caller asks for with ok()
 * after a run of calls.
 */
#include "mediabase/BitReader.h"
#include "mediabase/ByteReader.h"
#include "mediabase/ByteWriter.h"
#include "mediabase/NalUnits.h"
#include "support/Files.h"

#include <gtest/gtest.h>

namespace Zarvo::MediaBase {
namespace {

using Test::fromHex;

TEST(ByteReader, ReadsBothByteOrders)
{
    const Bytes data = fromHex("0102 030405 060708 f1f2f3f4f5f6f7f8 f1f2f3f4");
    ByteReader in(data);
    EXPECT_EQ(in.be16(), 0x0102);
    EXPECT_EQ(in.be24(), 0x030405u);
    EXPECT_EQ(in.le24(), 0x080706u);
    EXPECT_EQ(in.le64(), 0xF8F7F6F5F4F3F2F1u);
    EXPECT_EQ(in.be32(), 0xF1F2F3F4u);
    EXPECT_TRUE(in.ok() && in.atEnd());
}

TEST(ByteReader, StaysFailedAfterReadingPastTheEnd)
{
    const Bytes data = fromHex("010203");
    ByteReader in(data);
    ByteReader part = in.sub(1);
    // A failed read gives 0, and the failure stays with the part: the reader it was cut from has
    // moved on by one byte and is still good.
    EXPECT_EQ(part.be16(), 0);
    EXPECT_FALSE(part.ok());
    EXPECT_TRUE(in.ok());

    // One byte is already consumed, so adding SIZE_MAX to the position would wrap to 0 and pass a
    // careless bounds check.
    in.skip(SIZE_MAX);
    EXPECT_EQ(in.u8(), 0);
    EXPECT_FALSE(in.sub(0).ok());
    EXPECT_FALSE(in.ok());
}

TEST(ByteWriter, AppendsAndFillsInALengthAfterwards)
{
    Bytes data = {0xAA};
    ByteWriter out(data);
    const size_t length = out.position();
    out.be16(0);
    out.le32(0x01020304);
    out.text("ok");
    // The length goes in last because it is known only then: 1 byte that was there before, 2 for
    // the field, 4 and 2 make 9.
    out.at(length).be16(out.position());
    EXPECT_EQ(data, fromHex("aa 0009 04030201 6f6b"));
}

TEST(ByteWriter, NeverPassesTheEndOfAFixedBuffer)
{
    Bytes data(4, 0xEE);
    ByteWriter out(MutableByteView(data).first(3));
    out.be16(0x0102);
    // Two bytes do not fit in the one that is left, so not even half is written. The single byte
    // after it would fit, but is refused because the writer has already failed.
    out.be16(0x0304);
    out.u8(5);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(data, fromHex("0102eeee"));
}

TEST(BitReader, ReadsFieldsAcrossBytesAndExpGolombCodes)
{
    // 101, 32 bits, then the codes 1, 00100, 00100 and 00101.
    const Bytes data = fromHex("bb d5 b7 dd f2 10 a0");
    BitReader in(data);
    EXPECT_EQ(in.bits(3), 5u);
    EXPECT_EQ(in.bits(32), 0xDEADBEEFu);
    EXPECT_EQ(in.ue(), 0u);
    EXPECT_EQ(in.ue(), 3u);
    EXPECT_EQ(in.se(), 2);
    EXPECT_EQ(in.se(), -2);
    EXPECT_TRUE(in.ok());
    // The fields above take 51 of the 56 bits, so a read of six runs one past the end.
    EXPECT_EQ(in.bits(6), 0u);
    EXPECT_FALSE(in.ok());
}

TEST(BitReader, RefusesAnExpGolombCodeBeyond32Bits)
{
    // 31 zeros, a one and 31 ones give 2^31 - 1 + 2^31 - 1 = 0xFFFFFFFE, the largest value
    // allowed. The next input has 32 zeros and enough bits behind them, so it is refused for its
    // prefix and not for running out.
    const Bytes longest = fromHex("00000001 fffffffe");
    EXPECT_EQ(BitReader(longest).ue(), 0xFFFFFFFEu);

    const Bytes tooLong = fromHex("00000000 ffffffff ff");
    BitReader in(tooLong);
    EXPECT_EQ(in.ue(), 0u);
    EXPECT_FALSE(in.ok());
}

TEST(NalReader, SplitsAtShortAndLongStartCodesAndSkipsEmptyUnits)
{
    // The bytes ahead of the first start code are no unit. 0001 inside a unit is too short to
    // split it, and zeros just before a start code are not part of the unit, so 6500 comes out as
    // 65.
    const Bytes stream = fromHex("ff01 00000001 6701 000001 000001 680001 0000000001 6500 000001");
    std::vector<Bytes> units;
    for (NalReader reader(stream); const auto unit = reader.next();)
        units.push_back(copyOf(*unit));
    EXPECT_EQ(units, (std::vector{fromHex("6701"), fromHex("680001"), fromHex("65")}));
}

TEST(NalUnits, EmulationPreventionBytesAreRemoved)
{
    // A 03 goes only after two zeros. The first has one zero before it and stays, and so does the
    // 03 that follows a removed one, because the removal starts the count of zeros again.
    EXPECT_EQ(removeEmulationPrevention(fromHex("0003 000003 03 000003 000003 01")),
              fromHex("0003 0000 03 0000 0000 01"));
}

} // namespace
} // namespace Zarvo::MediaBase
