/*
 * Exercises two-way talkback, '$'-framed audio behind HTTP-style heads, from the stream separator
 * alone up to a whole camera process. Speaker stands in for the device's decoder and Client wraps
 * an ITalkback; both log what reaches them as text, and the tests wait on those logs because calls
 * may arrive later. The Talkback fixture supplies server and camera, and its destructor checks
 * that sessions and listeners are gone. Raw socket pairs replace the client where a test must
 * control exact bytes or descriptors.
 */
#include "streamapp/talkback/Talkback.h"
#include "infra/component/Component.h"
#include "netframework/SockAcceptor.h"
#include "streamapp/device/AudioDec.h"
#include "streamapp/server/ServerFixture.h"
#include "streamapp/talkback/HttpTalkbackStreamSeparator.h"
#include "streamsvr/transport/Separating.h"
#include "support/CameraProcess.h"

#include <fcntl.h>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;
using StreamSvr::framed;

namespace {

using Texts = std::vector<std::string>;

const std::string kRequest = "POST /videotalk HTTP/1.1\r\nHOST: Talk Server/1.0\r\nUser-Agent:Talk Client\r\n"
                             "Connection: keep-alive\r\nCache-Control: no-cache\r\nContent-Type: Auido/ZVAV\r\n\r\n";
const std::string kResponse = "HTTP/1.1 200 OK\r\nHOST: Talk Server/1.0\r\nConnection: keep-alive\r\n"
                              "Cache-Control: no-cache\r\nContent-Type:Audio/ZVAV\r\n\r\n";
const std::string kShortRequest = "POST /videotalk HTTP/1.1\r\n\r\n";

/// Notes all that it is asked to do.
class Speaker final : public Sim::TLocalComponent<Media::IAudioDec> {
public:
    Watched<Texts> calls;
    bool available = true;

private:
    struct Channel final : Media::IAudioDecChannel {
        explicit Channel(Speaker& owner) : speaker(owner) {}
        bool start() override { return speaker.note("start"); }
        void stop() override { speaker.note("stop"); }
        int put(ByteView frame, float /*speed*/) override { return speaker.note(asText(frame)); }

        Speaker& speaker;
    };

    bool note(std::string_view call)
    {
        calls.update([&](Texts& all) { all.emplace_back(call); });
        return true;
    }

    std::unique_ptr<Media::IAudioDecChannel> openChannel(const SignalProc& /*proc*/) override
    {
        return available ? std::make_unique<Channel>(*this) : nullptr;
    }
    void closeChannel() override { note("close"); }

    Sim::TSingleFactory<Media::IAudioDec> m_factory{*this};
};

struct Client {
    explicit Client(int port)
    {
        // Attached before start() so that no early frame is missed. An invalid frame marks the end
        // of the connection and is logged as an empty text, which the tests wait for.
        talk->attach([this](const Stream::CMediaFrame& frame) {
            EXPECT_TRUE(!frame.valid() || frame.frame_type() == 'A');
            heard.update([&](Texts& all) { all.emplace_back(asText(frame.view())); });
        });
        EXPECT_FALSE(talk->attach({}));
        // True even when nothing listens on the port: that failure arrives later, as the empty
        // frame.
        EXPECT_TRUE(talk->start("127.0.0.1", port));
    }

    [[nodiscard]] bool hears(size_t count) const
    {
        return heard.waitUntil([=](const Texts& all) { return all.size() >= count; });
    }

    // Declared before talk and so destroyed after it: the callback writes here for as long as talk
    // lives.
    Watched<Texts> heard;
    Component::TComPtr<ITalkback> talk = Component::createComponentObject<ITalkback>();
};

class Talkback : public ServerFixture {
protected:
    ~Talkback() override
    {
        // Sessions end some time after their connections, so this polls. The speaker member
        // outlives this body and can still take a late stop and close.
        EXPECT_TRUE(eventually([] { return talkbackSessionCount() == 0; }));
        EXPECT_EQ(camera.device().audio()->listeners(), 0);
    }

