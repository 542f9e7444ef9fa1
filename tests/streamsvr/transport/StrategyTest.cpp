/*
 * Sends media through channels that have a CTransportStrategy between them and the socket, and
 * checks what reaches the peer. A Viewer joins a TCP connection, a strategy and a test encoder:
 * send() notes the bytes that should go out, read() collects those that did, and payloadsOf()
 * takes them apart by channel. The datagram tests set up their own channel and peer. Strategies
 * need the global set-up of the fixture, and must be initialised before a channel accepts them.
 * Where time matters, a TestClock moves it on.
 */
#include "netautoadaptor/Doubles.h"
#include "netframework/SockDgram.h"
#include "streamsvr/protocol/InterleaveHeader.h"
#include "streamsvr/transport/Channels.h"
#include "streamsvr/transport/TransportChannelIndepent.h"
#include "streamsvr/transport/TransportChannelInterleave.h"
#include "streamsvr/transport/TransportStrategy.h"
#include "streamsvr/util/FrameState.h"
#include "streamsvr/util/FrameStateConfig.h"
#include "support/Files.h"
#include "support/Media.h"

namespace Zarvo::StreamSvr {
namespace {

using namespace NetAutoAdaptor;
using namespace NetFramework;

constexpr int kVideo = 0;
constexpr int kRtcp = 1;
constexpr int kAudio = 2;
const std::string kReply = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";

/// With its six-byte interleave header as extra data.
CMediaFrame mediaOf(int channel, std::string_view bytes, int level, int kind = 0)
{
    CMediaFrame frame = frameOf(bytes);
    // The header is built by framing the payload with a four-byte length and keeping the first six
    // bytes: '$', the channel and the length. The frame's own bytes stay free of it.
    frame.setExtraData(frameOf(framed(channel, std::string(bytes), 4).substr(0, 6)).getStreamFrame());
    frame.setLevel(level);
    frame.setFrameType(kind);
    return frame;
}

/// A connection that sends through a strategy, and the peer that reads it.
struct Viewer {
    explicit Viewer(int hdlPolicy = HdlNone)
    {
        // Has to come before the strategy is given to the channel, which returns -1 for one that
        // is not initialised.
        EXPECT_EQ(strategy->init(SrcModeRT, hdlPolicy, nullptr, encoder), 0);
        channel->setInterleaveChannelSock(connection.server.Detach(), true);
        // A bounded socket buffer makes a peer that reads slowly back up into the strategy's queue
        // instead of being hidden by the system.
        channel->setOption("TransportOptSndBuffer", 65536);
        channel->setCommandCallback([](const CMediaFrame&) { return 0; });
        for (const int number : {kVideo, kRtcp, kAudio})
            channel->addInterleaveChannel(number);
        EXPECT_EQ(channel->setTransStrategyProcessor(strategy), 0);
    }

    ~Viewer() { channel->destroy(); }

    void send(int number, const CMediaFrame& frame)
    {
        // A return of 0 means accepted, not delivered: the strategy may still drop the frame
        // later, and its bytes remain in `offered` all the same.
        EXPECT_EQ(channel->sendMedia(frame, number), 0);
        offered += asText(frame.getExtraData().view());
        offered += asText(frame.bytes());
    }

    void read(size_t most = 1 << 18) { received += receive(connection.client, most); }

    template <typename Condition>
    bool readUntil(Condition condition)
    {
        // The comma reads first and then tests, so the condition sees what has just arrived.
        return eventually([&] { return read(), condition(); });
    }

    bool catchUp()
    {
        // Compares lengths only, and can succeed only if nothing was dropped. A viewer that loses
        // frames needs a condition of its own with readUntil().
        return readUntil([&] { return received.size() >= offered.size(); });
    }

