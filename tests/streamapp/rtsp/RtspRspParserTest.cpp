/*
 * Runs RTSP request text through CRtspRspParser and compares the status, the fields read and the
 * reply text. One RtspInfo carries the state of a test: receive has parseRequest fill it, the test
 * then sets reply fields by hand, and reply has getReply print from it. A reply therefore needs
 * its request received first, and a session id once stored affects the requests that follow. The
 * last test skips the parsing and fills the RtspInfo itself.
 */
#include "streamapp/rtsp/RtspRspParser.h"

#include <gmock/gmock.h>

namespace Zarvo::StreamApp {
namespace {

using enum RtspMethod;

class RtspResponses : public testing::Test {
protected:
    // The given lines need their own CRLF, as the blank line that ends the headers is appended
    // straight after them. The CSeq is fixed at 2, the number that reply expects. A body goes in
    // behind a blank line of its own, and the CRLF appended here then falls outside its
    // Content-Length.
    int receive(RtspMethod method, const std::string& lines = "", const std::string& url = "rtsp://h/live")
    {
        const std::string request = std::string(methodName(method)) + ' ' + url + " RTSP/1.0\r\nCSeq: 2\r\n" + lines;
        return CRtspRspParser::parseRequest(2, request + "\r\n", method, info);
    }

    /// The 200 response from its third line on.
    std::string reply(RtspMethod method) const
    {
        const std::string start = "RTSP/1.0 200 OK\r\nCSeq: 2\r\n";
        const std::string text = CRtspRspParser::getReply(200, method, 2, info).value_or("none");
        return text.starts_with(start) ? text.substr(start.size()) : text;
    }

