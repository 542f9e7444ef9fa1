/*
 * Plays the parts of well-behaved, odd and broken viewers over real sockets, and checks the
 * replies, the media and how connections end. A raw client is taken as far through DESCRIBE, SETUP
 * and PLAY as a case needs and then does the one thing under test. Settings are changed through
 * the fixture before the connections that should feel them. Media flows in real time, while the
 * keep-alive timer moves by injected ticks, so a session can be aged without waiting. What happens
 * on the server's own threads is polled for with a time limit.
 */
#include "ServerFixture.h"
#include "mediabase/Zvav.h"
#include "netframework/SockAcceptor.h"
#include "netframework/SockDgram.h"
#include "streamsvr/transport/Separating.h"
#include "support/Files.h"
#include "support/Process.h"

#include <thread>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace testing;
using Zarvo::Test::countRtpGaps;
using Zarvo::Test::eventually;
using Zarvo::Test::RawMessage;
using Zarvo::Test::RawPacket;
using Zarvo::Test::RawRtspClient;
using Zarvo::Test::rtpH264NalType;

namespace {

using ServerSession = Zarvo::Test::ServerFixture;

// Ends with its line break, so that another header or the blank line can simply be appended.
const std::string kTcp = "Transport: RTP/AVP/TCP;unicast;interleaved=8-9\r\n";

// The transport mask holds TCP and UDP only, and the SETUP for multicast is among the rows refused
// with 461.
TEST_F(ServerSession, AnswersWhatItCannotServeAndGoesOnWhereTheClientMay)
{
    set(RtspSvrConfigTransportMask, uint8_t{kTcpRtp | kUdpRtp});
    // After the refusal, `then` is answered 200 on the same connection (another DESCRIBE, a SETUP of the first track
    // over TCP, or OPTIONS), or, where it is empty, the server hangs up.
    const struct {
        // Whether a DESCRIBE comes first. Several refusals depend on it: RECORD gets 455 in the
        // described state, and DESCRIBE itself gets 400 the second time.
        bool described;
        std::string method;
        std::string url;
        std::string headers;
        int status;
        std::string then;
        // Left out where no feature is refused. It is then compared as empty with a header that
        // should be missing.
        std::string unsupported = {};
    } cases[] = {
        {false, "DESCRIBE", camera.url("cam/realmonitor?channel=0&subtype=0"), "", 404, "DESCRIBE"},
        {false, "DESCRIBE", camera.url("cam/realmonitor?channel=-2147483648&subtype=0"), "", 404, "DESCRIBE"},
        {false, "DESCRIBE", camera.url("cam/realmonitor?channel=2&subtype=0"), "", 404, "DESCRIBE"},
        {false, "DESCRIBE", camera.url("cam/realmonitor?channel=1&subtype=-1"), "", 404, "DESCRIBE"},
        {false, "DESCRIBE", camera.url("cam/realmonitor?channel=1&subtype=70000"), "", 404, "DESCRIBE"},
        {false, "DESCRIBE", camera.url("nothing"), "", 404, "DESCRIBE"},
        {false, "FOO", url, "", 501, "DESCRIBE"},
        {false, "REDIRECT", url, "", 501, "OPTIONS"},
        {true, "PLAYX", url, "", 501, "SETUP"},
        {true, "REDIRECT", url, "", 501, "SETUP"},
        {false, "ANNOUNCE", url, "", 551, "OPTIONS"},
        {true, "RECORD", url, "", 455, "SETUP"},
        {false, "PLAY", url, "", 455, "DESCRIBE"},
        {false, "SETUP", url + "/trackID=0", kTcp, 455, "DESCRIBE"},
        {true, "PLAY", url, "", 455, "SETUP"},
        {true, "PAUSE", url, "", 455, "SETUP"},
        {true, "DESCRIBE", url, "", 400, ""},
        {true, "SETUP", url + "/trackID=8", kTcp, 451, "SETUP"},
        {true, "SETUP", url + "/trackID=-3", kTcp, 451, "SETUP"},
        {true, "SETUP", url + "/trackID=7", kTcp, 404, "SETUP"},
        {true, "SETUP", url + "/trackID=0", "Transport: ZV/AVP/TCP\r\n", 461, "SETUP"},
        {true, "SETUP", url + "/trackID=0", "Transport: RTP/AVP/ZVTP\r\n", 461, "SETUP"},
        {true, "SETUP", url + "/trackID=0", "Transport: RTP/AVP;multicast\r\n", 461, "SETUP"},
        {true, "SETUP", url + "/trackID=0", "Transport: RTP/AVP;client_port=70000-70001\r\n", 461, "SETUP"},
        {false, "DESCRIBE", url, "Require: play.basic\r\n", 551, "DESCRIBE", "play.basic"},
        {true, "SETUP", url + "/trackID=0", kTcp + "Require: onvif-replay, com.example.x,y \r\n", 551, "SETUP",
         "com.example.x, y"},
        {false, "OPTIONS", url, "Require: a\r\nrequire:b\r\n", 551, "OPTIONS", "a, b"},
        {false, "OPTIONS", url, "Require: onvif-replay\r\n", 200, "OPTIONS"},
    };
    for (const auto& [described, method, target, headers, status, then, unsupported] : cases) {
        SCOPED_TRACE(method + " " + target + " " + headers);
        // A new connection for each row, so that no state is carried over from the row before.
        auto client = connect();
        ASSERT_TRUE(!described || client.ask("DESCRIBE", url).status == 200);
        // Track numbers fail in two ways: 8 and -3 are no valid numbers and get 451, while 7 is
        // valid but names no track and gets 404.
        const RawMessage reply = client.ask(method, target, headers);
        EXPECT_EQ(reply.status, status);
        // The header lists just the features that the server does not know: onvif-replay is left
        // out of "onvif-replay, com.example.x,y". Two Require headers, whatever their case, are
        // joined into "a, b".
        EXPECT_EQ(reply.header("Unsupported"), unsupported) << "RFC 2326 12.32";
        // The client numbers its requests from 1, so the one under test is the second if a
        // DESCRIBE went before it.
        EXPECT_EQ(reply.header("CSeq"), described ? "2" : "1");
        // The follow-up shows that the refusal left the session's state alone. A SETUP, for
        // instance, can only work if the earlier DESCRIBE still counts.
        if (then.empty())
            EXPECT_TRUE(client.endsSilently());
        else if (then == "SETUP")
            EXPECT_EQ(client.ask(then, url + "/trackID=0", kTcp).status, 200);
        else
            EXPECT_EQ(client.ask(then, url).status, 200);
    }
    {
        // A client may try to play or record before the server is ready to, and go on to play.
        auto client = connect();
        ASSERT_EQ(client.ask("DESCRIBE", url).status, 200);
        EXPECT_EQ(client.ask("PLAY", url).status, 455);
        ASSERT_EQ(client.ask("SETUP", url + "/trackID=0", kTcp).status, 200);
        // After a SETUP the answer to RECORD is 551, not the 455 that it gets straight after
        // DESCRIBE.
        EXPECT_EQ(client.ask("RECORD", url).status, 551);
        EXPECT_EQ(client.ask("PLAY", url).status, 200);
        EXPECT_EQ(countRtpGaps(client, 5), 0) << "it plays";
    }
    for (const std::string version : {"RTSP/2.0", "RTSP/1.1"}) {
        auto client = connect();
        client.send("OPTIONS " + url + " " + version + "\r\nCSeq: 9\r\n\r\n");
        const RawMessage reply = client.nextMessage();
        EXPECT_EQ(reply.status, 505) << version;
        // The version is refused, but the request is still read far enough to echo its CSeq.
        EXPECT_EQ(reply.header("CSeq"), "9");
        EXPECT_EQ(client.ask("DESCRIBE", url).status, 200) << version;
    }
}

TEST_F(ServerSession, FfprobeFallsBackToTcpWhereUdpIsRefused)
{
    set(RtspSvrConfigTransportMask, uint8_t{kTcpRtp});
    // The quotes keep a shell from taking the & in the URL as the end of the command.
    const auto probed = Zarvo::Test::run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + url + "'");
    // It logs the 461 of its first SETUP, and then plays over TCP.
    EXPECT_EQ(probed.exitCode, 0) << probed.err;
    EXPECT_THAT(probed.out, HasSubstr("video"));
}