    std::vector<std::string> payloadsOf(int number) const
    {
        std::vector<std::string> payloads;
        // Expects whole interleaved packets from start to end, so no text message may have been
        // received and the last packet must be complete.
        for (MediaBase::ByteReader in(asBytes(received)); !in.atEnd();) {
            const auto header = ZVInterleaveHeader::read(in.bytes(ZVInterleaveHeader::kSize)).value();
            // Read for other channels too, as this is what moves on to the next header.
            const std::string_view payload = in.text(header.length);
            if (header.introduces(number))
                payloads.emplace_back(payload);
        }
        return payloads;
    }

    const INAAPolicy& queue() const { return *strategy->getPolicy(); }

    Connection connection;
    std::shared_ptr<TestEncoder> encoder = std::make_shared<TestEncoder>(4096);
    std::shared_ptr<CTransportStrategy> strategy = std::make_shared<CTransportStrategy>();
    std::shared_ptr<CTransportChannelInterleave> channel = CTransportChannelInterleave::create();
    std::string offered;
    std::string received;
};

class Strategy : public testing::Test {
protected:
    Strategy()
    {
        EXPECT_EQ(StartThreadPool(4), 0);
        // Viewers are local to the test bodies, so they are gone before the destructor undoes
        // this.
        EXPECT_EQ(CTransportStrategy::globalInit(1, 64, 0, 1), 0);
    }

