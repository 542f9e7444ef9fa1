// RTSP over HTTP.
#include "infra/Base64.h"
#include "streamapp/server/HttpParser.h"
#include "streamapp/server/RunningCamera.h"
#include "streamapp/server/ServerFixture.h"
#include "streamapp/server/TunnelSeparator.h"
#include "streamsvr/transport/Separating.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;
using testing::HasSubstr;
using testing::Not;
using Utils::Base64::encode;

namespace {

// Each head carries an Authorization value, so the test on logging has a credential in the HTTP
// part to look for as well as the one in the RTSP requests.
std::string head(const std::string& method, const std::string& cookie)
{
    return method + " /cam HTTP/1.0\r\nx-sessioncookie: " + cookie +
           "\r\nAuthorization: Basic aGVhZHNlY3JldA==\r\n\r\n";
}

// Each line in headers must bring its own CRLF, because only the blank line that ends the request
// is added after them.
std::string request(const std::string& method, const std::string& url, int cseq, const std::string& headers = "")
{
    return method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers + "\r\n";
}

class Tunnel : public ServerFixture {
protected:
    // Sends the head and the start of the body in one call and reads nothing, so the caller
    // decides which answers to wait for.
    RawRtspClient open(const std::string& method, const std::string& cookie, const std::string& body = "") const
    {
        RawRtspClient connection = connect();
        connection.send(head(method, cookie) + body);
        return connection;
    }

    // Reading the HTTP reply here leaves only RTSP answers and media for later nextMessage()
    // calls. It also means that the server has handled the GET before the test opens a POST with
    // the same cookie.
    RawRtspClient openGet(const std::string& cookie) const
    {
        RawRtspClient get = open("GET", cookie);
        EXPECT_EQ(get.nextMessage().text,
                  "HTTP/1.0 200 OK\r\nServer: Rtsp Server/3.0\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n");
        return get;
    }