TEST_F(ServerSession, TellsABadCSeqFromAnotherAndTakesLoneLineFeeds)
{
    for (const std::string cseq : {"-5", "abc", "1x", ""}) {
        auto client = connect();
        // A good request goes first, so that the bad number is met on a session already under way.
        ASSERT_EQ(client.ask("OPTIONS", url).status, 200);
        client.send("OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + cseq + "\r\n\r\n");
        // The whole text is compared: the reply carries no CSeq, as there was no valid one to
        // repeat.
        EXPECT_EQ(client.nextMessage().text, "RTSP/1.0 400 Bad Request\r\n\r\n") << cseq;
        EXPECT_TRUE(client.endsSilently());
    }
    // RFC 2326 section 4 has a receiver take a lone LF for a line end, as for the first request.
    auto client = connect();
    // Both requests go out in one piece, so the server also has to find where the first ends by
    // its lone line feeds.
    client.send("OPTIONS " + url + " RTSP/1.0\nCSeq: 7\n\nOPTIONS " + url + " RTSP/1.0\nCSeq: 8\n\n");
    for (const std::string cseq : {"7", "8"}) {
        const RawMessage reply = client.nextMessage();
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("CSeq"), cseq);
    }
}

TEST_F(ServerSession, AnswersAContentLengthThatIsNoLengthAtOnce)
{
    // RFC 2326 12.14 has 1*DIGIT: where the body would end is unknown, so the connection can only be told and ended.
    const struct {
        // 4294967295 is the largest number that 32 bits hold, so it is a length, but one too
        // large: 413. One more no longer fits and is no length at all: 400. Cut to 32 bits it
        // would have become 0 and passed as an empty body.
        std::string value;
        int status;
    } cases[] = {
        {"-10", 400},        {"abc", 400},    {"1e3", 400},        {" 5x", 400}, {"", 400}, {"99999999999999", 400},
        {"4294967296", 400}, {"100000", 413}, {"4294967295", 413},
    };
    for (const auto& [value, status] : cases) {
        // Each value is tried as the first request of a connection and again after an OPTIONS, and
        // both have to give the same answer.
        for (const bool first : {true, false}) {
            SCOPED_TRACE("Content-Length: " + value + (first ? " in the first request" : " in a later one"));
            auto client = connect();
            ASSERT_TRUE(first || client.ask("OPTIONS", url).status == 200);
            client.send("OPTIONS " + url + " RTSP/1.0\r\nCSeq: 9\r\nContent-Length: " + value + "\r\n\r\n");
            const RawMessage reply = client.nextMessage();
            EXPECT_EQ(reply.status, status);
            EXPECT_EQ(reply.header("CSeq"), "9");
            EXPECT_TRUE(client.endsSilently());
        }
    }
    // A name that merely begins the same is another header.
    auto client = connect();
    // If the name were matched by its beginning, the -1 would bring a 400.
    EXPECT_EQ(client.ask("OPTIONS", url, "Content-Lengthy: -1\r\n").status, 200);
}