    ~Strategy() override { CTransportStrategy::globalUninit(); }
};

/// The parameter is the queue's size in KiB: with the large one the delay sets the limit, with the small one the size.
class SlowViewer : public Strategy, public testing::WithParamInterface<int> {};

TEST_P(SlowViewer, LosesOnlyTheEndsOfGroupsOfPicturesAndHoldsNobodyUp)
{
    constexpr int kFrames = 400;
    constexpr int kSlowFrames = 250;
    const std::string clip = Zarvo::Test::videoFixture({.encoderArguments = "-qp 4"});
    const auto pictures = Zarvo::Test::packetsOf(clip);
    // Half of an average picture for each one sent. As sound and reports come on top, the slow
    // viewer falls further behind with each round.
    const size_t readPerFrame = Zarvo::Test::readFile(clip).size() / pictures.size() / 2;

    TestClock clock;
    Viewer slow;
    Viewer fast;
    const NAAConfig config{
        .policy = kPolicyAdjustBitrate | kPolicyDropFrames, .maxDataLength = GetParam(), .resumeSlot = 1000};
    slow.strategy->configTransStrategy(config);
    fast.strategy->configTransStrategy(config);

    // This one thread both sends and reads, so a send that waited would never return.
    int lowestBitrate = 0;
    int mostQueued = 0;
    for (int i = 0; i < kFrames; ++i) {
        // At 40 ms a round, the viewer is slow for the first 10 seconds and has 6 more in which to
        // recover.
        clock.advance(40);
        const Zarvo::Test::MediaPacket& picture = pictures[i % pictures.size()];
        // Key pictures go out at level 1 and the others at level 2, which lets the queue tell
        // which pictures it can drop first.
        const CMediaFrame video = mediaOf(kVideo, asText(picture.data), picture.key ? 1 : 2, picture.key ? 'I' : 'P');
        for (Viewer* viewer : {&slow, &fast}) {
            viewer->send(kVideo, video);
            viewer->send(kAudio, mediaOf(kAudio, "sound", kPriorityLevel, 'A'));
            if (i % 10 == 3)
                viewer->send(kRtcp, mediaOf(kRtcp, "report", 1));
        }
        // Taken after the round's frames were queued and before the slow viewer reads, when the
        // queue is at its fullest.
        mostQueued = std::max(mostQueued, slow.queue().getFrameLength(0));
        // Emptying the fast viewer in each round proves that the slow one does not hold it up.
        ASSERT_TRUE(fast.catchUp());
        if (i < kSlowFrames) {
            slow.read(readPerFrame);
            lowestBitrate = slow.encoder->bitrate();
        } else {
            ASSERT_TRUE(slow.readUntil([&] { return slow.queue().getFrameCount(0) == 0; }));
        }
    }
    // A last packet as a marker: once it has arrived, the received bytes end on a packet boundary,
    // as payloadsOf() needs.
    slow.send(kRtcp, mediaOf(kRtcp, "the end", 1));
    ASSERT_TRUE(slow.readUntil([&] { return slow.received.ends_with("the end"); }));

    EXPECT_EQ(fast.payloadsOf(kVideo).size(), kFrames);
    // The one entry is the bitrate it began with, so the strategy never asked this encoder for
    // another.
    EXPECT_EQ(fast.encoder->bitrates.get(), std::vector{4096});
    // Sound has the priority level, and none of it may be lost even while pictures are dropped.
    EXPECT_EQ(slow.payloadsOf(kAudio).size(), kFrames);
    EXPECT_LT(mostQueued, GetParam() * 1024);
    EXPECT_LT(lowestBitrate, 4096);
    EXPECT_TRUE(eventually([&] { return slow.encoder->bitrate() > lowestBitrate; }));

    const auto originals = Zarvo::Test::pictureMd5s(clip);
    std::vector<std::string> expected;
    std::string stream;
    auto previous = pictures.end();
    for (const std::string& payload : slow.payloadsOf(kVideo)) {
        // Finds the picture by its bytes, and its place in the clip gives the digest that decoding
        // it should produce.
        const auto found = std::ranges::find(pictures, copyOf(asBytes(payload)), &Zarvo::Test::MediaPacket::data);
        expected.push_back(originals.at(found - pictures.begin()));
        // A picture must be a key picture or directly follow the one received before it. After a
        // gap, only a key picture can therefore come next. With `previous` at the end, the first
        // one has to be a key picture too.
        EXPECT_TRUE(found->key || found - 1 == previous);
        previous = found;
        stream += payload;
    }
    RecordProperty("pictures", static_cast<int>(expected.size()));
    RecordProperty("mostQueued", mostQueued);
    RecordProperty("bitrates", testing::PrintToString(slow.encoder->bitrates.get()));
    EXPECT_LT(expected.size(), kFrames - 25);
    // Decoding just the pictures that arrived gives the digests of the originals, which would not
    // hold if one of them referred to a picture that was dropped.
    EXPECT_EQ(Zarvo::Test::pictureMd5s(asBytes(stream), Zarvo::Test::VideoCodec::H264), expected);
}

// In bytes the limits are 8388608 and 204800.
INSTANTIATE_TEST_SUITE_P(Queues, SlowViewer, testing::Values(8192, 200));

TEST_F(Strategy, KeepsMessagesOutOfAFrameThatLeavesInPiecesAndReportsItOnce)
{
    struct Observer : IMediaEventObserver {
        // The comparison is made first, so this adds 1 for a lost frame and 0 for other events.
        int onEvent(int event, EventParameter*) override { return lost += event == kEventLostFrame; }
        std::atomic<int> lost = 0;
    } observer;
    // Observer and statistics are declared before the viewer and so outlive it, as its channel
    // keeps a pointer to the statistics.
    CFrameState statistics(&observer);
    setFrameTimingFlag(true);
    TestClock clock;
    Viewer viewer;
    viewer.channel->setFrameState(&statistics);

    // 640 bytes in each window.
    viewer.strategy->setChannelStrategy({.hdlPolicy = HdlConstrain, .bandwidth = 10});
    const auto send = [&](int sequence, size_t size) {
        CMediaFrame frame = mediaOf(kVideo, std::string(size, 'v'), 1, 'I');
        frame.setSequence(sequence);
        viewer.send(kVideo, frame);
    };
    // With its header the frame has 1006 bytes. The first window lets 640 go and leaves 366
    // waiting.
    send(1, 1000);
    ASSERT_TRUE(viewer.readUntil([&] { return viewer.received.size() == 640; }));
    // Sent in the middle of the frame. On the wire it must follow the frame's last byte, or the
    // peer would take the reply for payload.
    viewer.channel->sendCommand(asBytes(kReply));
    viewer.offered += kReply;
    // Moves on to the next window. The 366 bytes, the reply of 28 and two frames of 16 make 426,
    // which fits into its 640.
    clock.advance(501);
    send(2, 10);
    // Number 3 is left out, which is the one loss that the observer should hear of.
    send(4, 10);
    ASSERT_TRUE(viewer.catchUp());
    EXPECT_EQ(viewer.received, viewer.offered);
    viewer.strategy->close();
    EXPECT_EQ(observer.lost, 1);
    setFrameTimingFlag(false);
}

TEST_F(Strategy, CanBeBypassedAndIsEmptiedWhenTheConnectionFails)
{
    Viewer viewer;
    // A refused strategy does not replace the one in use, whose queue the rest of the test looks
    // at.
    EXPECT_EQ(viewer.channel->setTransStrategyProcessor(std::make_shared<CTransportStrategy>()), -1);
    // With a bandwidth of 0 frames stay in the queue, so "direct" can arrive only by going past
    // it.
    viewer.strategy->setChannelStrategy({.hdlPolicy = HdlConstrain, .bandwidth = 0});
    viewer.channel->setStrategy(StrategyKind::Bypass, true);
    viewer.send(kVideo, mediaOf(kVideo, "direct", 1));
    EXPECT_TRUE(viewer.catchUp());

    viewer.channel->setStrategy(StrategyKind::Bypass, false);
    for (int i = 0; i < 3; ++i)
        viewer.send(kVideo, mediaOf(kVideo, "no level", 0));
    // Frames of level 0 are counted at level 1. Two of the three are enough, which allows for one
    // that was taken out to be sent.
    EXPECT_GE(viewer.queue().getFrameCount(1), 2);

    Watched<bool> failed;
    viewer.channel->setExceptionCallback([&](int) { return failed.set(true), 0; });
    viewer.channel->setStreamSeparator(makeSeparator(Framing::ZV));
    viewer.connection.client.Close();
    EXPECT_TRUE(failed.waitFor(true));
    // Read without waiting, so the queue must have been emptied by the time the failure is
    // reported.
    EXPECT_EQ(viewer.queue().getFrameCount(0), 0);
    EXPECT_EQ(viewer.channel->sendMedia(frameOf("late"), kVideo), -1);
    // The callback refers to `failed`, which is declared after the viewer and dies before it. The
    // channel has to end here, and the viewer's destructor then destroys it a second time.
    viewer.channel->destroy();
}

TEST_F(Strategy, PacesWholeDatagramsAndGetsPastABrokenFrame)
{
    CSockDgram peer;
    const CSockAddrIPv4 anyPort = loopback();
    ASSERT_EQ(peer.Open(&anyPort), 0);
    for (const int hdlPolicy : {HdlNone, HdlUniform}) {
        const auto channel = CTransportChannelIndepent::create(workModeSendOnly);
        channel->addDataChannel({0, 2, "127.0.0.1", addressOf(peer).GetPort()});
        const auto strategy = std::make_shared<CTransportStrategy>();
        EXPECT_EQ(channel->setTransStrategyProcessor(strategy), -1);
        strategy->init(SrcModeRT, hdlPolicy);
        ASSERT_EQ(channel->setTransStrategyProcessor(strategy), 0);

        std::vector<std::string> packets;
        std::string frame;
        // Six packets of 1450 bytes, 'a' to 'f'. Each payload is stored as the expected datagram
        // and framed into the one large frame.
        for (char fill = 'a'; fill < 'g'; ++fill)
            frame += framed(2, packets.emplace_back(1450, fill));
        // The header announces nine bytes and four follow. The next frame carries the header of
        // channel 4 on channel 2. Neither may reach the peer nor keep the good frame from doing
        // so.
        channel->sendMedia(frameOf(framed(2, "cut short").substr(0, 8)), 2);
        channel->sendMedia(frameOf(framed(4, "astray")), 2);
        channel->sendMedia(mediaOf(2, frame, 1), 2);
        for (const std::string& packet : packets)
            EXPECT_EQ(becomes(peer, POLLIN) ? receive(peer) : "", packet);
    }
}

TEST_F(Strategy, PacesATransportStreamInWholePackets)
{
    constexpr int kUnit = 188;
    CSockDgram peer;
    const CSockAddrIPv4 anyPort = loopback();
    ASSERT_EQ(peer.Open(&anyPort), 0);
    const auto channel = CTransportChannelIndepent::create(workModeSendOnly);
    channel->setOption("PKTHDR", 0);
    channel->setOption("PKTSIZE", kUnit);
    channel->addDataChannel({0, 0, "127.0.0.1", addressOf(peer).GetPort()});
    const auto strategy = std::make_shared<CTransportStrategy>();
    strategy->init(SrcModeRT, HdlUniform);
    ASSERT_EQ(channel->setTransStrategyProcessor(strategy), 0);

    std::string frame;
    // 58 units of 188 bytes, 10904 in all, each filled with its own letter so that a swapped or
    // missing unit shows.
    for (char fill = 'A'; fill <= 'z'; ++fill)
        frame.append(kUnit, fill);
    channel->sendMedia(frameOf(frame), 0);
    std::string received;
    while (received.size() < frame.size() && becomes(peer, POLLIN)) {
        received += receive(peer);
        // The sum stays a multiple of the unit only if no datagram ends inside one.
        ASSERT_EQ(received.size() % kUnit, 0U);
    }
    EXPECT_EQ(received, frame);
}

TEST_F(Strategy, AChannelHandsTheAlgorithmToItsQueue)
{
    TestClock clock;
    Viewer viewer;
    viewer.strategy->setChannelStrategy({.hdlPolicy = HdlConstrain, .bandwidth = 0});
    EXPECT_EQ(viewer.channel->setStrategy(StrategyKind::Algorithm, -1), -1);
    ASSERT_EQ(viewer.channel->setStrategy(StrategyKind::Algorithm, ALG_DROPALL), 0);
    // One frame of level 1 and nine of level 2, which stay queued as the bandwidth is 0.
    for (int i = 0; i < 10; ++i)
        viewer.send(kVideo, mediaOf(kVideo, "picture", i == 0 ? 1 : 2));
    // Without the algorithm this delay costs no frame.
    clock.advance(1300);
    // Sending is what applies the algorithm after the delay. It removes the nine waiting frames
    // and this one, and the call still returns 0.
    viewer.send(kVideo, mediaOf(kVideo, "picture", 2));
    EXPECT_EQ(viewer.queue().getFrameCount(2), 0);
}

TEST_F(Strategy, AppliesItsPresets)
{
    CTransportStrategy strategy;
    // The first number selects the preset. 5 takes the values given with it, while 7 is unknown
    // and has its values ignored. One strategy runs through the cases in turn, so the 10000 that 4
    // sets last must not remain for 5.
    const std::pair<StreamStrategyOption, std::array<int, 6>> cases[] = {
        {{2}, {0x100, 3000, 8192, 1000, 100, 20000}},
        {{3}, {0x100, 500, 2048, 100, 50, 20000}},
        {{4}, {0x100, 2000, 8192, 400, 100, 10000}},
        {{5, 0x101, 1000, 4096, 200}, {0x101, 1000, 4096, 200, 100, 20000}},
        {{7, 0x101, 1000, 4096, 200}, {0x100, 2000, 8192, 400, 100, 20000}},
    };
    strategy.init(SrcModeRT, HdlNone);
    for (auto [option, expected] : cases) {
        EXPECT_EQ(strategy.setTransStrategy(option), 0);
        const auto [policy, delay, length, threshold, statSlot, resumeSlot] = strategy.getPolicy()->getConfig();
        EXPECT_EQ((std::array{policy, delay, length, threshold, statSlot, resumeSlot}), expected);
    }
}

} // namespace
} // namespace Zarvo::StreamSvr
