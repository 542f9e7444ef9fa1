/*
 * Checks the RTCP parser byte by byte: the reports it builds into a caller's buffer, what it
 * leaves out when that is short, and how far it reads a compound packet. Buffers to build in are
 * filled with 0xEE first, so that zeros written on purpose can be told from bytes never touched.
 */
#include "mediabase/ByteReader.h"
#include "platform/Clock.h"
#include "platform/Host.h"
#include "streamsvr/media/RtcpParser.h"

#include <gtest/gtest.h>

namespace Zarvo::StreamSvr {
namespace {

Bytes slice(ByteView bytes, size_t from, size_t to)
{
    return copyOf(bytes.first(to).subspan(from));
}

TEST(Rtcp, AReceiverReportIsFollowedByAsMuchOfTheDescriptionAsFits)
{
    CRtcpParser parser(0x01020304);
    parser.setReceiverInfo({0xAABBCCDD, 64, 0x1000000, 0x1234});
    Bytes buffer(400, 0xEE);
    const size_t length = parser.buildReceiverReport(buffer);
    // The loss of 0x1000000 does not fit the signed 24-bit field and is capped at 0x7FFFFF. Length
    // 7 is 32 / 4 - 1 words.
    Bytes report = {0x81, 201, 0, 7, 1, 2, 3, 4, 0xAA, 0xBB, 0xCC, 0xDD, 64, 0x7F, 0xFF, 0xFF, 0, 0, 0x12, 0x34};
    report.resize(32);
    EXPECT_EQ(slice(buffer, 0, 32), report);

    const std::string host = Platform::hostName();
    Bytes description = {0x81, 202, 0, static_cast<uint8_t>((10 + host.size()) / 4), 1, 2, 3, 4};
    append(description, Bytes{1, static_cast<uint8_t>(host.size())});
    append(description, asBytes(host));
    // 1 to 4 zeros end the text: a host name of 6 letters gives 16 bytes, padded to 20.
    description.resize(description.size() / 4 * 4 + 4);
    EXPECT_EQ(slice(buffer, 32, length), description);

    EXPECT_EQ(parser.buildReceiverReport(MutableByteView(buffer).first(35)), 0);
    EXPECT_EQ(parser.buildReceiverReport(MutableByteView(buffer).first(43)), 32);
    EXPECT_EQ(parser.buildSenderReport(MutableByteView(buffer).first(31)), 0);
}

TEST(Rtcp, ASendersByeCarriesTheWallClockAndTheReason)
{
    CRtcpParser parser(7);
    parser.setSenderInfo({2, 300, 90000});
    Bytes buffer(100, 0xEE);
    const int64_t beforeMs = Platform::wallTime().count() / 1000;
    ASSERT_EQ(parser.buildBye(buffer, "End of Stream"), 52);
    const int64_t afterMs = Platform::wallTime().count() / 1000;

    MediaBase::ByteReader in(buffer);
    EXPECT_EQ(in.be64(), 0x80C8000600000007);
    const int64_t seconds = in.be32() - int64_t{2208988800};
    // The NTP fraction counts in 1/2^32 s; adding 2^31 rounds to the nearest millisecond, so
    // 0x80000000 gives 500.
    const int64_t ms = seconds * 1000 + ((in.be32() * int64_t{1000} + (1U << 31)) >> 32);
    EXPECT_GE(ms, beforeMs);
    EXPECT_LE(ms, afterMs);
    EXPECT_EQ(slice(buffer, 16, 28), (Bytes{0, 1, 0x5F, 0x90, 0, 0, 0, 2, 0, 0, 1, 44}));
    EXPECT_EQ(slice(buffer, 28, 37), (Bytes{0x81, 203, 0, 5, 0, 0, 0, 7, 13}));
    EXPECT_EQ(asText(slice(buffer, 37, 52)), std::string_view("End of Stream\0\0", 15));

    parser.reset();
    // 32 + 24 bytes for a BYE with its reason exceed 50, so the reason is dropped and 8 remain.
    // After reset() no sender data is left, so a receiver report (201) leads.
    EXPECT_EQ(parser.buildBye(MutableByteView(buffer).first(50), "End of Stream"), 32 + 8);
    EXPECT_EQ(buffer[1], 201);
}

TEST(Rtcp, ParsingStopsAtAByeOrAtWhatIsMalformed)
{
    const Bytes report = {0x80, 201, 0, 1, 0, 0, 0, 1};
    const Bytes description = {0x80, 202, 0, 0};
    const Bytes bye = {0x81, 203, 0, 1, 0, 0, 0, 1};
    // A compound packet must open with a report, a padded part in the middle is refused, and parts
    // that are cut off do not count.
    const struct {
        std::vector<Bytes> pieces;
        int accepted;
        bool isBye;
    } cases[] = {
        {{report, description, bye, report}, 3, true}, {{description, bye}, 0, false},
        {{{0x40, 201, 0, 0}, bye}, 0, false},          {{report, {0xA0, 202, 0, 0}, bye}, 1, false},
        {{report, {0x81, 203, 0, 1, 0, 0}}, 1, false}, {{report, {0x81, 203}}, 1, false},
        {{{0x80, 201, 0xFF, 0xFF}}, 0, false},
    };
    CRtcpParser parser(1);
    for (const auto& [pieces, accepted, expectedBye] : cases) {
        Bytes packet;
        for (const Bytes& piece : pieces)
            append(packet, piece);
        // Starts out wrong on purpose, so the parser has to set it in both cases.
        bool isBye = !expectedBye;
        EXPECT_EQ(parser.parseData(packet, isBye, true), accepted) << testing::PrintToString(packet);
        EXPECT_EQ(isBye, expectedBye);
    }
}

} // namespace
} // namespace Zarvo::StreamSvr