TEST_F(ServerSession, AnswersARequestForAnotherSessionAndGoesOn)
{
    for (const std::string method : {"PLAY", "PAUSE", "TEARDOWN"}) {
        SCOPED_TRACE(method);
        auto client = connect();
        client.play(url);
        // Makes sure that media is flowing before the foreign request arrives.
        ASSERT_TRUE(client.nextPacket());
        // Written out by hand, so that it carries a session number that is not this client's.
        const std::string request = method + " " + url + " RTSP/1.0\r\nCSeq: 40\r\nSession: 1\r\n\r\n";
        client.send(request);
        const RawMessage reply = client.nextMessage();
        EXPECT_EQ(reply.status, 454);
        EXPECT_EQ(reply.header("CSeq"), "40");
        EXPECT_EQ(client.ask("GET_PARAMETER", url).status, 200);
        // Throws away what had already arrived, so that the next packet was sent after the
        // refusal.
        client.dropPackets();
        EXPECT_TRUE(client.nextPacket()) << "it still plays";
    }
}

TEST_F(ServerSession, RefusesATrackOnASecondTransport)
{
    const std::string udp = "Transport: RTP/AVP;client_port=8-9\r\n";
    // Both directions: track 1 over UDP after track 0 over TCP, and then track 0 itself over TCP
    // after UDP.
    for (const auto& [first, track, second] : {std::tuple(kTcp, "1", udp), std::tuple(udp, "0", kTcp)}) {
        auto client = connect();
        client.ask("DESCRIBE", url);
        ASSERT_EQ(client.ask("SETUP", url + "/trackID=0", first).status, 200);
        EXPECT_EQ(client.ask("SETUP", url + "/trackID=" + track, second).status, 461) << second;
    }
}

