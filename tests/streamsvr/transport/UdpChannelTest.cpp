/*
 * Exercises a channel that carries media over UDP, with a plain socket as its peer. add() gives
 * the channel a socket on a free port and returns the address, so tests can send to it, and
 * nextDatagram() shows what the channel sent. They cover how frames are cut into datagrams, which
 * input is refused, who closes a socket, and how callbacks behave while the channel is destroyed.
 */
#include "netframework/SockDgram.h"
#include "streamsvr/transport/Channels.h"
#include "streamsvr/transport/TransportChannelIndepent.h"

namespace Zarvo::StreamSvr {
namespace {

using namespace NetFramework;

class UdpChannel : public testing::Test {
protected:
    UdpChannel()
    {
        EXPECT_EQ(StartThreadPool(4), 0);
        const CSockAddrIPv4 anyPort = loopback();
        EXPECT_EQ(peer.Open(&anyPort), 0);
    }

    // Ends the callbacks while the inbox that they write to still exists.
    ~UdpChannel() override { channel->destroy(); }

    /// Adds a data channel that talks to the peer, and returns its address.
    CSockAddrStorage add(int channelId)
    {
        CSockDgram sock;
        const CSockAddrIPv4 anyPort = loopback();
        EXPECT_EQ(sock.Open(&anyPort), 0);
        // Asked for before Detach() gives the socket away. From then on the channel owns it, and
        // `sock` closes nothing when it goes.
        const CSockAddrStorage address = addressOf(sock);
        EXPECT_EQ(channel->addDataChannel({sock.Detach(), channelId, "127.0.0.1", addressOf(peer).GetPort()}), 0);
        return address;
    }

    // The text for a missing datagram differs from an empty one, so a timeout is not mistaken for
    // a packet.
    std::string nextDatagram() { return becomes(peer, POLLIN) ? receive(peer) : "<none>"; }

