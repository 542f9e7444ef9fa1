/*
 * Drives a CTransportChannelInterleave over a real connected socket pair, with the channel on the
 * server end and the test acting as the peer on the client end. The fixture installs the callbacks
 * first, then start() sets a separator, which begins the reading; sending needs no start().
 * Whatever the channel calls back with goes into one Inbox, exceptions included, so a single
 * comparison checks both content and order. Callbacks run on other threads, so tests wait on the
 * inbox or on the peer's socket before they judge a result.
 */
#include "infra/Time.h"
#include "streamsvr/transport/Channels.h"
#include "streamsvr/transport/TcpWriter.h"
#include "streamsvr/transport/TransportChannelInterleave.h"

#include <future>

namespace Zarvo::StreamSvr {
namespace {

using namespace NetFramework;

// Stands in for a channel number in the inbox, so that an exception takes its place in order among
// the packets.
constexpr int kException = -100;
const std::string kReply = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
/// Far more than the sockets take while the peer does not read.
const std::string kHuge(4 << 20, 'm');

/// Puts out each frame and then the track's number.
class EchoAdapter final : public IMediaAdapter {
public:
    explicit EchoAdapter(bool& destroyed) : m_destroyed(destroyed) {}

    // Queues the label first and the frame second, because output() takes from the back: the frame
    // leaves before its label. The index is a track and not a channel: channel 2 gives "track1"
    // and channel 5 gives "track2".
    int input(int mediaIndex, const CMediaFrame& in) override
    {
        EXPECT_EQ(in.getMemoryType(), MemoryType::Packet);
        m_waiting = {frameOf("track" + std::to_string(mediaIndex)), in};
        // A "bad" frame is refused although it is already queued; the next input() assigns the
        // whole queue anew, so the leftovers never go out.
        return asText(in.bytes()) == "bad" ? kFailed : kOutputReady;
    }

    // Returns how many frames still wait, so one input() gives 1, then 0, then -1 once nothing is
    // left.
    int output(int /*mediaIndex*/, CMediaFrame& out) override
    {
        if (m_waiting.empty())
            return -1;
        out = m_waiting.back();
        m_waiting.pop_back();
        return static_cast<int>(m_waiting.size());
    }

    void destroy() override
    {
        // Must come before the delete, since the reference is itself a member. The adapter has to
        // be made with new.
        m_destroyed = true;
        delete this;
    }

private:
    bool& m_destroyed;
    std::vector<CMediaFrame> m_waiting;
};

class InterleavedChannel : public testing::Test {
protected:
    // Detach() gives up the handle and the true makes the channel its owner, so only the channel
    // closes it. The small send buffer lets a huge frame stall, and channel 0 must be enabled or
    // sendMedia() on it returns -1.
    InterleavedChannel()
    {
        EXPECT_EQ(StartThreadPool(4), 0);
        EXPECT_EQ(channel->setInterleaveChannelSock(connection.server.Detach(), true), 0);
        channel->setOption("TransportOptSndBuffer", 65536);
        channel->addInterleaveChannel(0);
        // Runs onCommand before noting the message, so a test that has waited for the note knows
        // that onCommand is finished.
        channel->setCommandCallback([this](const CMediaFrame& message) {
            if (onCommand)
                onCommand();
            return inbox.note(kTextChannel, asText(message.bytes()));
        });
        channel->setExceptionCallback([this](int code) { return inbox.note(kException, std::to_string(code)); });
        channel->setMediaCallback(inbox.mediaCallback());
    }

    ~InterleavedChannel() override
    {
        // Null when a test's own callback has dropped the channel. Other tests have already called
        // destroy(), so this may be a second call.
        if (channel)
            channel->destroy();
    }

    void start() { ASSERT_EQ(channel->setStreamSeparator(makeSeparator(Framing::Rtsp)), 0); }
    void peerSends(const std::string& bytes) { ASSERT_EQ(peer.Send(bytes), static_cast<int>(bytes.size())); }

    // May return more than was asked, since it adds whatever each receive() gives, and less if
    // nothing more arrives. Comparing with the exact text therefore catches both surplus and
    // missing bytes.
    std::string peerReads(size_t size)
    {
        std::string bytes;
        while (bytes.size() < size && becomes(peer, POLLIN))
            bytes += receive(peer);
        return bytes;
    }

    /// Returns once the frame has begun to go out.
    std::future<int> beginHugeSend()
    {
        // Needs its own thread, because sendMedia() does not return while the peer leaves 4 MiB
        // unread.
        auto result = std::async(std::launch::async, [this] { return channel->sendMedia(frameOf(kHuge), 0); });
        EXPECT_TRUE(becomes(peer, POLLIN));
        return result;
    }

