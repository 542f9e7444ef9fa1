// What the application does with the server: hand-overs, settings, aliases and the console.
#include "ServerFixture.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamsvr/util/Debugfile.h"
#include "streamsvr/util/FrameStateConfig.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace testing;
using Zarvo::Test::RawRtspClient;

namespace {

class ServerService : public Zarvo::Test::ServerFixture {
protected:
    /// A connection that the application's own server has accepted.
    static std::pair<RawRtspClient, int> accepted()
    {
        // Port 0 lets the system choose a free port, which GetLocalAddr then reads back. The
        // client can connect before Accept runs because the listening socket queues it, so one
        // thread plays both ends.
        NetFramework::CSockAcceptor acceptor;
        NetFramework::CSockAddrIPv4 address("127.0.0.1", 0);
        acceptor.Open(address);
        acceptor.GetLocalAddr(address);
        RawRtspClient client(address.GetPort());
        NetFramework::CSockStream connection;
        EXPECT_TRUE(Zarvo::Test::eventually([&] { return acceptor.Accept(connection) >= 0; }));
        // Detach gives up the descriptor without closing it. From here the caller owns the number,
        // until it hands it to the server.
        return {std::move(client), connection.Detach()};
    }

    // Captures the whole process's standard output while the command runs. The fixture has turned
    // the log's own output there off, so what comes back is the command's.
    std::string command(const std::string& line)
    {
        internal::CaptureStdout();
        EXPECT_TRUE(camera.console().execute(line));
        return internal::GetCapturedStdout();
    }
};

// Digest is set and the request carries no credentials, yet a connection handed over with
// ConnectKind::Trusted is expected to get its 200.
TEST_F(ServerService, TakesOverAConnectionWithWhatWasReadOfIt)
{
    set(RtspSvrConfigRtspAuthType, AuthType::Digest);
    const std::string request = "OPTIONS " + url + " RTSP/1.0\r\nCSeq: 1\r\n\r\n";
    // Three ways to split one request: nothing read yet, cut inside the URL after 20 bytes, and
    // all of it read. In the last the client sends nothing more, so the server has to answer from
    // the handed-over bytes alone.
    for (const size_t read : {size_t{0}, size_t{20}, request.size()}) {
        auto [client, fd] = accepted();
        SessionId id = 0;
        ASSERT_EQ(server.addNewConnect(fd, request.substr(0, read), {ConnectKind::Trusted, &id}), 0);
        client.send(request.substr(read));
        EXPECT_EQ(client.nextMessage().status, 200);
        // A number that belongs to no session is refused, and must not end the session next to it.
        EXPECT_FALSE(server.closeSession(id + 1));
        EXPECT_TRUE(server.closeSession(id));
        EXPECT_TRUE(client.endsSilently());
    }
}

TEST_F(ServerService, ClosesARefusedConnectionOnce)
{
    // `told` is the whole text that the client gets: nothing for 2049 bytes without a line end,
    // and a bare 400 for a complete request that has no CSeq.
    for (const auto& [data, told] :
         {std::pair(std::string(2049, 'x'), ""),
          std::pair(std::string("OPTIONS * RTSP/1.0\r\nNo: CSeq\r\n\r\n"), "RTSP/1.0 400 Bad Request\r\n\r\n")}) {
        auto [client, fd] = accepted();
        // The test never closes `fd` itself. Even when it refuses, the server has taken the
        // descriptor over and has to close it.
        EXPECT_EQ(server.addNewConnect(fd, data), -1);
        // This gets the connection's number if that is free already, and a second close would hit it.
        const Platform::FileDescriptor bystander(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, fd));
        EXPECT_EQ(client.nextMessage().text, told);
        EXPECT_TRUE(client.endsSilently());
        // Waits until the session is gone, so that a late second close would have happened before
        // the bystander is looked at.
        ASSERT_TRUE(sessionsFallTo(0));
        // F_GETFD fails with -1 on a closed descriptor, so another result shows that the bystander
        // is still open.
        EXPECT_NE(fcntl(bystander.get(), F_GETFD), -1);
    }
    // A stopped server refuses a hand-over too, and still closes the connection.
    server.StopSvr(true);
    auto [client, fd] = accepted();
    EXPECT_EQ(server.addNewConnect(fd, ""), -1);
    EXPECT_TRUE(client.endsSilently());
}

