// How a session talks to a server, and what it makes of one that misbehaves.
#include "netframework/SockDgram.h"
#include "netframework/SockStream.h"
#include "streamapp/client/FlatClient.h"
#include "streamapp/client/SessionAliveTimer.h"
#include "support/CameraProcess.h"
#include "support/Files.h"
#include "support/HostileStreams.h"
#include "support/OwnNetwork.h"
#include "support/ScriptedRtspPeer.h"
#include "support/WireTap.h"
#include "support/ZvavClip.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;
using testing::HasSubstr;

namespace {

/// A peer that answers one method in its own way.
PeerScript answering(const std::string& method, int status, const std::string& headers = "")
{
    return {.onRequest = [=](const PeerRequest& request, PeerConnection& connection) {
        if (request.method == method)
            connection.reply(request, status, headers);
        return request.method == method;
    }};
}

/// A peer that does something once it has answered PLAY.
PeerScript afterPlay(const std::function<void(PeerConnection&)>& action)
{
    return {.onRequest = [=](const PeerRequest& request, PeerConnection& connection) {
        if (request.method != "PLAY")
            return false;
        connection.reply(request, 200);
        action(connection);
        return true;
    }};
}

void tick(int count)
{
    while (count-- > 0)
        CSessionAliveTimer::injectTick();
}

TEST(Dialogue, CarriesTheCallersSettingsOverTheCallersSocket)
{
    const ClipCamera camera;
    const WireTap tap("127.0.0.1", camera.port());
    NetFramework::CSockStream socket;
    socket.SetBlock(true);
    ASSERT_EQ(socket.Connect(NetFramework::CSockAddrIPv4("127.0.0.1", tap.port())), 0);

    FlatClient client({.mode = streamClientTalk, .start = 30.5});
    stream_client_set_user_agent(client.handle, "Tester");
    stream_client_set_connect_type(client.handle, "p2p");
    const char tooShortForARecord[1000] = {};
    stream_client_set_encrypt_info(client.handle, tooShortForARecord, sizeof(tooShortForARecord));
    EXPECT_EQ(stream_client_get_media_count(client.handle), -1);
    EXPECT_EQ(client.start("rtsp://no-path"), -1);
    const std::string path = camera.streamPath();
    ASSERT_EQ(client.start("rtsp://user:password@device.invalid" + path, socket.Detach()), 0);
    client.statesUntil(streamClientPlaying);

    EXPECT_EQ(stream_client_get_media_count(client.handle), 3);
    const std::array<int, 2> expected[] = {{0, 1}, {1, 1}, {1, 2}, {3, 3}};
    for (int index = 0; index < 4; ++index) {
        std::array<int, 2> info{};
        stream_client_get_media_info(client.handle, index, info.data());
        EXPECT_EQ(info, expected[index]);
    }
    EXPECT_EQ(stream_client_setup_media(client.handle, 0), -1) << "it is set up already";
    EXPECT_EQ(stream_client_setup_media(client.handle, -1), -1);

    const StreamClientPlayInfo onward{.useScale = 1, .start = -1, .speed = 2};
    stream_client_play(client.handle, &onward);
    stream_client_stop(client.handle);
    ASSERT_TRUE(tap.waitToServer("TEARDOWN "));
    EXPECT_EQ(tap.requests("OPTIONS").at(0).text, "OPTIONS rtsp://device.invalid" + path +
                                                      " RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Tester\r\n"
                                                      "Connect-Type: p2p\r\n\r\n");
    const auto plays = tap.requests("PLAY");
    EXPECT_THAT(plays.at(0).header("Range"), HasSubstr("npt=30.5"));
    EXPECT_EQ(plays.at(1).header("Range"), "");
    EXPECT_EQ(plays.at(1).header("Scale"), "2.000");
    const std::string given = RawMessage{.text = tap.toClient()}.header("Session");
    ASSERT_FALSE(given.empty());
    EXPECT_EQ(tap.requests("TEARDOWN").at(0).header("Session"), given.substr(0, given.find(';')));
}

TEST(Dialogue, NamesTheReasonForEachUnusableReply)
{
    using enum RtspClientError;
    const std::tuple<const char*, int, RtspClientError> cases[] = {
        {"OPTIONS", 200, BadMessage}, // It has no Public header.
        {"OPTIONS", 302, UnexpectedReply}, {"DESCRIBE", 305, UnexpectedReply}, {"DESCRIBE", 404, Refused},
        {"DESCRIBE", 401, Unauthorized},   {"SETUP", 303, UnexpectedReply},    {"SETUP", 461, Refused},
        {"PLAY", 302, UnexpectedReply},    {"PLAY", 401, Unauthorized},        {"PLAY", 503, Unavailable},
        {"DESCRIBE", 302, RedirectFailed}, // Without a Location it leads back to itself, for ever.
    };
    for (const auto& [method, status, error] : cases) {
        SCOPED_TRACE(method + std::to_string(status));
        const ScriptedRtspPeer peer(answering(method, status));
        SessionOwner owner(TransportProtocol::Tcp, peer.url());
        if (method == std::string("SETUP") || method == std::string("PLAY")) {
            ASSERT_TRUE(owner.waitFor(MSG_RTSP_READY));
            owner.session->Play();
        }
        EXPECT_EQ(owner.waitFor(MSG_RTSP_FAIL), int(error));
    }
    const std::string nobodyListens = ScriptedRtspPeer().url();
    EXPECT_EQ(SessionOwner(TransportProtocol::Tcp, nobodyListens).waitFor(MSG_RTSP_FAIL), int(ConnectFailed));
}

TEST(Dialogue, Status503HasAStateOfItsOwn)
{
    const ScriptedRtspPeer peer(answering("DESCRIBE", 503));
    FlatClient client;
    client.start(peer.url());
    EXPECT_EQ(client.statesUntil(streamClientUnavailable), States{99});
}

TEST(Dialogue, FollowsARedirectOfDescribeOrSetup)
{
    const ClipCamera camera;
    const std::string recording = camera.recordingPath();
    // Longer than 256 characters, and as long as the camera serves.
    const std::string longQuery = "&expire=" + std::string(255 - recording.size() - 7, 'e');
    for (const auto& [method, states] : {std::pair{"DESCRIBE", States{2, 4, 5}}, {"SETUP", States{2, 2, 4, 5}}}) {
        const WireTap target("127.0.0.1", camera.port());
        const std::string location = target.url() + recording + longQuery;
        ASSERT_GT(location.size(), 256U);
        const ScriptedRtspPeer relay(answering(method, 302, "Location: " + location + "\r\n"));
        FlatClient client;
        client.start(relay.url());
        EXPECT_EQ(client.statesUntil(streamClientFinished), states);
        EXPECT_TRUE(client.frames.get() == zvavFrames());
        EXPECT_THAT(target.requests("OPTIONS").at(0).text,
                    testing::StartsWith("OPTIONS " + location + " RTSP/1.0\r\n"));
    }
}

TEST(Dialogue, TakesTheLoginAlongARedirectOnlyToTheSameHost)
{
    // 127.0.0.2 reaches the same peer, but by its name it is another host.
    for (const auto& [host, loggedIn] : {std::pair{"127.0.0.1", true}, {"127.0.0.2", false}}) {
        const int outcome = loggedIn ? streamClientPlaying : streamClientAuthRefused;
        const ScriptedRtspPeer target({.onRequest = [](const PeerRequest& request, PeerConnection& connection) {
            const bool anonymous = request.header("Authorization").empty();
            if (anonymous)
                connection.reply(request, 401, "WWW-Authenticate: Basic realm=\"peer\"\r\n");
            return anonymous;
        }});
        const ScriptedRtspPeer relay(answering("DESCRIBE", 302, "Location: " + target.url(host) + "\r\n"));
        FlatClient client;
        client.start(relay.url("admin:secret@127.0.0.1"));
        // The refusal is told before the failure that follows it, which may already have come as well.
        const int neverTold = loggedIn ? streamClientAuthRefused : streamClientPlaying;
        EXPECT_THAT(client.statesUntil(outcome), testing::Not(testing::Contains(neverTold))) << host;
        const auto sentTheLogin = [](const PeerRequest& request) {
            return request.header("Authorization") == "Basic YWRtaW46c2VjcmV0";
        };
        EXPECT_EQ(std::ranges::any_of(target.heard().get().requests, sentTheLogin), loggedIn) << host;
    }
}

TEST(Dialogue, AnswersAFreshChallengeToAnyRequest)
{
    // Each method wants a nonce of its own.
    const ScriptedRtspPeer peer({.onRequest = [](const PeerRequest& request, PeerConnection& connection) {
        const std::string nonce = "nonce=\"" + request.method + "\"";
        const bool stale = request.header("Authorization").find(nonce) == std::string::npos;
        if (stale)
            connection.reply(request, 401, "WWW-Authenticate: Digest realm=\"peer\", " + nonce + "\r\n");
        return stale;
    }});
    FlatClient client;
    client.start(peer.url("admin:secret@127.0.0.1"));
    client.statesUntil(streamClientPlaying);
    stream_client_pause(client.handle);
    EXPECT_EQ(client.statesUntil(streamClientPaused), (States{2, 4, 6}));

    const auto setups = peer.heard().get().all("SETUP");
    ASSERT_EQ(setups.size(), 3U);
    EXPECT_EQ(setups[1].url, setups[0].url);
    EXPECT_THAT(setups[2].url, HasSubstr("trackID=1"));

    // A Digest answer is never made for TEARDOWN: its reply is not awaited, so a challenge could not be answered.
    stream_client_stop(client.handle);
    ASSERT_TRUE(peer.waitForRequests("TEARDOWN"));
    EXPECT_EQ(peer.heard().get().all("TEARDOWN").at(0).header("Authorization"), "");
}

TEST(Dialogue, ReportsWholeNoticesAndRefusesTheServersOptions)
{
    const ScriptedRtspPeer peer(afterPlay([](PeerConnection& connection) {
        // A request of a method that the client does not know costs the dialogue nothing.
        connection.send(asBytes("REDIRECT rtsp://peer/ RTSP/1.0\r\nCSeq: 8\r\n\r\n"));
        connection.send(asBytes("OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\n"));
        for (const char* notice : {"OffLine:", "OffLine:File", ":File Over", "OffLine:UserCode:", "OffLine:UserCode:7",
                                   "OffLine:UserCode:1000", "OffLine:UserCode:-1", "offline:file over\r\n",
                                   "OffLine:Internal Error", "OffLine:UserCode:8"})
            connection.notify(notice);
    }));
    FlatClient client;
    client.start(peer.url());
    client.statesUntil(streamClientFailed);
    stream_client_stop(client.handle);
    ASSERT_TRUE(peer.waitForRequests("TEARDOWN"));
    EXPECT_EQ(client.states.get(), (States{2, 4, 107, 5, 1}));

    const auto answers = peer.heard().get().all("RTSP/1.0");
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_THAT(answers[0].text, testing::StartsWith("RTSP/1.0 405 Method Not Allowed\r\nCSeq: 9\r\n"));
}

TEST(Dialogue, AKeyFrameRequestKeepsItsBodyWhileItWaits)
{
    const ClipCamera camera;
    const WireTap tap("127.0.0.1", camera.port());
    SessionOwner owner(TransportProtocol::Tcp, tap.url() + camera.streamPath());
    ASSERT_TRUE(owner.waitFor(MSG_RTSP_READY));
    owner.session->Play();
    owner.session->force_iframe();
    ASSERT_TRUE(tap.waitToServer("SET_PARAMETER "));
    EXPECT_TRUE(eventually([&] {
        const auto requests = tap.requests("SET_PARAMETER");
        return !requests.empty() && requests[0].text.ends_with("\r\n\r\nRequest:Force IFrame");
    })) << tap.toServer();
}

TEST(Dialogue, ASecondPauseIsAnsweredWithoutARequest)
{
    const ClipCamera camera({.loops = 30});
    const WireTap tap("127.0.0.1", camera.port());
    FlatClient client;
    client.start(tap.url() + camera.recordingPath());
    client.statesUntil(streamClientPlaying);
    stream_client_pause(client.handle);
    stream_client_pause(client.handle);
    client.play(-1);
    EXPECT_EQ(client.statesUntil(streamClientPlaying, 2), (States{2, 4, 6, 6, 4}));
    EXPECT_EQ(tap.requests("PAUSE").size(), 1U);
}

TEST(Dialogue, ARefusedPauseOrSeekLeavesTheSessionAsItWas)
{
    // A live stream that cannot pause, and a seek beyond its end; the peer then dies.
    ScriptedRtspPeer peer({.frames = zvavFrames(),
                           .realTime = true,
                           .loop = true,
                           .onRequest = [](const PeerRequest& request, PeerConnection& connection) {
                               const bool refused =
                                   request.method == "PAUSE" ||
                                   (request.method == "PLAY" && request.header("Range").starts_with("npt=99"));
                               if (refused)
                                   connection.reply(request, request.method == "PAUSE" ? 455 : 500);
                               else if (request.method == "PLAY" && request.header("Range").starts_with("npt=98"))
                                   connection.hangUp();
                               return refused || request.header("Range").starts_with("npt=98");
                           }});
    FlatClient client;
    client.start(peer.url());
    client.statesUntil(streamClientPlaying);
    stream_client_pause(client.handle);
    EXPECT_EQ(client.statesUntil(streamClientPauseRefused), (States{2, 4, 7}));
    stream_client_pause(client.handle);
    client.play(99);
    EXPECT_EQ(client.statesUntil(streamClientPlayRefused), (States{2, 4, 7, 7, 8}))
        << "the second PAUSE is sent, since the first was refused";
    const size_t before = client.frames.get().size();
    EXPECT_TRUE(eventually([&] { return client.frames.get().size() > before + 10; })) << "the stream goes on";

    client.play(98);
    EXPECT_EQ(client.statesUntil(streamClientFailed).back(), streamClientFailed) << "a real failure is still told";
    EXPECT_EQ(peer.heard().get().all("PAUSE").size(), 2U);
}

TEST(Dialogue, APauseOrASeekBeforeTheFirstPlayIsAnsweredFollowsIt)
{
    ScriptedRtspPeer peer({.frames = zvavFrames(), .realTime = true, .loop = true});
    FlatClient client;
    client.start(peer.url());
    // Before the description has come, and so before anything has been set up.
    stream_client_pause(client.handle);
    client.play(3);
    EXPECT_EQ(client.statesUntil(streamClientPlaying, 2), (States{2, 4, 6, 4}));
    const auto plays = peer.heard().get().all("PLAY");
    ASSERT_EQ(plays.size(), 2U);
    EXPECT_TRUE(plays[1].header("Range").starts_with("npt=3")) << plays[1].header("Range");
    EXPECT_EQ(peer.heard().get().all("PAUSE").size(), 1U);
}

TEST(Dialogue, PlayWaitsForTheLastSetupAndTeardownForNothing)
{
    const ScriptedRtspPeer peer(
        {.onRequest = [](const PeerRequest& request, PeerConnection&) { return request.url.ends_with("trackID=1"); }});
    SessionOwner owner(TransportProtocol::Tcp, peer.url());
    ASSERT_TRUE(owner.waitFor(MSG_RTSP_READY));
    owner.session->setupMedia(0);
    owner.session->setupMedia(1);
    ASSERT_TRUE(peer.waitForRequests("SETUP", 2));
    owner.session->Play();
    owner.session->close();

    ASSERT_TRUE(peer.waitForRequests("TEARDOWN"));
    EXPECT_EQ(peer.heard().get().all("TEARDOWN").at(0).header("Session"), "4711");
    EXPECT_TRUE(peer.heard().get().all("PLAY").empty());
}

TEST(Dialogue, AServerThatDiesInAFrameDeliversOnlyTheWholeOnes)
{
    const Bytes frame = talkFrame(Bytes(100), 0);
    const ScriptedRtspPeer peer(afterPlay([&](PeerConnection& connection) {
        const Bytes packet = joined({{'$', 2, 0, 0, 0, uint8_t(frame.size())}, frame});
        connection.send(packet);
        connection.send(ByteView(packet).first(60));
        connection.hangUp();
    }));
    FlatClient client;
    client.start(peer.url());
    EXPECT_EQ(client.statesUntil(streamClientFailed), (States{2, 4, 1}));
    EXPECT_EQ(client.frames.get(), Frames{frame});
}

TEST(Dialogue, ListensWhereTheServerSaysThatItWillSend)
{
    if (ranInOwnNetwork())
        return;
    const std::tuple<TransportProtocol, std::string, NetFramework::CSockAddrIPv4> cases[] = {
        {TransportProtocol::Udp, "unicast;client_port=6000-6001", {"127.0.0.1", 6000}},
        {TransportProtocol::Multicast, "multicast;destination=239.1.2.3;port=5000-5001;ttl=1", {"239.1.2.3", 5000}},
    };
    for (const auto& [protocol, transport, destination] : cases) {
        SCOPED_TRACE(transport);
        const ScriptedRtspPeer peer(answering("SETUP", 200, "Session: 1\r\nTransport: RTP/AVP;" + transport + "\r\n"));
        Watched<Bytes> sound;
        SessionOwner owner(protocol, peer.url());
        ASSERT_TRUE(owner.waitFor(MSG_RTSP_READY));
        owner.session->setFrameCallback(
            StreamSvr::SessionPacketType::Zvav,
            [&](int, const StreamSvr::CMediaFrame& frame) { sound.set(audioOf({copyOf(frame.bytes())})); });
        owner.session->setupMedia(1);
        owner.session->Play();
        ASSERT_TRUE(owner.waitFor(MSG_RTSP_PLAY));

        NetFramework::CSockDgram sender;
        sender.Open(nullptr);
        sender.Send(fromHex("80 88 0001 00000000 00000001 d5d4d7d6"), &destination);
        EXPECT_TRUE(sound.waitFor(fromHex("d5d4d7d6")));
        owner.session->stopFrameCallback(StreamSvr::SessionPacketType::Zvav);
    }
}

TEST(Dialogue, TakesWholeZvavFramesOverUdpWhenTheDescriptionOffersThem)
{
    const ScriptedRtspPeer peer({.onRequest = [](const PeerRequest& request, PeerConnection& connection) {
        if (request.method == "DESCRIBE")
            connection.reply(request, 200, "",
                             "v=0\r\no=- 0 0 IN IP4 0.0.0.0\r\ns=Peer\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
                             "a=packetization-supported:ZV\r\na=rtppayload-supported:ZV\r\n"
                             "m=audio 0 RTP/AVP 8\r\na=control:trackID=0\r\na=rtpmap:8 PCMA/8000\r\n");
        else if (request.method == "SETUP")
            connection.reply(request, 200, "Session: 1\r\nTransport: " + request.header("Transport") + "\r\n");
        return request.method == "DESCRIBE" || request.method == "SETUP";
    }});
    FlatClient client({.transport = streamClientUdp});
    client.start(peer.url());
    ASSERT_EQ(client.statesUntil(streamClientPlaying), (States{2, 4}));

    const std::string_view prefix = "ZV/AVP/UDP;unicast;client_port=";
    const std::string transport = peer.heard().get().all("SETUP").at(0).header("Transport");
    ASSERT_THAT(transport, testing::StartsWith(std::string(prefix)));
    const NetFramework::CSockAddrIPv4 destination("127.0.0.1", uint16_t(std::stoi(transport.substr(prefix.size()))));
    const Bytes frame = talkFrame(noise(160), 0);
    NetFramework::CSockDgram sender;
    sender.Open(nullptr);
    sender.Send(joined({fromHex("80 88 0001 00000000 00000001"), frame}), &destination);
    EXPECT_EQ(client.framesUntil(1), Frames{frame});
}

TEST(Dialogue, OverUdpADescriptionWithoutAnAddressEndsTheSession)
{
    const ScriptedRtspPeer peer({.onRequest = [](const PeerRequest& request, PeerConnection& connection) {
        if (request.method == "DESCRIBE")
            connection.reply(request, 200, "",
                             "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=Peer\r\nt=0 0\r\n"
                             "m=audio 0 RTP/AVP 8\r\na=control:trackID=0\r\na=rtpmap:8 PCMA/8000\r\n");
        return request.method == "DESCRIBE";
    }});
    SessionOwner owner(TransportProtocol::Udp, peer.url());
    EXPECT_EQ(owner.waitFor(MSG_RTSP_FAIL), int(RtspClientError::Unspecified));
}

TEST(Silence, WhileConnectingEndsTheSession)
{
    // A listener whose queue is full leaves further callers without an answer.
    const Platform::FileDescriptor listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t length = sizeof(address);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    ASSERT_EQ(::bind(listener.get(), generic, length), 0);
    ASSERT_EQ(::listen(listener.get(), 0), 0);
    ASSERT_EQ(::getsockname(listener.get(), generic, &length), 0);
    const Platform::FileDescriptor firstCaller(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(firstCaller.get(), generic, length), 0);

    SessionOwner owner(TransportProtocol::Tcp, "rtsp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a");
    EXPECT_EQ(owner.waitFor(MSG_RTSP_FAIL), int(RtspClientError::Timeout));
}

TEST(Silence, BeforePlayEndsTheSessionAtTheNextTick)
{
    const ScriptedRtspPeer peer({.onRequest = [](const PeerRequest&, PeerConnection&) { return true; }});
    SessionOwner owner(TransportProtocol::Tcp, peer.url());
    ASSERT_TRUE(peer.waitForRequests("OPTIONS"));
    tick(1);
    EXPECT_EQ(owner.waitFor(MSG_RTSP_FAIL), int(RtspClientError::Timeout));
}

TEST(Silence, IsBrokenByMediaAloneAndEndsTheSessionAfterTheServersTimeOut)
{
    std::atomic<bool> deaf = false;
    const ScriptedRtspPeer peer({.frames = zvavFrames(),
                                 .realTime = true,
                                 .loop = true,
                                 .sessionTimeout = 25,
                                 .onRequest = [&](const PeerRequest& request, PeerConnection&) {
                                     return deaf && request.method == "OPTIONS";
                                 }});
    FlatClient client;
    client.start(peer.url());
    client.statesUntil(streamClientPlaying);
    deaf = true;

    // Two thirds of 25 s make one tick, not two.
    for (size_t ticks = 1; ticks <= 5; ++ticks) {
        tick(1);
        ASSERT_TRUE(peer.waitForRequests("OPTIONS", 1 + ticks));
        client.framesUntil(client.frames.get().size() + 2);
    }
    stream_client_pause(client.handle);
    EXPECT_EQ(client.statesUntil(streamClientPaused), (States{2, 4, 6}));
    tick(3);
    EXPECT_EQ(client.statesUntil(streamClientFailed), (States{2, 4, 6, 1}));
}

TEST(Silence, AfterPlayIsWhatNeverMakesAFrameAndEndsTheSession)
{
    for (const HostileStream& c : hostileStreams()) {
        std::atomic<bool> done = false;
        std::atomic<uint32_t> sent = 0;
        const ScriptedRtspPeer peer(hostilePeer(c, done, &sent));
        FlatClient client({.transport = c.transport});
        client.start(peer.url());
        ASSERT_EQ(client.statesUntil(streamClientPlaying), (States{2, 4})) << c.what;
        // The first tick is the grace for a key picture.
        tick(1);
        ASSERT_TRUE(eventually([&] { return sent > 2000; })) << c.what;
        EXPECT_EQ(client.states.get(), (States{2, 4})) << c.what;
        tick(1);
        EXPECT_EQ(client.statesUntil(streamClientFailed), (States{2, 4, 1})) << c.what;
        EXPECT_TRUE(client.frames.get().empty()) << c.what;
        done = true;
    }
}

TEST(Silence, AfterPlayIsAFloodOfDatagramsThatAreNoRtp)
{
    const ScriptedRtspPeer peer({.onRequest = [](const PeerRequest& request, PeerConnection& connection) {
        if (request.method == "SETUP")
            connection.reply(request, 200, "Session: 1\r\nTransport: " + request.header("Transport") + "\r\n");
        return request.method == "SETUP";
    }});
    FlatClient client({.transport = streamClientUdp});
    client.start(peer.url());
    ASSERT_EQ(client.statesUntil(streamClientPlaying), (States{2, 4}));
    tick(1);

    std::vector<NetFramework::CSockAddrIPv4> ports;
    const std::string_view key = "client_port=";
    for (const PeerRequest& setup : peer.heard().get().all("SETUP")) {
        const std::string transport = setup.header("Transport");
        const auto port = uint16_t(std::stoi(transport.substr(transport.find(key) + key.size())));
        ports.emplace_back("127.0.0.1", port);
    }
    NetFramework::CSockDgram sender;
    sender.Open(nullptr);
    Bytes datagram(1400);
    uint32_t state = 1;
    for (int round = 0; round < 20000; ++round) {
        for (uint8_t& byte : datagram)
            byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
        // Random bytes that are RTP of the right track would play as noise, or as a broken picture.
        datagram[0] &= 0x3F;
        sender.Send(datagram, &ports[size_t(round) % ports.size()]);
    }
    EXPECT_EQ(client.states.get(), (States{2, 4}));
    tick(1);
    EXPECT_EQ(client.statesUntil(streamClientFailed), (States{2, 4, 1}));
    EXPECT_TRUE(client.frames.get().empty());
}

TEST(Silence, AfterPlayIsNotWhatAPauseOrTheEndOfARecordingBrings)
{
    const ScriptedRtspPeer peer({.frames = zvavFrames(), .fileOver = true});
    FlatClient client;
    client.start(peer.url());
    client.statesUntil(streamClientFinished);
    tick(3);
    EXPECT_EQ(client.states.get(), (States{2, 4, 5}));

    const ScriptedRtspPeer paused({.frames = zvavFrames(), .realTime = true, .loop = true});
    FlatClient pausing;
    pausing.start(paused.url());
    pausing.statesUntil(streamClientPlaying);
    stream_client_pause(pausing.handle);
    pausing.statesUntil(streamClientPaused);
    tick(3);
    pausing.play(-1);
    pausing.statesUntil(streamClientPlaying, 2);
    tick(1);
    pausing.framesUntil(pausing.frames.get().size() + 2);
    tick(1);
    EXPECT_EQ(pausing.states.get(), (States{2, 4, 6, 4}));
}

} // namespace