TEST_F(ServerSession, AnswersRequestsThatCameTogetherInOrder)
{
    auto client = connect();
    // The body is exactly 20 bytes, 8 for "Request:" and 12 for "Force IFrame", and has no line
    // end. The next request starts right behind it, so a length read wrongly by one byte would
    // spoil that request.
    const std::string forceKeyFrame = "Content-Type: text/parameters\r\nContent-Length: 20\r\n\r\nRequest:Force IFrame";
    client.send("SET_PARAMETER " + url + " RTSP/1.0\r\nCSeq: 1\r\n" + forceKeyFrame + "DESCRIBE " + url +
                " RTSP/1.0\r\nCSeq: 2\r\n\r\nSETUP " + url + "/trackID=1 RTSP/1.0\r\nCSeq: 3\r\n" + kTcp + "\r\n");
    EXPECT_THAT(client.nextMessage().text, StartsWith("RTSP/1.0 200 OK\r\nCSeq: 1\r\n"));
    // The device's back channel is not shown, since the client did not ask for it.
    EXPECT_THAT(client.nextMessage().text, AllOf(HasSubstr("CSeq: 2\r\n"), HasSubstr("H264/90000"), HasSubstr("PCMA"),
                                                 Not(HasSubstr("sendonly"))));
    const auto setup = client.nextMessage();
    // The channels follow the track number and not the 8-9 that was asked for: track 1 gets 2 and
    // 3.
    EXPECT_THAT(setup.header("Transport"), StartsWith("RTP/AVP/TCP;unicast;interleaved=2-3;ssrc="));
    EXPECT_THAT(setup.header("Session"), EndsWith(";timeout=60"));
}

TEST_F(ServerSession, HoldsAPausedLiveViewerUntilItsNextPlayAndGoesOnFromAKeyFrame)
{
    for (const std::string profile : {"RTP/AVP/TCP", "ZV/AVP/TCP"}) {
        SCOPED_TRACE(profile);
        auto client = connect();
        auto other = connect();
        other.play(url);
        client.play(url, profile, {0, 1});
        // Reads a few packets first, so that the camera is known to be delivering when the pause
        // comes.
        countRtpGaps(other, 5);
        ASSERT_EQ(client.ask("PAUSE", url).status, 200);
        client.dropPackets();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The reply travels on the same connection as the media. Once it has been read, whatever
        // the server sent ahead of it has arrived as well and can be counted.
        ASSERT_EQ(client.ask("GET_PARAMETER", url).status, 200);
        // Only what was under way when the pause came, such as a start's first reports and key picture that the
        // answer overtook: a second of pictures and sound is many times that.
        EXPECT_LT(client.packetsWaiting(), 20U);
        EXPECT_EQ(countRtpGaps(other, 25), 0) << "the others play on";

        const RawMessage resumed = client.ask("PLAY", url);
        ASSERT_EQ(resumed.status, 200);
        client.dropPackets();
        // Sound may come before the first picture, so packets are skipped until one on channel 0,
        // the picture track.
        RawPacket first = client.nextPacket().value();
        while (first.channel != 0)
            first = client.nextPacket().value();
        // In H.264, type 5 is a slice of a key picture and type 7 the parameter set that is sent
        // ahead of one.
        if (profile == "RTP/AVP/TCP")
            EXPECT_THAT(rtpH264NalType(first.data), AnyOf(5, 7)) << "a key picture";
        else
            EXPECT_EQ(first.data.at(4), 0xFD) << "a key picture";
    }
}

