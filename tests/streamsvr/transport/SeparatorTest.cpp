/*
 * Builds byte streams together with the packets they should yield, and checks what the separators
 * make of them. Script appends each packet to the stream and to the expected list in one step,
 * feed() pushes the stream through a separator in reads of a chosen size, and packets() reads the
 * result back for comparison. The tests vary where the stream is split, how large packets are and
 * what breaks the framing.
 */
#include "streamsvr/transport/Separating.h"

#include <gtest/gtest.h>

#include <random>

namespace Zarvo::StreamSvr {
namespace {

using namespace std::string_literals;
using Packets = std::vector<Packet>;

constexpr Framing kFramings[] = {Framing::Rtsp, Framing::RtspZeroCopy, Framing::ZV};
// The five bytes of the body are '$' and two line ends, so a separator that ignored the length
// would see a binary frame or the end of a head in it. The odd case of the names must not matter.
const std::string kReply = "rtsp/1.0 200 OK\r\ncontent-LENGTH: 5\r\nCSeq: 77\r\n\r\n$\r\n\r\n";
const std::string kRequest = "OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\n";

/// A byte stream and the packets in it.
struct Script {
    void text(const std::string& message)
    {
        stream += message;
        packets.emplace_back(kTextChannel, message);
    }

    void binary(int channel, size_t size)
    {
        std::string payload(size, '\0');
        // Random payloads contain '$' and line ends by chance, so only the length can tell where a
        // frame ends. The generator has its default seed, which makes each run the same.
        std::ranges::generate(payload, [this] { return static_cast<char>(random()); });
        const std::string bytes = framed(channel, payload, framing == Framing::ZV ? 4 : 2);
        stream += bytes;
        // RTSP framings hand a binary packet out with its four-byte header, ZV hands out the
        // payload without its six-byte one.
        packets.emplace_back(channel, framing == Framing::ZV ? payload : bytes);
    }