TEST_F(ServerService, DropsAConnectionWhoseFirstRequestNeverEnds)
{
    auto endless = connect();
    endless.send(std::string(3000, 'x'));
    EXPECT_TRUE(endless.endsSilently());
    // Running out of time would end the connection just as silently. The log line shows that the
    // full buffer did it.
    EXPECT_TRUE(waitForLog("request buffer is overflow"));

    // The time-out is a static that the fixture does not undo, so the old value from exchange() is
    // put back by hand. 20'000 microseconds are 20 ms.
    const int64_t usual = ServerClock::acceptTimeoutUs.exchange(20'000);
    EXPECT_TRUE(connect().endsSilently());
    ServerClock::acceptTimeoutUs = usual;
}

TEST_F(ServerService, DropsAConnectionThatTricklesItsFirstRequest)
{
    const int64_t usual = ServerClock::acceptTimeoutUs.exchange(300'000);
    const Platform::FileDescriptor trickle(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(camera.port()))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(trickle.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    // A byte well within the silence allowed, again and again.
    while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        ::send(trickle.get(), "O", 1, MSG_NOSIGNAL);
        // A byte every 100 ms against a limit of 300 ms: if each byte started the wait anew, it
        // would never run out. The limit has to run over the whole first request.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char byte = 0;
        // recv gives 0 once the server has closed its end, and -1 while the connection is open
        // with nothing to read.
        closed = ::recv(trickle.get(), &byte, 1, MSG_DONTWAIT) == 0;
    }
    ServerClock::acceptTimeoutUs = usual;
    EXPECT_TRUE(closed);
    // Five times the limit of 300 ms, which leaves room for a slow machine but is well short of
    // the loop's 3 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(ServerService, CountsConnectionsThatHaveNotFinishedARequestTowardTheLimit)
{
    set(RtspSvrConfigMaxConns, 0);
    // Twenty seconds, so that none of the silent connections times out and frees its place during
    // the test.
    const int64_t usual = ServerClock::acceptTimeoutUs.exchange(20'000'000);
    std::vector<RawRtspClient> silent;
    for (int index = 0; index < 11; ++index)
        silent.push_back(connect());
    // Gives the server time to accept the eleven, so that they are counted when the twelfth comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(connect().endsSilently());
    // A twelfth connection that was let in and merely timed out would also end silently, but only
    // after 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "turned away at once";
    ServerClock::acceptTimeoutUs = usual;
}

TEST_F(ServerService, TellsItsOwnConnectionsByTheirFirstBytes)
{
    // Here 0 means that the stream is the server's, -1 that it is not, and -2 that it cannot be
    // told yet. The GET for /index.html goes from -2 to -1 when its blank line arrives, as a
    // header before that could still have made it a tunnel.
    const std::pair<std::string, int> cases[] = {
        {"", -1},
        {"OPTIONS rtsp://", -2},
        {"DESCRIBE rtsp://host", 0},
        {"GET /index.html HTTP/1.1\r\n", -2},
        {"GET /index.html HTTP/1.1\r\n\r\n", -1},
        {"GET /x HTTP/1.0\r\nAccept: application/x-rtsp-tunnelled\r\n\r\n", 0},
        {"POST /videotalk HTTP/1.1\r\n\r\n", 0},
        {"PUT /videotalk HTTP/1.1\r\n\r\n", -1},
    };
    for (const auto& [data, result] : cases)
        EXPECT_EQ(server.checkStream(data), result) << data;
    // Once stopped, the server gives -2 for the same bytes that it claimed with 0 above.
    server.StopSvr(false);
    EXPECT_EQ(server.checkStream("DESCRIBE rtsp://host"), -2);
}

TEST_F(ServerService, LeavesTlsToTheDevicesComponent)
{
    // Writes each call into one string, so that a single comparison at the end checks the calls,
    // their arguments and their order.
    struct TlsServer : Sim::TLocalComponent<ISslSvr> {
        void setConfig(const RtspSvrConfig& config) override { calls += "mtu " + std::to_string(config.mtu) + ", "; }
        void stop(bool /*force*/) override { calls += "stop"; }
        int addNewConnect(const std::shared_ptr<NetFramework::CSslStream>&, std::string_view data,
                          const ConnectAttr&) override
        {
            calls += std::string(data) + ", ";
            return 0;
        }
        std::string calls;
    };
    struct Ipv4Only : Sim::TLocalFactory<ISslSvr> {
        ISslSvr* create(const void*, const NetFramework::CSockAddrStorage& address) override
        {
            // Offers a component for the IPv4 wildcard address alone. It is a member of the
            // factory, so it lives just as long as the factory does.
            return address.GetIpStr() == "0.0.0.0" ? &tls : nullptr;
        }
        TlsServer tls;
    } factory;

    auto [client, fd] = accepted();
    const auto stream = std::make_shared<NetFramework::CSslStream>();
    stream->Attach(fd);
    // No TLS server has been started yet, so this is refused, and "early" must not turn up in the
    // recorded calls.
    EXPECT_EQ(server.addNewConnect(stream, "early"), -1);
    EXPECT_EQ(server.StartSSLSvr(nullptr, 0), -1);
    EXPECT_EQ(server.StartSSLSvr(nullptr, 322), 0);
    EXPECT_EQ(server.addNewConnect(stream, "hello"), 0);
    server.StopSSLSvr(true);
    // The settings reach the component before its first connection does.
    EXPECT_EQ(factory.tls.calls, "mtu 1460, hello, stop");
}

TEST_F(ServerService, RefusesBadSettingsAndHoldsSomeBackUntilTheNextPush)
{
    // One row for each way to be wrong: a value out of range, a pair that does not fit, a value of
    // another type, an empty value and an unknown setting.
    const std::pair<int, std::any> refused[] = {
        {RtspSvrConfigRtspAuthType, AuthType::NotSet},
        {RtspSvrConfigUdpSendStrategy, UdpSendStrategy{2}},
        {RtspSvrConfigSndBufLen, SceneBufferLength{1, 4096}},
        {RtspSvrConfigSndBufLen, SceneBufferLength{0, 0}},
        {RtspSvrConfigMaxConns, "five"},
        {RtspSvrConfigMaxConns, {}},
        {28, 1},
    };
    for (const auto& [type, value] : refused)
        EXPECT_FALSE(server.setConfig(RtspSvrConfigType{type}, value)) << type;
    std::any value;
    // Reading fails as well when the any does not already hold a value of the setting's type.
    EXPECT_FALSE(server.getConfig(RtspSvrConfigSndBufLen, value));

    // The 7 is stored, but sessionConfig() goes on showing the old value until another setting is
    // set.
    server.setConfig(RtspSvrConfigReservedValue, 7);
    EXPECT_NE(sessionConfig()->reserved, 7);
    server.setConfig(RtspSvrConfigOnvifRecvInterval, -1);
    EXPECT_EQ(sessionConfig()->reserved, 7);
}

TEST_F(ServerService, AnnouncesANewKeyOnceAndNeverPrintsIt)
{
    int changes = 0;
    const CRtspServiceLoader::EncryptObserver observer = [&](const auto&) { ++changes; };
    // attachConfig and detachConfig return how many observers are then attached: 1 here and 0
    // after the detach.
    ASSERT_EQ(CRtspServiceLoader::instance().attachConfig(observer), 1);
    const StreamClientEncryptInfo key{.encryptLevel = 2, .psk = "sesame", .pskLen = 6};
    set(RtspSvrConfigKRVBEncrypt, key);
    set(RtspSvrConfigKRVBEncrypt, key);
    // Has to come before the test ends. The observer counts in a local variable, and the fixture's
    // destructor sets the old key again after that variable is gone.
    EXPECT_EQ(CRtspServiceLoader::instance().detachConfig(observer), 0);
    // The second set() pushes an equal key, which is no change and is not announced.
    EXPECT_EQ(changes, 1);
    EXPECT_THAT(command("rtsp -c"), AllOf(HasSubstr("Level=2, Alg=3, keyType=3, psklen=6"), Not(HasSubstr("sesame"))));
}

TEST_F(ServerService, TheConsoleSetsTracesAndThresholds)
{
    EXPECT_THAT(command("rtsp"), HasSubstr("rtsp command usage:\n"));
    EXPECT_EQ(command("rtsp -x"), "");
    command("rtsp -s live");
    EXPECT_EQ(command("rtsp -s other"), "stream = other \n");
    // The unknown name "other" was only echoed, and the trace chosen with "live" still stands.
    EXPECT_EQ(StreamSvr::Debugfile::get(), "LocalLiveStreamSource");
    EXPECT_THAT(command("rtsp -p"), EndsWith("Debugfile=, Debugproc= \n"));

    command("rtsp -f 20 -5 40");
    command("rtsp -f 1 2 3 4 5 6 7 8");
    // There are seven thresholds. The negative second value became 0, and the line with eight
    // values was dropped whole, not cut to seven.
    EXPECT_THAT(StreamSvr::getFrameStateConfig().thresholds, ElementsAre(20, 0, 40, 0, 0, 0, 0));
    command("rtsp -f 0");
}

TEST(UrlFilter, RewritesTheOtherNamesOfALiveStream)
{
    UrlFilter filter;
    // A negative channel is refused, and so "/bad" comes through unchanged further down.
    EXPECT_EQ(filter.addMap("/bad", -1, 0), -1);
    filter.addMap("/live", 3, 1);
    // An empty path means channel 1 and subtype 0. What stands before /media is ignored, and 102
    // splits into channel 1 and subtype 2.
    const std::pair<std::string, std::string> rewritten[] = {
        {"", "1&subtype=0"},
        {"/", "1&subtype=0"},
        {"/live", "3&subtype=1"},
        {"/x/media/2/1", "2&subtype=1"},
        {"/PSIA/Streaming/channels/102", "1&subtype=2"},
    };
    for (const auto& [path, query] : rewritten)
        EXPECT_EQ(filter.filter("rtsp://host:5" + path), "rtsp://host:5/cam/realmonitor?channel=" + query);
    // These only resemble an alias and have to come back as they are. The last one shows that
    // percent signs in a URL are plain text and not a format.
    for (const std::string path : {"/media/2", "/media/x/1", "/media/2/1.mp4", "/bad", "/%s%n"})
        EXPECT_EQ(filter.filter("rtsp://host" + path), "rtsp://host" + path);
    // The URL has 12 + 2000 = 2012 characters, and the result is cut to 1022.
    EXPECT_EQ(filter.filter("rtsp://host/" + std::string(2000, 'a')).size(), 1022U);
}

TEST(SessionSdp, ShowsEachClientItsOwnTracks)
{
    RtspSvrConfig config;
    config.multicast.m_rtp_multicast = {{true, 0, "Main", "", "", "239.1.1.1", 5000, 8}};
    publishSessionConfig(config);
    const auto tracksFor = [](const std::string& query, bool backChannel = false) {
        StreamSvr::CSdpParser sdp;
        sdp.attach("v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                   "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/8000\r\n"
                   "m=application 0 RTP/AVP 100\r\na=rtpmap:100 stream-assist-frame/90000\r\n"
                   "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
                   "m=audio 0 RTP/AVP 8\r\na=sendonly\r\n");
        RtspUrlInfo url;
        parseUrl("rtsp://host/cam/realmonitor?channel=1&subtype=0" + query, url);
        EXPECT_TRUE(tailorSdp(sdp, url, backChannel));
        // Parses the written text again, so that the tracks counted are those that a client would
        // read.
        sdp.attach(sdp.getSdp());
        std::string tracks;
        for (int index = 0; index < sdp.getMediaCount(); ++index)
            tracks += std::to_string(sdp.getMediaFormat(index)) + ":" + std::to_string(sdp.getMediaPort(index)) + " ";
        return tracks;
    };
    // Without a query the client sees picture and sound. The assist frames, the metadata and the
    // back channel each have to be asked for.
    EXPECT_EQ(tracksFor(""), "96:0 97:0 ");
    EXPECT_EQ(tracksFor("&proto=Private3", true), "96:0 97:0 100:0 8:0 ");
    // Both tracks turn into payload type 33, the static RTP number for an MPEG transport stream.
    EXPECT_EQ(tracksFor("&proto=TsOverRtp"), "33:0 33:0 ");
    // The configured group starts at port 5000. The second track gets 5002, which leaves the odd
    // port between them for RTCP.
    EXPECT_EQ(tracksFor("&unicast=false&proto=Onvif"), "96:5000 107:5002 ");
}

} // namespace