TEST_F(ServerSession, PlaysOnAfterPauseAndAfterTeardownOfOneTrack)
{
    auto client = connect();
    client.play(url, "RTP/AVP/TCP", {0, 1});
    EXPECT_EQ(client.ask("PAUSE", url).status, 200);
    // The resumed PLAY has to name both tracks, each with the sequence number from which it goes
    // on.
    EXPECT_THAT(client.ask("PLAY", url).header("RTP-Info"), ContainsRegex("url=trackID=0;seq=.*,url=trackID=1;seq="));
    EXPECT_EQ(client.ask("TEARDOWN", url + "/trackID=0").status, 200);

    // Pictures that were queued may still come; then there is only sound.
    for (int soundInARow = 0, seen = 0; soundInARow < 10; ++seen) {
        // Ends the test with a failure if pictures never stop, where the loop would otherwise run
        // on for ever.
        ASSERT_LT(seen, 300);
        // A picture starts the count again: sound, sound, picture, sound counts 1, 2, 0, 1.
        soundInARow = client.nextPacket().value().channel == 0 ? 0 : soundInARow + 1;
    }
    EXPECT_EQ(client.ask("GET_PARAMETER", url).status, 200);
    // Taking down the last track ends the whole session and closes the connection.
    EXPECT_EQ(client.ask("TEARDOWN", url + "/trackID=1").status, 200);
    EXPECT_TRUE(client.endsSilently());
}

TEST_F(ServerSession, TakesWhatAQuietViewerSaysOnTheNextTick)
{
    using std::chrono::steady_clock;
    // Wraps the bytes for channel 1, the RTCP side of the first track, whose media runs on channel
    // 0.
    const auto rtcp = [](const char* hex) {
        return StreamSvr::framed(1, std::string(asText(Zarvo::Test::fromHex(hex))));
    };
    // A tick of the receiving thread, and the some hundred milliseconds that a loaded machine adds; a thread that
    // missed its wake would not read until the viewer's next words, and one woken a second late is as wrong.
    constexpr auto kWithinATick = std::chrono::milliseconds(750);
    auto client = connect();
    client.play(url);
    // Repeated, because the server has to notice both the silence and the next words each time,
    // not just once.
    for (int round = 0; round < 3; ++round) {
        // Long enough for the server to have found that the viewer says nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto sent = steady_clock::now();
        client.send(rtcp("80c90001 00000001"));
        // The report lies ahead of this request in the stream, so the reply also shows that the
        // report has been read.
        EXPECT_EQ(client.ask("GET_PARAMETER", url).status, 200);
        EXPECT_LT(steady_clock::now() - sent, kWithinATick);
    }
    // A BYE leaves the RTP session only: media stops, and the client still pauses and tears down.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto sent = steady_clock::now();
    client.send(rtcp("80c90001 00000001 81cb0001 00000001"));
    // The server sends no answer to a BYE, so the log is the place to see when it was taken.
    EXPECT_TRUE(waitForLog("receive streamEventReceiveRtcpBYE"));
    EXPECT_LT(steady_clock::now() - sent, kWithinATick);
    EXPECT_EQ(client.ask("PAUSE", url).status, 200);
    EXPECT_EQ(client.ask("TEARDOWN", url).status, 200);
    EXPECT_TRUE(sessionsFallTo(0));
}

