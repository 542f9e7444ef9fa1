/*
 * Runs the address classes and the stream, listening and datagram sockets against the real kernel,
 * mostly over loopback. The address tests set texts and compare families, lengths and validity,
 * while the socket tests open a receiver, learn its port through addressOf() and aim a sender at
 * it. The sockets do not block, so a test waits with becomes() for the poll event before it
 * accepts or receives. Failures show as -1, a null pointer or an empty text.
 */
#include "Fixtures.h"

#include "netframework/SockDgram.h"
#include "support/OwnNetwork.h"

#include <fcntl.h>

namespace Zarvo::NetFramework {
namespace {

using enum SockAddrType;

// Passes the bytes of the text on without copying them. With a null `to` the datagram goes to the
// remote set by SetRemote(), and without one the call gives -1.
int send(CSockDgram& sock, std::string_view text, const CSockAddr* to = nullptr)
{
    return sock.Send({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, to);
}

// Reads again after an empty result, because a datagram larger than `room` is dropped and reads as
// empty. With a room of 4, "too long" is passed over and "fits" is returned. An empty return means
// that becomes() saw no further input.
std::string awaitDatagram(CSockDgram& sock, size_t room = 65536)
{
    std::string text;
    while (text.empty() && becomes(sock, POLLIN))
        text = receive(sock, room);
    return text;
}

// A failed Open() is only a non-fatal expectation, so the test body still runs. `reuse` lets
// several sockets share one port, as the group test needs.
struct UdpSocket : CSockDgram {
    explicit UdpSocket(const CSockAddr& local = loopback(), bool reuse = false) { EXPECT_EQ(Open(&local, reuse), 0); }
};

TEST(SockAddr, StorageFindsTheFamilyOfAText)
{
    const struct {
        std::string text;
        SockAddrType host;
        SockAddrType socket;
        std::string numeric;
    } cases[] = {
        {"192.168.0.10", IPv4, IPv4, "192.168.0.10"},
        {"localhost", IPv4, IPv4, "127.0.0.1"},
        {"fe80::1", IPv6, IPv6, "fe80::1"},
        {"::ffff:10.0.0.1", IPv4, IPv6, "::ffff:10.0.0.1"},
        // Cut to 47 characters, this would be 127.0.0.0.
        {"127.0.0." + std::string(50, '0') + "7", IPv4, IPv4, "127.0.0.7"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.text);
        const CSockAddrStorage address(expected.text, 554);
        EXPECT_EQ(address.GetIpType(), expected.host);
        ASSERT_EQ(address.GetRealType(), expected.socket);
        // These are the sizes of sockaddr_in and sockaddr_in6, which the kernel expects as the
        // address length.
        EXPECT_EQ(address.GetAddrLen(), expected.socket == IPv4 ? 16 : 28);
        EXPECT_EQ(address.GetAddr()->text(), expected.numeric);
        // The text comes back as it was given, so "localhost" stays a name here while text() above
        // shows 127.0.0.1.
        EXPECT_EQ(address.GetIpStr(), expected.text);
        EXPECT_EQ(address.GetPort(), 554);
    }
    EXPECT_FALSE(CSockAddrStorage("10.0.0.1", 0).IsValid());
    EXPECT_FALSE(CSockAddrStorage("", 554).IsValid());
}

TEST(SockAddr, TheFixedFamiliesConvertMappedAddresses)
{
    EXPECT_EQ(CSockAddrIPv4("::ffff:10.0.0.1", 1).GetIp(), 0x0A000001U);
    EXPECT_FALSE(CSockAddrIPv4("fe80::1", 1).IsValid());
    EXPECT_TRUE(CSockAddrIPv4("", 0).IsValid());
    // The all-ones address has the same value as INADDR_NONE, so it cannot count as valid.
    EXPECT_FALSE(CSockAddrIPv4(INADDR_BROADCAST, 0).IsValid());
    CSockAddrIPv6 address;
    EXPECT_EQ(address.SetAddr("10.0.0.1", 1), 0);
    EXPECT_EQ(address.GetIpStr(), "::ffff:10.0.0.1");
}

TEST(SockAddr, AFailedLookupLeavesNoAddress)
{
    CSockAddrIPv4 ipv4;
    CSockAddrIPv6 ipv6;
    CSockAddrStorage storage;
    // Neither text is one that the resolver would ask a server about.
    for (const std::string_view text : {std::string_view("no:such host"), std::string_view("10.0.0.1\0x", 10)}) {
        for (CSockAddr* address : std::initializer_list<CSockAddr*>{&ipv4, &ipv6, &storage}) {
            // Each address starts out valid, which proves that the failed SetIp() clears the old
            // one and that SetPort() does not revive it.
            ASSERT_EQ(address->SetAddr("127.0.0.1", 554), 0);
            EXPECT_EQ(address->SetIp(text), -1);
            address->SetPort(554);
            EXPECT_FALSE(address->IsValid());
            EXPECT_EQ(address->GetIpStr(), "");
            EXPECT_EQ(CSockStream().Connect(*address), -1);
            EXPECT_EQ(CSockAcceptor().Open(*address), -1);
            EXPECT_EQ(CSockDgram().Open(address), -1);
        }
    }
}

TEST(SockStream, ADualStackListenerTakesBothFamilies)
{
    CSockAcceptor listener;
    ASSERT_EQ(listener.Open(CSockAddrStorage("::", 0)), 0);
    EXPECT_EQ(listener.AcceptNew(), nullptr);
    const uint16_t port = addressOf(listener).GetPort();

    CSockStream client;
    CSockAddrStorage peer;
    const CSockAddrIPv4 from("127.0.0.2", 0);
    ASSERT_EQ(client.Connect(loopback(port), &from), 0);
    ASSERT_TRUE(becomes(listener, POLLIN));
    const auto accepted = listener.AcceptNew(&peer);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(peer.GetIpStr(), "::ffff:127.0.0.2");
    EXPECT_EQ(peer.GetPort(), addressOf(client).GetPort());
    EXPECT_EQ(receive(*accepted), "") << "it does not block";
    for (const int handle : {listener.GetHandle(), client.GetHandle(), accepted->GetHandle()})
        EXPECT_EQ(::fcntl(handle, F_GETFD), FD_CLOEXEC);

    // An IPv4 source cannot reach an IPv6 target. The next line connects the same client object
    // anew without closing it first.
    EXPECT_EQ(client.Connect(CSockAddrStorage("::1", port), &from), -1);
    ASSERT_EQ(client.Connect(CSockAddrStorage("::1", port)), 0);
    ASSERT_TRUE(becomes(listener, POLLIN));
    // An IPv4 object cannot hold the peer ::1. The refused Accept() leaves the connection in the
    // queue, so AcceptNew() still gets it and leaves the address as it was.
    CSockAddrIPv4 tooSmall("10.0.0.1", 7);
    EXPECT_EQ(listener.Accept(*accepted, &tooSmall), -1) << "it holds a handle";
    EXPECT_NE(listener.AcceptNew(&tooSmall), nullptr);
    EXPECT_EQ(tooSmall.GetIpStr(), "10.0.0.1");
}

TEST(SockStream, TellsAConnectThatIsStillUnderWay)
{
    // A listener whose queue is full leaves further connects unanswered.
    CSockAcceptor listener;
    ASSERT_EQ(listener.Open(loopback()), 0);
    ::listen(listener.GetHandle(), 0);
    // On Linux a backlog of 0 still admits one connection. This one takes that place, and the wait
    // below makes sure it is there before the next connect.
    CSockStream queued;
    queued.Connect(addressOf(listener));
    ASSERT_TRUE(becomes(listener, POLLIN));
    CSockStream waiting;
    // A result of 0 covers a connect that has only begun, so GetConnectStatus() has to tell the
    // two apart.
    ASSERT_EQ(waiting.Connect(addressOf(listener)), 0);
    EXPECT_EQ(waiting.GetConnectStatus(), CSockStream::kConnecting);
    EXPECT_EQ(CSockStream().GetConnectStatus(), CSockStream::kConnectFailed);
}

TEST(SockStream, SendingToAClosedPeerFailsWithoutASignal)
{
    Connection link;
    link.server.Close();
    // The first sends may succeed, since the kernel learns of the closed peer only from its
    // answer. SIGPIPE would end the whole test process.
    EXPECT_TRUE(eventually([&] { return link.client.Send("x") == -1; }));
    EXPECT_EQ(link.client.Send("x"), -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST(SockDgram, DropsWhatDoesNotFitAndToleratesAnAbsentPeer)
{
    UdpSocket receiver;
    UdpSocket sender;
    const CSockAddrStorage target = addressOf(receiver);
    EXPECT_EQ(send(sender, "no remote yet"), -1);
    ASSERT_EQ(sender.SetRemote(target), 0);
    send(sender, "too long");
    send(sender, "fits");
    EXPECT_EQ(awaitDatagram(receiver, 4), "fits");

    // Connected elsewhere, the receiver keeps its port but refuses the sender.
    ASSERT_EQ(receiver.SetRemote(target), 0);
    EXPECT_EQ(send(sender, "lost"), 4);
    ASSERT_TRUE(becomes(sender, POLLERR));
    // The refusal of the first datagram is still pending as a socket error, which would normally
    // fail the next send. Send() gets past it and returns the full 4 bytes, and receive() below
    // reads such an error as no data.
    EXPECT_EQ(send(sender, "lost"), 4);
    ASSERT_TRUE(becomes(sender, POLLERR));
    EXPECT_EQ(receive(sender), "");
}

TEST(SockDgram, TakesOnlyARealBroadcastAddressForOne)
{
    UdpSocket receiver;
    const uint16_t port = addressOf(receiver).GetPort();
    // Loopback is 127.0.0.0/8: this is a host, though its address ends in binary 1111.
    UdpSocket sender;
    ASSERT_EQ(sender.SetRemote(CSockAddrIPv4("127.0.0.15", port)), 0);
    CSockAddrIPv4 peer;
    EXPECT_EQ(sender.GetRemoteAddr(peer), 0) << "connected, so that it hears only its peer";
    EXPECT_EQ(Platform::socketOption(sender.GetHandle(), SOL_SOCKET, SO_BROADCAST), 0);

    UdpSocket toAll;
    ASSERT_EQ(toAll.SetRemote(CSockAddrIPv4("255.255.255.255", port)), 0);
    // The remote is kept without connecting the socket. A connected one would hear only datagrams
    // from the broadcast address itself, and hosts answer from their own.
    EXPECT_EQ(toAll.GetRemoteAddr(peer), -1);
    EXPECT_EQ(Platform::socketOption(toAll.GetHandle(), SOL_SOCKET, SO_BROADCAST), 1);
}

TEST(SockDgram, GathersAnyNumberOfPiecesIntoOneDatagram)
{
    UdpSocket receiver;
    UdpSocket sender;
    sender.SetRemote(addressOf(receiver));
    char letter = 'a';
    // Linux takes at most 1024 pieces in one call, so 1500 cannot be handed over as they are. Each
    // piece is the same single byte, which makes the datagram's length equal the count.
    for (const int count : {3, 1500}) {
        EXPECT_EQ(sender.WriteV(std::vector<iovec>(count, {&letter, 1})), count);
        ASSERT_TRUE(becomes(receiver, POLLIN));
        std::vector<uint8_t> bytes(2000);
        CSockAddrIPv4 from;
        EXPECT_EQ(receiver.Recv(bytes, &from), count);
        EXPECT_EQ(from.GetPort(), addressOf(sender).GetPort());
    }
}

TEST(SockDgram, ReachesGroupsAndBroadcastWithoutConnecting)
{
    if (Zarvo::Test::ranInOwnNetwork())
        return;
    const CSockAddrIPv4 group("239.1.1.1", 5000);
    const CSockAddrIPv4 otherGroup("239.1.1.2", 5000);
    UdpSocket member(group, true);
    UdpSocket outsider(otherGroup, true);
    // Opening on a group binds the wildcard address with the group's port.
    EXPECT_EQ(addressOf(member).GetIpStr(), "0.0.0.0");
    EXPECT_EQ(CSockDgram().Open(&group), -1) << "the port is taken";
    EXPECT_EQ(member.SetMulticastIF("127.0.0.1"), 0);
    EXPECT_EQ(member.SetMulticastIF("127.0.0.1"), 0);
    EXPECT_EQ(member.SetMulticastIF("nowhere"), -1);

    UdpSocket sender;
    EXPECT_EQ(sender.SetMulticastIF("127.0.0.1"), -1) << "it has joined no group";
    // Only the low byte counts: 0x105 is 261, which leaves 5.
    EXPECT_EQ(sender.SetMulticastTTL(0x105), 0);
    EXPECT_EQ(Platform::socketOption(sender.GetHandle(), IPPROTO_IP, IP_MULTICAST_TTL), 5);
    std::string text = "to all";
    const iovec piece = {text.data(), text.size()};
    ASSERT_EQ(sender.SetRemote(group), 0);
    EXPECT_EQ(sender.WriteV({&piece, 1}), 6);
    send(sender, "to others", &otherGroup);
    EXPECT_EQ(awaitDatagram(member), "to all");
    // "to all" was sent first, so finding "to others" first shows that the outsider does not get
    // the other group's datagrams, though both sockets share port 5000.
    EXPECT_EQ(awaitDatagram(outsider), "to others");

    ASSERT_EQ(sender.SetRemote(CSockAddrIPv4("127.255.255.255", 5000)), 0);
    EXPECT_EQ(sender.WriteV({&piece, 1}), 6);
    EXPECT_EQ(awaitDatagram(outsider), "to all");
    CSockAddrIPv4 peer;
    EXPECT_EQ(sender.GetRemoteAddr(peer), -1);
}

} // namespace
} // namespace Zarvo::NetFramework