    Framing framing;
    std::minstd_rand random{};
    std::string stream{};
    Packets packets{};
};

TEST(Separator, GivesTheSamePacketsAtAnySplit)
{
    for (const Framing framing : kFramings) {
        Script script{framing};
        script.text(kReply);
        for (int i = 0; i < 100; ++i)
            script.binary(i % 4, 1 + i % 7);
        script.text(kRequest);
        // Channels above 127 are negative in a signed char, and must still come out as 128 and
        // 255.
        script.binary(128, 20);
        script.binary(255, 1);

        // At both ends of the range one part is empty. Both parts go through the same separator,
        // which has to keep an unfinished packet between the two calls.
        for (size_t cut = 0; cut <= script.stream.size(); ++cut) {
            const auto separator = makeSeparator(framing);
            Separated all = feed(*separator, script.stream.substr(0, cut));
            std::ranges::copy(feed(*separator, script.stream.substr(cut)).slots, std::back_inserter(all.slots));
            ASSERT_EQ(all.packets(), script.packets) << "framing " << static_cast<int>(framing) << ", cut " << cut;
        }
    }
}

TEST(Separator, KeepsPacketsIntactAcrossManyBlocksAndBeyondItsOwnEnd)
{
    for (const Framing framing : kFramings) {
        Script script{framing};
        // With the four-byte header, the first three sizes make frames of 32767, 32768 and 32769
        // bytes. 65535 is the most that a two-byte length can say.
        for (const size_t large : {32763, 32764, 32765, 65535, 30000, 31000}) {
            for (int i = 0; i < 30; ++i)
                script.binary(i % 2 * 2, 1400);
            script.text(kReply);
            script.binary(0, large);
        }
        for (const size_t readSize : {3, 1460, 4096, 32767, 32768}) {
            // The separator is a temporary that is gone after this statement, while the packets
            // are read below, so the frames must keep their memory alive themselves.
            const Separated out = feed(*makeSeparator(framing), script.stream, readSize);
            EXPECT_FALSE(out.failed);
            EXPECT_TRUE(out.packets() == script.packets) << static_cast<int>(framing) << " in reads of " << readSize;
        }
    }
}

TEST(Separator, EndsTextWithNulAndHandsOutViewsUntilTheDecoderObjects)
{
    const auto separator = makeSeparator(Framing::RtspZeroCopy);
    const Separated first = feed(*separator, kReply + framed(0, "rtp"));
    ASSERT_EQ(first.slots.size(), 2U);
    // Comparing as C strings passes only if a NUL directly follows the text, although in the
    // stream the '$' of the next packet does.
    EXPECT_STREQ(reinterpret_cast<const char*>(first.slots[0].frame.getBuffer()), kReply.c_str());
    ASSERT_EQ(first.slots[1].frame.getMemoryType(), MemoryType::External);

    *first.slots[1].frame.getRtpInfo()->holdReason = CRtspSeparator::kHoldAndCopy;
    EXPECT_EQ(feed(*separator, framed(0, "rtp")).slots.at(0).frame.getMemoryType(), MemoryType::Packet);
}

TEST(Separator, ReportsAStreamErrorBehindThePacketsBeforeIt)
{
    // The lengths written out for ZV are big-endian: 0x01400001 is one byte more than 20 MiB. They
    // need the s suffix because a plain literal would end at its first NUL.
    const std::pair<Framing, std::string> cases[] = {
        {Framing::Rtsp, framed(0, "")},
        {Framing::RtspZeroCopy, framed(0, "")},
        {Framing::RtspZeroCopy, "PLAY " + std::string(33000, 'x')},
        {Framing::ZV, "PLAY " + std::string(4100, 'x')},
        {Framing::ZV, "garbage"},
        {Framing::ZV, framed(0, "", 4)},
        {Framing::ZV, "$\0\x01\x40\0\x01"s},
        {Framing::ZV, "$\0\xFF\xFF\xFF\xFF"s},
    };
    for (const auto& [framing, bad] : cases) {
        const Separated out = feed(*makeSeparator(framing), kRequest + bad);
        EXPECT_TRUE(out.failed) << bad.substr(0, 60);
        EXPECT_EQ(out.packets(), (Packets{{kTextChannel, kRequest}}));
    }
    EXPECT_FALSE(feed(*makeSeparator(Framing::ZV), "$\0\x01\x40\0\0"s).failed) << "20 MiB is allowed";
}

TEST(Separator, PassesAHeadWhoseBodyItCannotTakeOnAlone)
{
    // Its reader answers it, which it could not if the stream just failed.
    const std::pair<Framing, std::string> cases[] = {
        {Framing::Rtsp, "-5"},         {Framing::Rtsp, "1e3"},
        {Framing::Rtsp, "5 x"},        {Framing::Rtsp, ""},
        {Framing::Rtsp, "32768"},      {Framing::Rtsp, "4294967295"},
        {Framing::Rtsp, "4294967296"}, {Framing::Rtsp, "18446744073709551617"},
        {Framing::ZV, "4096"},
    };
    for (const auto& [framing, length] : cases) {
        const std::string head = "PLAY * RTSP/1.0\r\nCSeq: 3\r\nContent-Length: " + length + "\r\n\r\n";
        const Separated out = feed(*makeSeparator(framing), kRequest + head + "body");
        EXPECT_EQ(out.packets(), (Packets{{kTextChannel, kRequest}, {kTextChannel, head}})) << length;
    }
    // Space before the colon, a tab and a trailing space are all accepted here, and the four bytes
    // of the body stay in the packet.
    const std::string wellFormed = "PLAY * RTSP/1.0\r\nCSeq: 3\r\ncontent-length :\t4 \r\n\r\nbody";
    EXPECT_EQ(feed(*makeSeparator(Framing::Rtsp), wellFormed).packets(), (Packets{{kTextChannel, wellFormed}}));
}

TEST(Separator, RtspFramingFindsItsWayBackAfterGarbage)
{
    // A request of a method it has no word for is a request all the same, for its reader to answer.
    const std::string other = "REDIRECT * RTSP/1.0\r\nCSeq: 3\r\n\r\n";
    const std::string stream =
        "noise" + framed(1, "abc") + "\r\n" + kReply + "NO REQUEST\r\n" + "EXTRA\x01\r\n" + other + kRequest;
    const Packets expected = {
        {1, framed(1, "abc")}, {kTextChannel, kReply}, {kTextChannel, other}, {kTextChannel, kRequest}};
    for (const Framing framing : {Framing::Rtsp, Framing::RtspZeroCopy}) {
        for (const size_t readSize : {1, 1000})
            EXPECT_EQ(feed(*makeSeparator(framing), stream, readSize).packets(), expected);
    }
}

} // namespace
} // namespace Zarvo::StreamSvr