TEST_F(ServerSession, ARepeatedUdpSetupKeepsItsPortsAndSendsToTheNewOnes)
{
    // A real socket on a port chosen by the system, since the test has to see both that media
    // arrives and where it came from.
    NetFramework::CSockDgram receiver;
    NetFramework::CSockAddrIPv4 address("127.0.0.1", 0);
    ASSERT_EQ(receiver.Open(&address), 0);
    receiver.GetLocalAddr(address);

    auto client = connect();
    const auto setUp = [&](int port) {
        const std::string ports = std::to_string(port) + "-9";
        const auto reply = client.ask("SETUP", url + "/trackID=0", "Transport: RTP/AVP;client_port=" + ports + "\r\n");
        // Skips the 12 characters of "server_port=", and stoi then stops at the dash after the
        // first port.
        return std::stoi(reply.text.substr(reply.text.find("server_port=") + 12));
    };
    client.ask("DESCRIBE", url);
    // The first SETUP names port 9, which this test does not read. Media can only reach the
    // receiver if the second SETUP replaced it.
    const int serverPort = setUp(9);
    EXPECT_EQ(setUp(address.GetPort()), serverPort);
    EXPECT_EQ(client.ask("PLAY", url).status, 200);

    std::array<uint8_t, 2048> datagram{};
    ASSERT_TRUE(eventually([&] { return receiver.Recv(datagram, &address) > 0; }));
    // Recv has put the sender's address here, so the port promised in both replies is also the one
    // that sends.
    EXPECT_EQ(address.GetPort(), serverPort);
}

// The small send buffer is in force only while the stalled viewer connects and starts. It is set
// back to 0 before the others come, so their connections are not narrowed.
TEST_F(ServerSession, AStalledOrKilledViewerCostsTheOthersNothingAndIsCleanedUp)
{
    set(RtspSvrConfigTcpSndBufLen, 4096);
    RawRtspClient stalled(camera.port(), 1);
    // Nothing is read from this client until the watcher has had its 100 packets, so the server's
    // queue for it fills up meanwhile.
    stalled.play(url);
    set(RtspSvrConfigTcpSndBufLen, 0);
    auto watcher = connect();
    watcher.play(url);
    // The client is a temporary, so it is gone at the end of this statement, without a TEARDOWN.
    connect().play(url);

    EXPECT_EQ(countRtpGaps(watcher, 100), 0);
    // The stalled viewer and the watcher are left. Being slow does not cost a viewer its session,
    // only packets.
    EXPECT_TRUE(sessionsFallTo(2));
    EXPECT_GT(countRtpGaps(stalled, 60), 0) << "it was meant to have overflowed";

    // The watcher speaks after each tick and stays. The stalled viewer is just as connected but
    // says nothing, and is ended for it.
    for (int tick = 0; tick < 9; ++tick) {
        CSessionAliveTimer::injectTick();
        ASSERT_EQ(watcher.ask("GET_PARAMETER", url).status, 200);
    }
    EXPECT_TRUE(sessionsFallTo(1));
    EXPECT_EQ(countRtpGaps(watcher, 25), 0);
}

TEST_F(ServerSession, AsksASilentClientForASignOfLifeAndThenEndsIt)
{
    set(RtspSvrConfigSendKeepAliveEnable, true);
    auto client = connect();
    auto mute = connect();
    // Never gets as far as a valid request, yet it counts as a session and has to be cleaned up
    // like one.
    mute.send("nonsense\r\n\r\n");
    client.ask("DESCRIBE", url);
    ASSERT_TRUE(sessionsFallTo(2));

    for (int tick = 0; tick < 5; ++tick)
        CSessionAliveTimer::injectTick();
    // Here the roles are reversed: the server sends the request, and an answer from the client
    // would be its sign of life.
    EXPECT_THAT(client.nextMessage().text,
                MatchesRegex("OPTIONS rtsp://127.0.0.1:[0-9]+/cam/realmonitor.*Rtsp Server/3.0.*"));
    EXPECT_TRUE(eventually([] {
        // Each poll moves the time on by a tick, so the test does not depend on the exact number
        // that it takes.
        CSessionAliveTimer::injectTick();
        return CSvrSessionBase::count() == 0;
    }));
}