    Connection connection;
    CSockStream& peer = connection.client;
    Inbox inbox;
    // Read on the callback's thread without a lock, so set it before start().
    std::function<void()> onCommand;
    // Declared last and so released first, while the inbox and onCommand that its callbacks use
    // still exist.
    std::shared_ptr<CTransportChannelInterleave> channel = CTransportChannelInterleave::create();
};

TEST_F(InterleavedChannel, DeliversEverythingUpToThePeersCloseAndThenOneException)
{
    // An empty callback is refused and the earlier one stays, as the packets below show.
    EXPECT_EQ(channel->setMediaCallback({}), -1);
    peerSends(kReply + framed(2, "a") + framed(255, "b"));
    // Closing before start() makes the reader find the data and the end of the stream together;
    // the data must still come first.
    peer.Close();
    start();
    const Packets expected = {{kTextChannel, kReply}, {2, framed(2, "a")}, {255, framed(255, "b")}, {kException, "-1"}};
    EXPECT_EQ(inbox.waitFor(4), expected);
    // Gives a second exception the time to show up.
    letReactorRun();
    EXPECT_EQ(inbox.packets.get(), expected);
    EXPECT_EQ(channel->setStreamSeparator(makeSeparator(Framing::ZV)), -1);
}

TEST_F(InterleavedChannel, ChangesFramingInsideACallbackWithoutLosingBytes)
{
    onCommand = [this] { EXPECT_EQ(channel->setStreamSeparator(makeSeparator(Framing::ZV)), 0); };
    const std::string packet = framed(1, "whole frame", 4);
    // The first three bytes of the packet can arrive along with the reply, while the RTSP
    // separator is still in place. They have to pass to the separator that the callback sets, or
    // the packet could not be completed.
    peerSends(kReply + packet.substr(0, 3));
    start();
    inbox.waitFor(1);
    peerSends(packet.substr(3) + "garbage");
    EXPECT_EQ(inbox.waitFor(3), (Packets{{kTextChannel, kReply}, {1, "whole frame"}, {kException, "-1"}}));
}

TEST_F(InterleavedChannel, PassesMediaThroughTheAdapterBothWays)
{
    bool destroyed = false;
    ASSERT_EQ(channel->setMediaAdapter(MediaAdapterPtr(new EchoAdapter(destroyed))), 0);
    ASSERT_EQ(channel->setOption("TransportRtpPacketOptimizing", 1), 0);
    start();
    peerSends(framed(2, "in"));
    EXPECT_EQ(inbox.waitFor(2), (Packets{{2, framed(2, "in")}, {2, "track1"}}));

    CMediaFrame frame = frameOf("body");
    frame.setExtraData(frameOf("extra").getStreamFrame());
    EXPECT_EQ(channel->sendMedia(frame, 5), -1) << "not enabled yet";
    channel->addInterleaveChannel(5);
    EXPECT_EQ(channel->sendMedia(frameOf("bad"), 5), -1);
    EXPECT_EQ(channel->sendMedia(frame, 5), 0);
    // 5 + 4 + 6 bytes: extra data, body, then the adapter's label. Nothing of the "bad" frame
    // appears, and the channel adds no framing of its own.
    EXPECT_EQ(peerReads(15), "extrabodytrack2");
    // Done here and not left to the fixture, because the adapter writes to a local variable of
    // this test.
    channel->destroy();
    EXPECT_TRUE(destroyed);
}

TEST_F(InterleavedChannel, HoldsCommandsBackUntilTheMediaFrameIsOutAndRefusesTooMany)
{
    auto sending = beginHugeSend();
    EXPECT_EQ(channel->sendCommand(asBytes(kReply)), static_cast<int>(kReply.size()));
    // Refused as a whole while the 28-byte reply waits: the peer reads the frame and the reply and
    // none of this.
    EXPECT_EQ(channel->sendCommand(asBytes(std::string(4096, 'c'))), -1);
    EXPECT_TRUE(peerReads(kHuge.size() + kReply.size()) == kHuge + kReply);
    EXPECT_EQ(sending.get(), 0);
}

TEST_F(InterleavedChannel, ResumesAShortWriteInTheExtraDataAndInTheBody)
{
    std::string extra;
    for (int number = 0; extra.size() < kHuge.size() / 4; ++number)
        extra += std::to_string(number);
    // Digits one way and then reversed, so that a piece lost, repeated or taken from the wrong
    // part changes the text, which a run of one letter might hide.
    const std::string body(extra.rbegin(), extra.rend());
    CMediaFrame frame = frameOf(body);
    frame.setExtraData(frameOf(extra).getStreamFrame());
    auto sending = std::async(std::launch::async, [&] { return channel->sendMedia(frame, 0); });
    ASSERT_TRUE(becomes(peer, POLLIN));
    channel->sendCommand(asBytes(kReply));
    const std::string expected = extra + body + kReply;
    EXPECT_TRUE(peerReads(expected.size()) == expected);
    EXPECT_EQ(sending.get(), 0);
}

TEST_F(InterleavedChannel, PausesBeforeEachPassAtLowSpeed)
{
    constexpr int kPauseMs = 150;
    ASSERT_EQ(channel->setOption("RecvInteval", kPauseMs), 0);
    peerSends(framed(0, "slow"));
    // Taken before start(), so the first pause cannot have begun earlier than this.
    const uint64_t startMs = Infra::CTime::elapsedMs();
    start();
    EXPECT_EQ(inbox.waitFor(1), (Packets{{0, framed(0, "slow")}}));

    // What comes at once waits for the next pause's end, which wakes the reader of its own accord.
    peerSends(framed(0, "again"));
    EXPECT_EQ(inbox.waitFor(2), (Packets{{0, framed(0, "slow")}, {0, framed(0, "again")}}));
    // Timed where the reader called back: the pause that follows a pass begins after what the pass delivered.
    const std::vector<uint64_t> times = inbox.notedAtMs.get();
    ASSERT_EQ(times.size(), 2U);
    EXPECT_GE(times[0] - startMs, uint64_t{kPauseMs});
    EXPECT_GE(times[1] - times[0], uint64_t{kPauseMs});
}

TEST_F(InterleavedChannel, AReportNeitherWaitsForAStalledFrameNorCutsIntoIt)
{
    const std::string report = framed(1, "report");
    EXPECT_EQ(channel->sendReport(frameOf(report), 1), -1) << "not enabled yet";
    channel->addInterleaveChannel(1);
    auto sending = beginHugeSend();
    // Nobody is reading at this point, so a call that waited for the frame would hang here.
    EXPECT_EQ(channel->sendReport(frameOf(report), 1), 0);
    EXPECT_TRUE(peerReads(kHuge.size() + report.size()) == kHuge + report);
    EXPECT_EQ(sending.get(), 0);
}

TEST_F(InterleavedChannel, SendsAWaitingCommandWithoutBeingCalledAgain)
{
    std::string accepted;
    // Fills the socket and then the channel's own queue until a command is refused. The number at
    // the end of each command shows up loss or reordering, and the reading below makes no further
    // call to the channel.
    for (int i = 0;; ++i) {
        const std::string command = std::string(1000, 'c') + std::to_string(i);
        if (channel->sendCommand(asBytes(command)) < 0)
            break;
        accepted += command;
    }
    EXPECT_TRUE(peerReads(accepted.size()) == accepted);
}

TEST_F(InterleavedChannel, FailsWhenThePeerStopsReading)
{
    // Each look at the clock moves it on by 4000, giving 4000, 8000, 12000, so the send times out
    // without a real wait. The clock is shared by all writers, hence the restoring at the end.
    const TcpWriter::Clock before = TcpWriter::setClock([] {
        static std::atomic<uint64_t> now;
        return now += 4000;
    });
    start();
    EXPECT_EQ(beginHugeSend().get(), -1);
    // A stalled peer is reported with code 0, whereas a closed connection gives -1.
    EXPECT_EQ(inbox.waitFor(1), (Packets{{kException, "0"}}));
    EXPECT_EQ(channel->sendCommand(asBytes(kReply)), -1);
    TcpWriter::setClock(before);
}

TEST_F(InterleavedChannel, DestroyEndsACallbackThatWaitsForTheSocket)
{
    std::atomic<int> result = 0;
    onCommand = [&] { result = channel->sendMedia(frameOf(kHuge), 0); };
    start();
    peerSends(kReply);
    ASSERT_TRUE(becomes(peer, POLLIN));
    // Has to wake the blocked send and also wait for the callback to end: the result starts at 0
    // and is read immediately afterwards.
    channel->destroy();
    EXPECT_EQ(result, -1);
}

TEST_F(InterleavedChannel, MayBeDestroyedAndDroppedByItsOwnCallback)
{
    const std::weak_ptr<CTransportChannel> observer = channel;
    // Empties the fixture's pointer before destroying, so the destructor skips the channel and the
    // weak pointer can expire.
    onCommand = [this] { std::exchange(channel, nullptr)->destroy(); };
    start();
    peerSends(kReply + framed(0, "too late") + kReply);
    inbox.waitFor(1);
    EXPECT_TRUE(eventually([&] { return observer.expired(); }));
    EXPECT_EQ(inbox.packets.get().size(), 1U);
    EXPECT_EQ(peerReads(1), "<failed>");
}

TEST_F(InterleavedChannel, OnlyStopAndWaitWaitsForACallback)
{
    std::mutex ownersMutex;
    Watched<bool> entered;
    onCommand = [&] {
        entered.set(true);
        const std::lock_guard lock(ownersMutex);
        // Keeps the callback busy after it gets the mutex, so that stopAndWait() has something to
        // wait for.
        letReactorRun();
    };
    start();
    {
        const std::lock_guard lock(ownersMutex);
        peerSends(kReply + kReply);
        ASSERT_TRUE(entered.waitFor(true));
        // The callback is stuck on the mutex held here, so this call and stop() would deadlock if
        // they waited for it.
        EXPECT_EQ(channel->setStreamSeparator(makeSeparator(Framing::ZV)), 0);
        channel->stop();
        EXPECT_EQ(channel->sendMedia(frameOf("still sending"), 0), 0);
    }
    // Must be outside the locked block, as the callback needs the mutex to finish. The second
    // reply is never delivered.
    channel->stopAndWait();
    EXPECT_EQ(inbox.packets.get().size(), 1U);
    letReactorRun();
    EXPECT_EQ(inbox.packets.get().size(), 1U);
}

TEST(InterleavedChannelSocket, NeverSpeaksPlainTextOnATlsSocket)
{
    ASSERT_EQ(StartThreadPool(4), 0);
    Connection connection;
    const auto sock = std::make_shared<CSslStream>();
    // Only attaches the handle; no handshake has taken place, so both sends must fail and not fall
    // back to the bare socket.
    sock->Attach(connection.server.Detach());
    Inbox inbox;
    const auto channel = CTransportChannelInterleave::create();
    ASSERT_EQ(channel->setInterleaveChannelSock(sock, true), 0);
    channel->setCommandCallback([&](const CMediaFrame& message) { return inbox.note(0, asText(message.bytes())); });
    channel->addInterleaveChannel(0);
    CMediaFrame frame = frameOf("body");
    frame.setExtraData(frameOf("extra").getStreamFrame());
    EXPECT_EQ(channel->sendMedia(frame, 0), -1);
    EXPECT_EQ(channel->sendCommand(asBytes(kReply)), -1);

    connection.client.Send(kReply);
    channel->setStreamSeparator(makeSeparator(Framing::Rtsp));
    EXPECT_EQ(inbox.waitFor(1), (Packets{{0, ""}})) << "the failure, and not the reply";
    channel->destroy();
    ASSERT_TRUE(becomes(connection.client, POLLIN));
    // Any plain text sent earlier would be read here ahead of the failure.
    EXPECT_EQ(receive(connection.client), "<failed>");
}

TEST(InterleavedChannelSocket, EndsWithTheChannelOnlyWhenOwned)
{
    ASSERT_EQ(StartThreadPool(4), 0);
    for (const bool shared : {false, true}) {
        Connection connection;
        const auto sock = std::make_shared<CSockStream>();
        sock->Attach(connection.server.Detach());
        const auto borrower = CTransportChannelInterleave::create();
        EXPECT_EQ(borrower->setInterleaveChannelSock(-1, true), -1);
        // Covers both ways to lend a socket, by handle and by shared pointer; the refused -1
        // before it leaves the channel usable.
        ASSERT_EQ(shared ? borrower->setInterleaveChannelSock(sock, false)
                         : borrower->setInterleaveChannelSock(sock->GetHandle(), false),
                  0);
        borrower->destroy();
        EXPECT_EQ(sock->Send("x"), 1);
        ASSERT_TRUE(becomes(connection.client, POLLIN));
        EXPECT_EQ(receive(connection.client), "x");

        const auto owner = CTransportChannelInterleave::create();
        ASSERT_EQ(owner->setInterleaveChannelSock(sock, true), 0);
        // The peer sees the end although this test still holds the socket object, so the owner
        // closes the socket and does not merely drop its reference.
        owner->destroy();
        ASSERT_TRUE(becomes(connection.client, POLLIN));
        EXPECT_EQ(receive(connection.client), "<failed>");
    }
}

} // namespace
} // namespace Zarvo::StreamSvr