    // Encodes each request on its own, so Base64 padding may stand in the middle of the body. CSeq
    // 1 and 2 are used up here, and callers go on from 3.
    std::string describeAndSetUp(const std::string& stream, const std::string& transport) const
    {
        return encode(request("DESCRIBE", stream, 1)) +
               encode(request("SETUP", stream + "/trackID=0", 2, "Transport: " + transport + "\r\n"));
    }
};

TEST(HttpParser, ReadsMethodCookieAndBody)
{
    using enum HttpParser::Result;
    // The method is matched by its first letters, so GETX counts as GET, but the case of both the
    // method and the cookie's name matters. A cookie may hold a space, and one that comes after
    // the blank line belongs to the body and does not count. Without that blank line the result is
    // Incomplete.
    const std::tuple<std::string, HttpParser::Result, std::string> cases[] = {
        {"POST / HTTP/1.0\r\nx-sessioncookie: a b\r\n\r\nT1BU", Read, "POST|a b|T1BU"},
        {"GETX / HTTP/1.0\r\nx-sessioncookie: c\r\nHost: h\r\n\r\n", Read, "GET|c|"},
        {"GET / HTTP/1.0\r\nx-sessioncookie: c\r\n", Incomplete, ""},
        {"GET / HTTP/1.0\r\nX-SessionCookie: c\r\n\r\n", NoCookie, ""},
        {"GET / HTTP/1.0\r\n\r\nx-sessioncookie: c", NoCookie, ""},
        {"get / HTTP/1.0\r\nx-sessioncookie: c\r\n\r\n", NotGetOrPost, ""},
    };
    for (const auto& [text, result, fields] : cases) {
        HttpParser parser;
        // The parser owns the buffer: bytes are written straight into it, and commit() then tells
        // it how many are there.
        std::ranges::copy(text, parser.getBuffer().begin());
        parser.commit(text.size());
        ASSERT_EQ(parser.parse(), result) << text;
        if (result == Read) {
            EXPECT_EQ(std::string(parser.method()) + "|" + parser.sessionCookie() + "|" + std::string(parser.held()),
                      fields);
        }
    }
}

TEST(TunnelSeparator, DecodesAtAnySplitWithPaddingAndLineBreaksInside)
{
    // From the base64 tool, one message at a time.
    const std::string stream = "UExBWSAqIFJUU1AvMS4w\r\nDQoNCg==JAEAAWE=\r\nJAAAAmJj!";
    const std::vector<StreamSvr::Packet> expected = {
        {-1, "PLAY * RTSP/1.0\r\n\r\n"}, {1, StreamSvr::framed(1, "a")}, {0, StreamSvr::framed(0, "bc")}};
    // Read sizes from one byte to the whole stream cut the four-character Base64 groups at each
    // possible place.
    for (size_t readSize = 1; readSize <= stream.size(); ++readSize) {
        CTunnelSeparator separator;
        const auto separated = StreamSvr::feed(separator, stream, readSize);
        EXPECT_EQ(separated.packets(), expected) << readSize;
        EXPECT_TRUE(separated.failed) << "the last character is not Base64";
    }
}

TEST_F(Tunnel, AnswersEveryRequestHoweverItIsCutAndStopsTheStreamAtItsEnd)
{
    RawRtspClient get = openGet("c");
    const std::string options = encode(request("OPTIONS", url, 3));
    // 21 characters are five whole Base64 groups and one character of the sixth. The server must
    // keep that odd character until the rest arrives in the next send.
    RawRtspClient post = open("POST", "c", describeAndSetUp(url, "RTP/AVP/TCP;unicast") + options.substr(0, 21));
    EXPECT_THAT(get.nextMessage().text, HasSubstr("m=video"));
    const RawMessage setup = get.nextMessage();
    EXPECT_THAT(setup.header("Transport"), HasSubstr("interleaved=0-1"));
    // Cuts off parameters that follow the session id. Without a semicolon find() gives npos, and
    // substr() then keeps the whole value.
    const std::string session = "Session: " + setup.header("Session").substr(0, setup.header("Session").find(';'));
    post.send(options.substr(21) + encode(request("PLAY", url, 4, session + "\r\n")));
    // The answers come on the GET in the order of the requests: first the OPTIONS that was cut in
    // two, then PLAY.
    EXPECT_EQ(get.nextMessage().header("CSeq"), "3");
    EXPECT_EQ(get.nextMessage().status, 200);
    EXPECT_EQ(countRtpGaps(get, 5), 0);

    // A later POST takes over, and its RTCP reaches the media session: a report, which changes nothing, and a BYE.
    const auto rtcp = [](const char* hex) { return encode(StreamSvr::framed(1, std::string(asText(fromHex(hex))))); };
    RawRtspClient later = open("POST", "c", rtcp("80c90001 00000001") + encode(request("OPTIONS", url, 5)));
    EXPECT_EQ(get.nextMessage().header("CSeq"), "5");
    // The answer to CSeq 5 shows that the new POST is in use before the old one is expected to be
    // closed.
    EXPECT_TRUE(post.endsSilently());
    // The report and the BYE travel in one framed packet. The TEARDOWN behind them must still be
    // answered, so the BYE may not cut off requests that follow it.
    later.send(rtcp("80c90001 00000001 81cb0001 00000001") + encode(request("TEARDOWN", url, 6, session + "\r\n")));
    EXPECT_EQ(get.nextMessage().header("CSeq"), "6");
    EXPECT_TRUE(get.endsSilently());
    EXPECT_TRUE(later.endsSilently());
    EXPECT_TRUE(sessionsFallTo(0));
    // Ending the session must also release the camera: a listener left here would keep receiving
    // frames for nobody.
    EXPECT_EQ(camera.device().video().listeners(), 0);
}

TEST_F(Tunnel, RefusesTransportsThatItCannotCarry)
{
    // A multicast stream is refused before anything is set up, and the client may go on; UDP only once its ports are
    // taken, and the session ends.
    const std::tuple<std::string, std::string, bool> cases[] = {{url, "RTP/AVP;unicast;client_port=5000-5001", false},
                                                                {url + "&unicast=false", "RTP/AVP;multicast", true}};
    for (const auto& [stream, transport, goesOn] : cases) {
        // The transport text doubles as the cookie, which gives each case a pair of its own.
        RawRtspClient get = openGet(transport);
        RawRtspClient post = open("POST", transport, describeAndSetUp(stream, transport));
        // DESCRIBE succeeds in both cases; the refusal, status 461, comes from SETUP.
        EXPECT_EQ(get.nextMessage().status, 200);
        EXPECT_EQ(get.nextMessage().status, 461) << transport;
        if (!goesOn) {
            EXPECT_TRUE(get.endsSilently());
            continue;
        }
        post.send(encode(request("OPTIONS", url, 3)));
        EXPECT_EQ(get.nextMessage().status, 200) << transport;
    }
}

TEST_F(Tunnel, PairsOnlyOneGetWithItsCookieAndNotForLong)
{
    RawRtspClient get = openGet("c");
    // A POST whose cookie matches no waiting GET is closed, and so is a second GET with a cookie
    // that is already taken.
    EXPECT_TRUE(open("POST", "other").endsSilently());
    EXPECT_TRUE(open("GET", "c").endsSilently());

    // Shortens the wait for a POST to one second, since the unit is microseconds, and keeps the
    // old value. It is put back before the next pair is opened, so that this pair gets the usual
    // time.
    const int64_t usual = ServerClock::acceptTimeoutUs.exchange(1'000'000);
    EXPECT_TRUE(openGet("alone").endsSilently());
    ServerClock::acceptTimeoutUs = usual;
    EXPECT_TRUE(waitForLog("http GET Request Timeout"));

    get = openGet("again");
    RawRtspClient post = open("POST", "again", encode(request("OPTIONS", url, 1)));
    EXPECT_EQ(get.nextMessage().status, 200);
    // Stopping the server must also end a tunnel that is paired and in use.
    server.StopSvr(true);
    EXPECT_TRUE(get.endsSilently());
}

TEST_F(Tunnel, HasItsOwnLoginAndLogsNoCredentials)
{
    camera.accounts().addUser("tunneller", "secret", {"Monitor_01"});
    set(RtspSvrConfigRtspOverHttpAuthType, AuthType::Basic);
    const std::string login = encode("tunneller:secret");
    // The first DESCRIBE carries no login and the second one does, so one connection shows both
    // the 401 and the success after it.
    const std::string body = encode(request("DESCRIBE", url, 1)) +
                             encode(request("DESCRIBE", url, 2, "Authorization: Basic " + login + "\r\n"));
    RawRtspClient get = openGet("c");
    RawRtspClient post = open("POST", "c", body);
    EXPECT_EQ(get.nextMessage().status, 401);
    EXPECT_EQ(get.nextMessage().status, 200);
    // Plain RTSP still answers without a login, so the setting applies to the tunnel alone.
    EXPECT_EQ(connect().ask("DESCRIBE", url).status, 200);

    RawRtspClient cookieless = connect();
    // Failed connections are where input is most likely to be logged: one has no cookie, the other
    // ends in a character that is not Base64.
    cookieless.send("POST / HTTP/1.0\r\nAuthorization: Basic " + login + "\r\n\r\n" + body);
    EXPECT_TRUE(cookieless.endsSilently());
    EXPECT_TRUE(open("POST", "c", body + "!").endsSilently());
    // Looks for the login, for the raw start of the encoded body, and for the credential of the
    // HTTP head.
    for (const std::string& secret : {login, body.substr(0, 16), encode("headsecret")})
        EXPECT_THAT(log().get(), Not(HasSubstr(secret)));
}

TEST(TunnelPeers, FfmpegAndGStreamerPlayForLongerThanAnRtcpPeriod)
{
    // 200 pictures last eight seconds at 25 a second.
    constexpr int kEightSeconds = 200;
    const std::string video = videoFixture({.keyInterval = 10});
    const TempDir dir;
    const RunningCamera camera("--video " + video + " --user ann --password secret");
    const std::string url = "'" + camera.url("ann:secret@") + "'";
    Process ffmpeg(kFfmpeg + "-rtsp_transport http -i " + url + " -c copy -frames:v " + std::to_string(kEightSeconds) +
                   " " + dir.file("ffmpeg.h264"));
    // The URL begins with a quote and "rtsp", five characters, so the inserted letter makes the
    // scheme rtsph, which tells rtspsrc to tunnel over HTTP.
    const Process gstreamer("gst-launch-1.0 -q rtspsrc latency=200 location=" + url.substr(0, 5) + "h" + url.substr(5) +
                            " ! rtph264depay ! video/x-h264,stream-format=byte-stream,alignment=au"
                            " ! multifilesink location=" +
                            dir.file("gst%d"));

    // With alignment=au each numbered file holds one picture; joined in order they form a stream
    // that can be compared with the source video.
    Bytes stream;
    for (const Bytes& picture : numberedFiles(dir.file("gst"), kEightSeconds))
        append(stream, picture);
    ASSERT_FALSE(stream.empty()) << gstreamer.err();
    expectPicturesOf(pictureMd5s(video), pictureMd5s(stream, VideoCodec::H264), kEightSeconds);
    // ffmpeg ends by itself after the requested number of pictures, and its file is complete only
    // then.
    ASSERT_EQ(ffmpeg.wait().exitCode, 0) << ffmpeg.err();
    expectPicturesOf(pictureMd5s(video), pictureMd5s(dir.file("ffmpeg.h264")), kEightSeconds);
}

} // namespace