TEST_F(ServerSession, TheLimitTurnsAwayOnlyThoseBeyondIt)
{
    set(RtspSvrConfigMaxConns, 2);
    auto first = connect();
    first.play(url);
    {
        // The block ends the second and third clients together, which frees a place for the last
        // line of the test.
        auto second = connect();
        second.play(url);
        auto third = connect();
        // The client over the limit is told so with a 503 before it is cut off, and the first
        // viewer's session is untouched by it.
        EXPECT_EQ(third.ask("OPTIONS", url).status, 503);
        EXPECT_EQ(first.ask("OPTIONS", url).status, 200);
        EXPECT_TRUE(third.endsSilently());
    }
    ASSERT_TRUE(sessionsFallTo(1));
    EXPECT_EQ(connect().ask("OPTIONS", url).status, 200);
}

TEST_F(ServerSession, AChangedEncoderEndsRtpViewersAndReachesPrivateOnes)
{
    auto standard = connect();
    standard.play(url);
    auto framed = connect();
    framed.play(url, "ZV/AVP/TCP");
    auto picky = connect();
    picky.play(url, "ZV/AVP/TCP");
    // Another PLAY on the running session adds the header with which a private client asks to be
    // cut off on a change, as standard ones are.
    picky.ask("PLAY", url, "EncodeChange: Disconnect\r\n");

    const auto playClip = [&](const Zarvo::Test::VideoOptions& options) {
        // Returns the clip as well, so that the frames received can be compared with the ones put
        // in.
        Sim::Clip clip = Sim::cutVideo(Zarvo::Test::readFile(Zarvo::Test::videoFixture(options)));
        camera.device().video().replaceClip(clip);
        return clip;
    };
    const Sim::Clip smaller = playClip({.width = 160, .height = 120, .keyInterval = 5});
    EXPECT_TRUE(standard.endsSilently());
    EXPECT_TRUE(picky.endsSilently());
    EXPECT_TRUE(eventually([&] {
        const Bytes frame = framed.nextPacket().value().data;
        // With a key picture every 5 frames, frame 5 is the second one of the new clip. Frames of
        // the old clip may still come first and are passed over, one for each poll.
        return copyOf(MediaBase::parseZVAVFrame(frame).value().body) == smaller.frames[5].body;
    }));
    // The camera is shared by the whole process, so the clip that the fixture started with is put
    // back.
    playClip({.keyInterval = 5});
}

TEST_F(ServerSession, TheDevicesConfigurationReachesTheRunningServer)
{
    auto viewer = connect();
    viewer.play(url, "ZV/AVP/TCP");

    Json::Value encode;
    camera.device().config().getConfig("Encode", encode);
    // Changes a copy, so that `encode` can restore the device's configuration below.
    Json::Value layered = encode;
    layered[0]["MainFormat"][0]["Video"]["SVCTLayer"] = 2;
    camera.device().config().setConfig("Encode", layered);
    EXPECT_TRUE(waitForLog("setAlgorithm tcp, algorithm=0x8"));
    camera.device().config().setConfig("Encode", encode);

    const int oldPort = camera.port();
    NetFramework::CSockAcceptor probe;
    NetFramework::CSockAddrIPv4 address;
    // Opens a port only to learn a free number, and closes it again so that the server can listen
    // there.
    probe.Open(address);
    probe.GetLocalAddr(address);
    probe.Close();
    camera.device().config().merge(R"({"RTSP": {"Port": )" + std::to_string(address.GetPort()) + "}}");
    EXPECT_EQ(RawRtspClient(address.GetPort()).ask("OPTIONS", url).status, 200);
    // The old port no longer accepts, while the viewer that came in through it keeps its session.
    EXPECT_ANY_THROW(RawRtspClient{oldPort});
    EXPECT_EQ(viewer.ask("GET_PARAMETER", url).status, 200);
}

