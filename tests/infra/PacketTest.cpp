#include "infra/Packet.h"

#include "infra/Buffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace Zarvo::Memory {
namespace {

TEST(Packet, StartsFullAndGrowsOnlyToItsRoundedCapacity)
{
    CPacket packet(10, 0);
    EXPECT_EQ(packet.usedSize(), 10u);
    EXPECT_EQ(packet.extData(), nullptr);
    EXPECT_EQ(packet.append(asBytes("abcde")), 2u);
    EXPECT_EQ(asText(packet.view().subspan(10)), "ab");
    EXPECT_TRUE(packet.setUsedSize(12));
    EXPECT_FALSE(packet.setUsedSize(13));
    EXPECT_EQ(packet.usedSize(), 12u);
}

TEST(Packet, KeepsTheExtensionAlignedAndApartFromTheData)
{
    const CPacket packet(3, 255);
    std::fill_n(packet.data(), packet.capacity(), 0xFF);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(packet.extData()) % 8, 0u);
    EXPECT_EQ(copyOf({packet.extData(), packet.extSize()}), Bytes(255));
}

TEST(Packet, IsEmptyWhenItsSizesCannotBeHeld)
{
    const std::pair<size_t, size_t> cases[] = {{0xFFFFFFFD, 0}, {SIZE_MAX, 0}, {SIZE_MAX - 40, 128}, {8, 256}};
    for (const auto& [size, extSize] : cases) {
        CPacket packet(size, extSize);
        EXPECT_FALSE(packet.valid());
        EXPECT_EQ(packet.data(), nullptr);
        EXPECT_EQ(packet.append(asBytes("a")), 0u);
        EXPECT_FALSE(packet.setUsedSize(0));
    }
}

TEST(Packet, CopiesShareTheBlockUntilTheLastGoes)
{
    CPacket packet(4, 0);
    CPacket copy(8, 0);
    copy = packet;
    copy.setUsedSize(0);
    copy.append(asBytes("data"));
    const auto hold = [](const CPacket& held) {
        for (int round = 0; round < 1000; ++round)
            ASSERT_EQ(asText(CPacket(held).view()), "data");
    };
    const std::jthread first(hold, std::move(packet));
    const std::jthread second(hold, std::move(copy));
}

TEST(Buffer, KeepsItsBytesWhenItGrowsOrFailsTo)
{
    CBuffer buffer;
    EXPECT_EQ(buffer.putbuffer(asBytes("abc")), 3u);
    EXPECT_TRUE(buffer.resize(2));
    EXPECT_EQ(buffer.putbuffer(asBytes("xyz")), 3u);
    EXPECT_FALSE(buffer.resize(SIZE_MAX));
    EXPECT_EQ(asText(buffer.view()), "abxyz");
    buffer.resize(0);
    EXPECT_EQ(buffer.data(), nullptr);
}

} // namespace
} // namespace Zarvo::Memory