    CSockDgram peer;
    Inbox inbox;
    std::shared_ptr<CTransportChannelIndepent> channel = CTransportChannelIndepent::create();
};

TEST_F(UdpChannel, SendsEachPacketWithoutItsHeaderAndRefusesBadOnes)
{
    add(200);
    // In turn: a header for another channel, fewer bytes than the header announces, a header
    // without its length, an empty payload, and no '$' at all. 0xC8 is channel 200.
    const std::string refused[] = {framed(1, "other channel"), framed(200, "cut short").substr(0, 8), "$\xC8",
                                   framed(200, ""), "no header"};
    for (const std::string& bytes : refused)
        EXPECT_EQ(channel->sendMedia(frameOf(bytes), 200), -1) << bytes;
    EXPECT_EQ(channel->sendMedia(frameOf(framed(0, "unknown channel")), 0), -1);

    EXPECT_EQ(channel->sendMedia(frameOf(framed(200, "one") + framed(200, "two")), 200), 0);
    // The first datagram to arrive is "one", so nothing of the refused frames was sent before it.
    EXPECT_EQ(nextDatagram(), "one");
    EXPECT_EQ(nextDatagram(), "two");
}

TEST_F(UdpChannel, CutsAHeaderlessStreamIntoWholeUnits)
{
    channel = CTransportChannelIndepent::create(workModeSendOnly);
    ASSERT_EQ(channel->addDataChannel({.remoteIp = "127.0.0.1", .remotePort = addressOf(peer).GetPort()}), 0);
    channel->setOption("PKTHDR", 0);
    // Seven units of 188 bytes make 1316, and 2700 bytes give two such datagrams and a rest of 68.
    // A unit of 2000 is sent whole, however large, with 700 left over.
    const std::pair<int, std::vector<size_t>> cases[] = {{188, {1316, 1316, 68}}, {2000, {2000, 700}}};
    for (const auto& [packetSize, datagrams] : cases) {
        EXPECT_EQ(channel->setOption("PKTSIZE", packetSize), 0);
        // A refused size must leave the one set before in force, as the sizes below show.
        EXPECT_EQ(channel->setOption("PKTSIZE", 0), -1);
        EXPECT_EQ(channel->sendMedia(frameOf(std::string(2700, 't')), 0), 0);
        for (const size_t size : datagrams)
            EXPECT_EQ(nextDatagram().size(), size);
    }
    channel->setOption("PKTSIZE", 70000);
    EXPECT_EQ(channel->sendMedia(frameOf(std::string(70000, 't')), 0), -1) << "no datagram is that large";
}

TEST_F(UdpChannel, ReceivesOnlyTheWantedSource)
{
    channel->setMediaCallback(inbox.mediaCallback());
    const CSockAddrStorage address = add(2);
    // The number is "mine" in ASCII. RTP has the source at bytes 8 to 11, which hold "else" in the
    // first datagram and "mine" in the second. The third has eleven bytes, too few for a source,
    // and passes.
    ASSERT_EQ(channel->setChannelOption(2, transportOptSsrcFilter, 0x6D696E65), 0);
    for (const std::string_view datagram : {"rtp-headelse", "rtp-headmine+", "eleven byte"})
        peer.Send(asBytes(datagram), &address);
    EXPECT_EQ(inbox.waitFor(2), (Packets{{2, "rtp-headmine+"}, {2, "eleven byte"}}));
}

TEST_F(UdpChannel, PassesOptionsOnToTheSocket)
{
    const int handle = peer.GetHandle();
    ASSERT_EQ(channel->addDataChannel({.sockFd = handle, .ownsSock = false}), 0);
    // Only channel 0 exists, the default number, so the option for channel 1 has nowhere to go.
    EXPECT_EQ(channel->setChannelOption(1, transportOptMulticastTtl, 9), -1);
    EXPECT_EQ(channel->setChannelOption(0, transportOptMulticastTtl, 9), 0);
    channel->setChannelOption(0, transportOptSndBuffer, 20'000);
    channel->setChannelOption(0, transportOptRecvBuffer, 30'000);
    EXPECT_EQ(Platform::socketOption(handle, IPPROTO_IP, IP_MULTICAST_TTL), 9);
    // The system doubles a buffer's size for its own bookkeeping.
    EXPECT_EQ(Platform::socketOption(handle, SOL_SOCKET, SO_SNDBUF), 40'000);
    EXPECT_EQ(Platform::socketOption(handle, SOL_SOCKET, SO_RCVBUF), 60'000);
}

TEST_F(UdpChannel, LeavesARefusedSocketOpenAndFreesARemovedOnesPort)
{
    const CSockAddrStorage address = add(0);
    EXPECT_EQ(channel->addDataChannel({peer.GetHandle(), 0}), -1);
    EXPECT_EQ(channel->addDataChannel({peer.GetHandle(), 1, "::1", 5000}), -1) << "another address family";
    // Sending still works after both refusals, and the peer can still receive, so its handle was
    // not closed with them.
    EXPECT_EQ(channel->sendMedia(frameOf(framed(0, "first stays")), 0), 0);
    EXPECT_EQ(nextDatagram(), "first stays");

    EXPECT_EQ(channel->removeDataChannel(0), 0);
    EXPECT_EQ(channel->removeDataChannel(0), -1);
    // Opening a socket on the same address succeeds only if removal has really closed the old one.
    EXPECT_EQ(CSockDgram().Open(&address), 0);
}

TEST_F(UdpChannel, CallsBackOneAtATimeAndNotAfterRacingDestroys)
{
    for (int round = 0; round < 10; ++round) {
        channel = CTransportChannelIndepent::create();
        std::atomic<int> inside = 0;
        Watched<int> calls;
        channel->setMediaCallback([&](int, const CMediaFrame&) {
            // Four sockets share a pool of four threads, yet no two callbacks may overlap. The
            // sleep below gives an overlap time to show.
            EXPECT_EQ(++inside, 1);
            calls.update([](int& count) { ++count; });
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            // In even rounds the eighth callback destroys its own channel while the test does the
            // same from outside.
            if (round % 2 == 0 && calls.get() == 8)
                channel->destroy();
            return --inside;
        });
        for (const CSockAddrStorage& address : {add(0), add(1), add(2), add(3)}) {
            for (int i = 0; i < 10; ++i)
                peer.Send(asBytes("rtp"), &address);
        }
        // Waits for 8 of the 40 datagrams, since the channel may be destroyed before the others
        // are handled.
        EXPECT_TRUE(calls.waitUntil([](int count) { return count >= 8; }));
        channel->destroy();
        // destroy() must have waited for a running callback, which uses locals that end with this
        // round.
        EXPECT_EQ(inside, 0);
    }
}

} // namespace
} // namespace Zarvo::StreamSvr