TEST_F(ServerSession, ReportsItsStepsAndItsTraffic)
{
    set(RtspSvrConfigSubcribeRtspState, int{kLiveSession});
    set(RtspSvrConfigMediaFlow, std::array<int, 4>{kLiveSession});
    auto client = connect();
    client.ask("OPTIONS", url, "User-Agent: tester\r\n");
    client.play(url);
    // Some media has to have been sent, or the flow checked below could still be 0.
    countRtpGaps(client, 10);

    Json::Value statistics;
    ASSERT_EQ(server.getStatistics(statistics), 0);
    // The JSON object keeps its members sorted by name, so the order can be relied on.
    EXPECT_THAT(statistics.getMemberNames(),
                ElementsAre("LiveFlow", "LiveSessionCount", "SessionCount", "TalkSessionCount", "VodSessionCount"));
    EXPECT_EQ(statistics["LiveSessionCount"], 1);
    EXPECT_GT(statistics["LiveFlow"].asUInt(), 0U);

    client.ask("TEARDOWN", url);
    // Events come from the server's threads. With the session gone, the list is complete up to the
    // TEARDOWN.
    ASSERT_TRUE(sessionsFallTo(0));
    const auto state = [](const char* method) { return AllOf(StartsWith("RtspSessionState 0 4"), HasSubstr(method)); };
    // The list is exact and in order, so it also shows that OPTIONS reports no state. The
    // beginnings follow the fixture's "code index action".
    EXPECT_THAT(events().get(),
                ElementsAre(StartsWith("RtspSessionDisconnect 0 1"), state("DESCRIBE"), state("SETUP"), state("PLAY"),
                            AllOf(StartsWith("RtspSessionDisconnect 0 0"), HasSubstr("\"Main\"")), state("TEARDOWN")));
    // The client's name was given with the OPTIONS, and each later event still has to carry it.
    EXPECT_THAT(events().get(), Each(AllOf(HasSubstr("\"tester\""), HasSubstr("\"127.0.0.1\""))));
}

// The callbacks refer to this test's fixture. That holds because its destructor puts the settings
// back while `url` still exists.
TEST_F(ServerSession, TheApplicationMayRewriteRequestsAndReplies)
{
    set(RtspSvrConfigExtUrlMapProc, UrlMapProc([&](std::string_view asked) {
            return asked.ends_with("/garden") ? std::optional(url) : std::nullopt;
        }));
    set(RtspSvrConfigRtspMsgPreProc, RtspMsgPreProc([&](std::string_view request, RtspMsgPreOutput& out) {
            // The two hooks work in a chain: a request for /yard becomes a DESCRIBE of /garden,
            // which the URL map then turns into the real stream. It keeps CSeq 1, as this is the
            // client's first request.
            if (request.find("/yard") != std::string_view::npos)
                out.request = "DESCRIBE " + camera.url("garden") + " RTSP/1.0\r\nCSeq: 1\r\n\r\n";
            if (request.starts_with("SET_PARAMETER"))
                out.status = 403;
        }));
    set(RtspSvrConfigRtspMsgProc, RtspMsgProc([](const RtspMsgInput& in, RtspMsgOutput& out) {
            // The session gives the method as "OPTION", without the final S of the request line.
            if (in.session.method == "OPTION")
                out.status = 402;
            else if (in.session.method == "GET_PARAMETER")
                out = {.notice = "OffLine", .userCode = 7};
            return 0;
        }));
    auto client = connect();
    EXPECT_EQ(client.ask("DESCRIBE", camera.url("yard")).status, 200);
    EXPECT_EQ(client.ask("OPTIONS", url).status, 402);
    // Notice and user code are joined into the body: "OffLine" and 7 give "OffLine:UserCode:7".
    EXPECT_THAT(client.ask("GET_PARAMETER", url).text, EndsWith("\r\n\r\nOffLine:UserCode:7"));
    // A status set before the request is handled also ends the connection, whereas the 402 set on
    // the reply above let the client go on.
    EXPECT_EQ(client.ask("SET_PARAMETER", url).status, 403);
    EXPECT_TRUE(client.endsSilently());
}

} // namespace