    /// The device's end, and the peer's.
    static std::pair<int, RawRtspClient> socketPair()
    {
        std::array<int, 2> ends{};
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data());
        return {ends[0], RawRtspClient(Platform::FileDescriptor(ends[1]))};
    }

    Speaker speaker;
};

TEST(TalkbackSeparator, CutsHeadsOfAnyLengthAndFramesAtAnySplit)
{
    // The 404 head and the empty frame yield no packet, and the long 200 head comes out as the
    // fixed kResponse. Payloads that hold line ends, '$' or a whole request must pass as data, cut
    // by length and not by content.
    const std::string stream = kShortRequest + framed(1, "a\r\n\r\n$", 4) + "HTTP/1.1 404 No\r\n\r\n" +
                               framed(0, "", 4) + "HTTP/1.1 200 OK\r\nX: " + std::string(150, 'x') +
                               "\r\nHOST: Talk Server/1.0\r\n\r\n" + framed(0, kShortRequest, 4);
    const std::vector<StreamSvr::Packet> expected = {
        {-1, kRequest}, {1, "a\r\n\r\n$"}, {-1, kResponse}, {0, kShortRequest}};
    for (size_t readSize = 1; readSize <= stream.size(); ++readSize) {
        CHttpTalkbackStreamSeparator separator;
        const auto separated = StreamSvr::feed(separator, stream, readSize);
        EXPECT_EQ(separated.packets(), expected) << readSize;
        EXPECT_FALSE(separated.failed);
    }
    // Lengths that must fail: 0x7ffb is 32763, one more than the 32762 bytes that the next test
    // sends whole, which with 6 bytes of header make 32768. The other two are negative as signed
    // 32-bit numbers.
    for (const char* header : {"24 00 00007ffb", "24 00 fffffffb", "24 00 80000000"}) {
        CHttpTalkbackStreamSeparator separator;
        EXPECT_TRUE(StreamSvr::feed(separator, asText(fromHex(header))).failed) << header;
    }
}

TEST_F(Talkback, AudioGoesBothWaysByteForByte)
{
    Watched<Texts> encoded;
    const Media::EncoderProc tap = [&](int /*channel*/, const Memory::CPacket& packet) {
        encoded.update([&](Texts& all) { all.emplace_back(asText(packet.view())); });
    };
    camera.device().audio()->attach(tap);
    server.StopSvr(true); // Talkback does without the RTSP listener.
    Client client(camera.startTalkback());
    // sendMedia() is refused until the response has come, so a first frame heard shows that
    // talking may begin.
    EXPECT_TRUE(client.hears(1));

    // A picture from the same source must not reach the client: its callback expects type 'A', and
    // the picture is taken out of the tap's record before the two are compared.
    Stream::CMediaFrame picture = StreamSvr::CMediaFrame::copyOf(asBytes("a picture")).getStreamFrame();
    picture.setFrameType('I');
    camera.device().audio()->publish(0, picture);
    Texts spoken = {"start"};
    for (const size_t size : {1, 352, 32762, 1000}) {
        spoken.emplace_back(asText(noise(size)));
        EXPECT_TRUE(client.talk->sendMedia(asBytes(spoken.back())));
    }
    EXPECT_TRUE(speaker.calls.waitFor(spoken));
    EXPECT_TRUE(client.hears(client.heard.get().size() + 10));

    client.talk->stop();
    EXPECT_FALSE(client.talk->sendMedia(asBytes("late")));
    camera.device().audio()->detach(tap);
    Texts sound = encoded.get();
    std::erase(sound, asText(picture.view()));
    // The tap is attached before the client starts and detached after it stops, so the client's
    // frames must be one unbroken run within the tap's, not equal to them.
    EXPECT_FALSE(std::ranges::search(sound, client.heard.get()).empty());
    client.talk.reset();
    spoken.insert(spoken.end(), {"stop", "close"});
    EXPECT_TRUE(speaker.calls.waitFor(spoken));
}