    RtspInfo info;
};

TEST_F(RtspResponses, RefuseWhatTheServerCannotServe)
{
    const std::string transport = "Transport: RTP/AVP/TCP;interleaved=0-1\r\n";
    EXPECT_EQ(receive(Describe, "Referer: rtsp://h/\r\n", "*"), 503);
    EXPECT_EQ(receive(RtspMethod::Setup, transport, "*"), 503);
    EXPECT_EQ(receive(Play, "", "*"), 404);
    EXPECT_EQ(receive(Teardown, "", "*"), 404);
    EXPECT_EQ(receive(RtspMethod::Setup), 461);
    EXPECT_EQ(receive(RtspMethod::Setup, transport + "KeyMgmt: prot=other\r\n"), 400);
    // A refused SETUP must leave neither a request nor a session id behind; a stray id would turn
    // the 551 below into 454.
    EXPECT_TRUE(info.setupRequests.empty() && info.session.empty());
    for (const RtspMethod method : {Announce, Record, Response}) {
        EXPECT_EQ(receive(method), 551);
        EXPECT_EQ(reply(method), "none");
    }
    EXPECT_EQ(reply(RtspMethod::Setup), "none");

    info.session = "12";
    for (const RtspMethod method : {Describe, Announce, RtspMethod::Setup, Play, Record, Pause}) {
        // 123 begins with the open id 12, so a comparison of prefixes would let it pass. The
        // session is checked before the method: ANNOUNCE and RECORD now get 454 where they got 551
        // above.
        EXPECT_EQ(receive(method, "Session: 123\r\n"), 454);
        EXPECT_EQ(receive(method), 454);
    }
    EXPECT_EQ(receive(Pause, "Session: 12;timeout=60\r\n"), 200);
    // TEARDOWN may leave the Session header out, unlike the methods in the loop, but a wrong id is
    // still refused.
    EXPECT_EQ(receive(Teardown, "Session: 123\r\n"), 454);
    EXPECT_EQ(receive(Teardown, "", "rtsp://h/live/trackID=1"), 200);
    EXPECT_EQ(info.teardown.url, "rtsp://h/live/trackID=1");
}

TEST_F(RtspResponses, AnswerOptionsDescribeAndParameters)
{
    EXPECT_EQ(receive(Options, "", "*"), 200);
    info.optionsReply.serverClock = {2024, 5, 6, 7, 8, 9, 0};
    EXPECT_EQ(reply(Options), "Server: Rtsp Server/3.0\r\nRange: clock=20240506T070809Z-\r\n"
                              "Public: OPTIONS, DESCRIBE, ANNOUNCE, SETUP, PLAY, RECORD, PAUSE, TEARDOWN, "
                              "SET_PARAMETER, GET_PARAMETER\r\n\r\n");

    EXPECT_EQ(receive(Describe, "Require: x\r\n"), 200);
    EXPECT_NE(findHeader(info.describe.headers, "Require"), nullptr);
    info.describeReply.body = {"application/sdp", "v=0"};
    info.describeReply.headers = {{"X", "1"}};
    EXPECT_EQ(reply(Describe), "x-Accept-Dynamic-Rate: 1\r\nContent-Base: rtsp://h/live/\r\n"
                               "Cache-Control: must-revalidate\r\nContent-Length: 3\r\n"
                               "Content-Type: application/sdp\r\nX: 1\r\n\r\nv=0");

    // The body is 17 bytes long, the length of OffLine:File Over; the CRLF that receive adds must
    // stay out of it.
    EXPECT_EQ(receive(GetParameter, "Content-Type: text/parameters\r\nContent-Length: 17\r\n\r\nOffLine:File Over"),
              200);
    EXPECT_EQ(info.parameter.body.text, "OffLine:File Over");
    EXPECT_EQ(receive(SetParameter), 200);
    EXPECT_EQ(info.parameter.body.text, "");
    EXPECT_EQ(reply(SetParameter), "\r\n");
}

TEST_F(RtspResponses, SetupOpensOneSessionAndEchoesEachTransport)
{
    // 319 characters in all, with the track at the very end: a URL cut to a shorter buffer would
    // lose the index 3.
    const std::string longUrl = "rtsp://h/" + std::string(300, 'a') + "/trackID=3";
    ASSERT_EQ(receive(RtspMethod::Setup, "Transport: RTP/AVP\r\nKeyMgmt: prot=mikey; data=\"AQ\"\r\n", longUrl), 200);
    EXPECT_EQ(info.setupRequests[0].mediaIndex, 3);
    EXPECT_EQ(info.setupRequests[0].keyMgmt, RtspKeyMgmt::Mikey);
    EXPECT_THAT(info.session, testing::MatchesRegex("[0-9]+"));
    const std::string session = "Session: " + info.session;
    EXPECT_THAT(reply(RtspMethod::Setup), testing::StartsWith(session + "\r\nTransport: "));

    // Transport asked for and transport answered. Where they are left out, UDP and unicast are
    // filled in, server_port becomes 0-0 and ttl 0, while a single multicast port stays single.
    const std::pair<std::string, std::string> cases[] = {
        {"RTP/AVP/TCP;unicast;interleaved=2-3", "RTP/AVP/TCP;unicast;interleaved=2-3"},
        {"ZV/AVP/TCP;unicast;interleaved=2-3", "ZV/AVP/TCP;unicast;interleaved=2-3"},
        {"ZV/RTP/TCP;unicast;interleaved=2-3", "ZV/RTP/TCP;unicast;interleaved=2-3"},
        {"RTP/AVP;client_port=4-5;server_port=6-7", "RTP/AVP/UDP;unicast;client_port=4-5;server_port=6-7"},
        {"ZV/AVP/ZVTP;source=10.0.0.1", "ZV/AVP/ZVTP;unicast;source=10.0.0.1;server_port=0-0"},
        {"RTP/AVP;multicast;destination=224.0.0.9;port=4-5", "RTP/AVP;multicast;destination=224.0.0.9;port=4-5;ttl=0"},
        {"RTP/AVP;multicast;destination=224.0.0.9;port=4;ttl=2",
         "RTP/AVP;multicast;destination=224.0.0.9;port=4;ttl=2"},
    };
    for (const auto& [asked, answered] : cases) {
        ASSERT_EQ(receive(RtspMethod::Setup, session + "\r\nTransport: " + asked + "\r\n"), 200);
        EXPECT_EQ(info.setupRequests.back().mediaIndex, -1);
        info.setupReplies.back().transport.ssrc = 0xABC;
        info.setupReplies.back().sessionTimeout = 0;
        EXPECT_EQ(reply(RtspMethod::Setup),
                  session + ";timeout=0\r\nTransport: " + answered + ";ssrc=00000ABC\r\nx-Dynamic-Rate: 1\r\n\r\n");
    }
}

TEST_F(RtspResponses, PlayReadsTheSpeed)
{
    // Header lines, then the expected scale, useScale and onlyKeyFrames. Speed wins over Scale: 2
    // with 4 gives 4 and useScale false. An unreadable Scale gives -1, still with status 200. The
    // rows share one RtspInfo, so the empty second row also shows that -2.5 and its flags do not
    // survive into the next PLAY.
    const std::tuple<const char*, double, bool, bool> cases[] = {
        {"Scale: -2.5\r\n", -2.5, true, true},
        {"", 1, false, false},
        {"Scale: 1.0\r\n", 1, true, false},
        {"Scale: 1.0\r\nFrames: intra\r\n", 1, true, true},
        {"Rate-Control: no\r\n", 16, false, false},
        {"Speed: FULL\r\n", 0, false, false},
        {"Scale: 2\r\nSpeed: 4\r\n", 4, false, false},
        {"Speed: 4\r\nFrames: intra\r\n", 4, true, true},
        {"Scale: fast\r\n", -1, true, true},
    };
    for (const auto& [lines, scale, useScale, onlyKeyFrames] : cases) {
        EXPECT_EQ(receive(Play, lines), 200);
        EXPECT_EQ(info.play.scale, scale) << lines;
        EXPECT_EQ(info.play.useScale, useScale) << lines;
        EXPECT_EQ(info.play.onlyKeyFrames, onlyKeyFrames) << lines;
    }
}

TEST_F(RtspResponses, PlayEchoesTheRangeAndListsTheTracks)
{
    receive(Play, "Range: npt=5-\r\n");
    EXPECT_EQ(reply(Play), "Range: npt=5.000000-0.000000\r\n\r\n");
    info.playReply.range.nptEnd = -1;
    info.url = "rtsp://h/live";
    // Track, RTP time and sequence number, though the reply prints the sequence first. Track -1
    // stands for the whole URL, and 4000000000 is beyond a signed 32-bit integer, so the time must
    // be printed unsigned.
    info.playReply.rtpInfo = {{1, 4000000000, 7}, {-1, 8, 9}};
    EXPECT_EQ(reply(Play),
              "Range: npt=5.000000-\r\n"
              "RTP-Info: url=trackID=1;seq=7;rtptime=4000000000,url=rtsp://h/live;seq=9;rtptime=8\r\n\r\n");

    // The range is echoed as it came, even in a unit such as byte. The exact comparison also shows
    // that a new PLAY drops the RTP-Info of the last one.
    for (const char* range : {"", "Range: clock=20240101T120000.50Z-20240102T000000Z\r\n", "Range: byte=1-2\r\n"}) {
        receive(Play, range);
        EXPECT_EQ(reply(Play), std::string(range) + "\r\n");
    }
}

TEST_F(RtspResponses, StatusOnlyResponsesCarryLocationAndCommonHeaders)
{
    info.url = "rtsp://moved/";
    info.userAgent = "Name";
    info.session = "5";
    // Two headers of one name must each keep a line, in this order. The 401 prints them; the 302
    // prints the URL as its Location instead.
    info.commonHeaders = {{"WWW-Authenticate", "Digest", RtspHeaderKind::NewLine},
                          {"WWW-Authenticate", "Basic", RtspHeaderKind::NewLine}};
    EXPECT_EQ(CRtspRspParser::buildStatusResponse(info, 3, 302),
              "RTSP/1.0 302 Moved Temporarily\r\nCSeq: 3\r\nServer:  Name\r\nSession: 5\r\n"
              "Location:rtsp://moved/\r\n\r\n");
    EXPECT_EQ(CRtspRspParser::getStatusReply(401, 3, info),
              "RTSP/1.0 401 Unauthorized\r\nCSeq: 3\r\nServer:  Name\r\nSession: 5\r\n"
              "WWW-Authenticate: Digest\r\nWWW-Authenticate: Basic\r\n\r\n");
    EXPECT_FALSE(CRtspRspParser::getStatusReply(299, 3, info));
    EXPECT_FALSE(CRtspRspParser::getReply(299, Pause, 3, info));
}

} // namespace
} // namespace Zarvo::StreamApp