TEST_F(Talkback, TheCameraProgramTalksAndEndsInTheMiddleOfIt)
{
    constexpr std::string_view kAnnouncement = "talkback on port ";
    ClipCamera program({}, {}, "--talkback-port 0");
    const std::string out = program.process().out();
    const Client client(std::stoi(out.substr(out.find(kAnnouncement) + kAnnouncement.size())));
    ASSERT_TRUE(client.hears(1));

    const std::string frame = client.heard.get().front();
    const Bytes samples = copyOf(MediaBase::parseZVAVFrame(asBytes(frame)).value().body);
    EXPECT_TRUE(client.talk->sendMedia(asBytes(frame)));
    EXPECT_TRUE(eventually([&] { return program.talk() == samples; }));

    program.process().signal();
    EXPECT_EQ(program.process().wait().exitCode, 0);
    EXPECT_TRUE(client.heard.waitUntil([](const Texts& all) { return all.back().empty(); }));
}

TEST_F(Talkback, ServerKeepsWhatCameWithTheRequest)
{
    auto [device, peer] = socketPair();
    const std::string frames = framed(0, "one", 4) + framed(0, "two", 4);
    // Each frame is 6 bytes of header and 3 of payload, so 12 bytes hold all of "one" and half the
    // header of "two". The session must keep that remainder and join it to what the socket brings
    // next.
    ASSERT_EQ(server.addNewConnect(device, kShortRequest + frames.substr(0, 12)), 0);
    peer.send(frames.substr(12));
    EXPECT_EQ(peer.nextMessage().text, kResponse);
    EXPECT_TRUE(speaker.calls.waitFor({"start", "one", "two"}));
}

TEST_F(Talkback, AFailedStartLeavesTheSocketToItsCallerAndAFailedHandOverClosesIt)
{
    auto [device, peer] = socketPair();
    // A refused request still stops and closes the decoder, though it was not started, and leaves
    // the descriptor open for the second half of the test.
    EXPECT_FALSE(Component::createComponentObject<IHttpTalkbackSvrSession>()->start(device, "GET / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(speaker.calls.get(), (Texts{"stop", "close"}));
    ASSERT_GE(::fcntl(device, F_GETFD), 0);

    speaker.available = false;
    EXPECT_EQ(server.addNewConnect(device, kRequest), -1);
    EXPECT_EQ(::fcntl(device, F_GETFD), -1);
}

TEST_F(Talkback, ASessionThatNeverGetsItsRequestEndsWithItsConnection)
{
    auto [device, peer] = socketPair();
    // The returned pointer is dropped at once, yet the session still counts: it lasts until peer
    // closes at the end of the test, and the fixture waits for that.
    EXPECT_TRUE(Component::createComponentObject<IHttpTalkbackSvrSession>()->start(device, "POST /video"));
    EXPECT_EQ(talkbackSessionCount(), 1);
}

TEST_F(Talkback, ClientWaitsForTheResponseAndTellsOfFailures)
{
    NetFramework::CSockAcceptor acceptor;
    NetFramework::CSockAddrIPv4 address("127.0.0.1", 0);
    ASSERT_EQ(acceptor.Open(address) + acceptor.GetLocalAddr(address), 0);
    const Client client(address.GetPort());
    NetFramework::CSockStream accepted;
    accepted.SetBlock(true);
    ASSERT_TRUE(eventually([&] { return acceptor.Accept(accepted) == 0; }));
    {
        // Takes the descriptor over, so that the end of this block closes the connection and the
        // client logs its empty frame.
        RawRtspClient device{Platform::FileDescriptor(accepted.Detach())};
        EXPECT_EQ(device.nextMessage().text, kRequest);
        EXPECT_FALSE(client.talk->sendMedia(asBytes("early")));
        device.send(kResponse + framed(1, "hello", 4));
        ASSERT_TRUE(client.hears(1));
        EXPECT_TRUE(client.talk->sendMedia(asBytes("hi")));
    }
    EXPECT_TRUE(client.heard.waitFor({"hello", ""}));

    acceptor.Close();
    EXPECT_TRUE(Client(address.GetPort()).heard.waitFor({""}));
    EXPECT_FALSE(Component::createComponentObject<ITalkback>()->start("127.0.0.1", 0));
}

} // namespace
