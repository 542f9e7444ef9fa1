/*
 * Tests how a client's requests are written and how the replies change the state of its dialogue.
 * Both directions work on one RtspInfo: getRequest() reads the URL, session, headers and queued
 * setups from it, and parseReply() writes the session, transports, addresses and play data back. A
 * reply is matched to its request by CSeq, so the tests build a request before they answer it.
 * Requests that cannot be written correctly come back as no value, shown here as "none".
 */
#include "streamapp/rtsp/RtspReqParser.h"

#include <gmock/gmock.h>

namespace Zarvo::StreamApp {
namespace {

using enum RtspMethod;
using testing::ElementsAre;
using testing::StartsWith;

class RtspRequests : public testing::Test {
protected:
    RtspRequests() { info.url = "rtsp://h:554/live"; }

    std::string build(RtspMethod method, uint32_t cseq = 2)
    {
        info.lastMethod = method;
        return CRtspReqParser::getRequest(method, cseq, info).value_or("none");
    }

    // The caller's lines must include the blank line that ends the headers, and the body if there
    // is one.
    bool answer(RtspMethod method, const std::string& lines, uint32_t cseq = 2, const std::string& status = "200 OK")
    {
        return CRtspReqParser::parseReply(method, cseq, "RTSP/1.0 " + status + "\r\n" + lines, info);
    }

    void queueTwoSetups()
    {
        // Both setups ask for channels 0-1, so any other channels seen later must come from a
        // reply.
        const RtspTransport transport{.packetType = RtspPacketType::Rtp, .clientLow = 0, .clientHigh = 1};
        info.setupRequests = {{.mediaIndex = 0, .control = "trackID=0", .transport = transport},
                              {.mediaIndex = 1, .control = "trackID=1", .transport = transport}};
    }

    RtspInfo info;
};

TEST_F(RtspRequests, CarryTheirOwnLinesBodyAndExtraHeaders)
{
    info.userAgent = "Agent";
    EXPECT_EQ(build(Options), "OPTIONS rtsp://h:554/live RTSP/1.0\r\nCSeq: 2\r\nUser-Agent: Agent\r\n\r\n");

    info.session = "77";
    // A common header replaces the line of the same name, so the request carries User-Agent: B
    // once and not both values.
    info.commonHeaders = {{"User-Agent", "B"}};
    info.describe.headers = {{"Require", "x"}};
    info.pause.headers = {{"P", "1"}};
    info.play.headers = {{"Q", "2"}};
    // Teardown and Record go to an address of their own when one is set. Record also takes its
    // range and extra headers from the play settings, which is why Q: 2 appears in it.
    info.teardown.url = info.record.url = "rtsp://h/t";
    info.parameter.body.text = "a:b";
    info.announce.body = {"application/sdp", "v=0\r\n"};
    const std::string frame = " RTSP/1.0\r\nCSeq: 2\r\nUser-Agent: B\r\nSession: 77\r\n";
    const std::string parameter = "Content-Length: 3\r\nContent-Type: text/parameters\r\n\r\na:b";
    EXPECT_EQ(build(Describe), "DESCRIBE rtsp://h:554/live" + frame + "Accept: application/sdp\r\nRequire: x\r\n\r\n");
    EXPECT_EQ(build(Announce), "ANNOUNCE rtsp://h:554/live" + frame +
                                   "Content-Length: 5\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n");
    EXPECT_EQ(build(Record), "RECORD rtsp://h/t" + frame + "Range: npt=0.000000-\r\nQ: 2\r\n\r\n");
    EXPECT_EQ(build(Pause), "PAUSE rtsp://h:554/live" + frame + "P: 1\r\n\r\n");
    EXPECT_EQ(build(Teardown), "TEARDOWN rtsp://h/t" + frame + "\r\n");
    EXPECT_EQ(build(SetParameter), "SET_PARAMETER rtsp://h:554/live" + frame + parameter);

    // With nothing but a body set, the URL stays empty, which leaves two spaces after the method,
    // and the CSeq is 0.
    RtspInfo notice;
    notice.parameter.body.text = "a:b";
    EXPECT_EQ(CRtspReqParser::buildParameterRequest(notice, GetParameter),
              "GET_PARAMETER  RTSP/1.0\r\nCSeq: 0\r\n" + parameter);
}

TEST_F(RtspRequests, AreNotBuiltWhenTheyWouldBeWrong)
{
    EXPECT_EQ(build(Response), "none");
    EXPECT_EQ(build(RtspMethod::Setup), "none");
    // A line break in the address would put an extra header into the request, so nothing is built.
    info.url = "rtsp://h/a RTSP/1.0\r\nInjected: 1";
    EXPECT_EQ(build(Options), "none");
}

TEST_F(RtspRequests, PlayWritesSpeedAndRange)
{
    using enum RtspRangeKind;
    // A factor of 1 needs no Speed line, but with useScale it is written as Scale, and 0 then
    // means full. The Range line is left out for a start of -1 and for a clock range without a
    // start. An end that is not set leaves the range open. Hundredths are written with two digits,
    // 6 as .06, and left out when 0.
    const struct {
        double scale;
        bool useScale;
        RtspRange range;
        std::string lines;
    } cases[] = {
        {1, false, {}, "Range: npt=0.000000-\r\n"},
        {2, false, {.nptStart = 1.5, .nptEnd = 20}, "Speed: 2.000\r\nRange: npt=1.500000-20.000000\r\n"},
        {0, true, {.kind = None}, "Scale: full\r\n"},
        {1, true, {.nptStart = -1}, "Scale: 1.000\r\n"},
        {1,
         false,
         {.kind = Clock, .clockStart = {2024, 1, 2, 3, 4, 5, 6}, .clockEnd = {2024, 1, 3, 0, 0, 0, 0}},
         "Range: clock=20240102T030405.06Z-20240103T000000Z\r\n"},
        {1, false, {.kind = Clock}, ""},
        {1, false, {.kind = Byte, .byteStart = 5000000000}, "Range: byte=5000000000-\r\n"},
        {1, false, {.kind = Byte, .byteStart = 1, .byteEnd = 9}, "Range: byte=1-9\r\n"},
        {1, false, {.kind = Byte, .byteStart = -1}, ""},
    };
    for (const auto& [scale, useScale, range, lines] : cases) {
        info.play.scale = scale;
        info.play.useScale = useScale;
        info.play.range = range;
        EXPECT_EQ(build(Play), "PLAY rtsp://h:554/live RTSP/1.0\r\nCSeq: 2\r\n" + lines + "\r\n");
    }
}

TEST_F(RtspRequests, SetupWritesEveryTransport)
{
    using enum RtspTransportKind;
    using enum RtspPacketType;
    // Private RTP has a form of its own over TCP but is written as ordinary RTP over UDP. ZVTP
    // names no ports. For multicast, port and ttl are written when a destination is given;
    // otherwise client_port is sent.
    const struct {
        RtspPacketType type;
        RtspTransportKind kind;
        std::string destination;
        std::string value;
    } cases[] = {
        {Rtp, Interleaved, "", "RTP/AVP/TCP;unicast;interleaved=2-3;mode=play"},
        {Private, InterleavedAlias, "", "ZV/AVP/TCP;unicast;interleaved=2-3;mode=play"},
        {PrivateRtp, Interleaved, "", "ZV/RTP/TCP;unicast;interleaved=2-3;mode=play"},
        {PrivateRtp, Udp, "", "RTP/AVP/UDP;unicast;client_port=2-3;mode=play"},
        {Private, Zvtp, "", "ZV/AVP/ZVTP;unicast"},
        {Rtp, Multicast, "", "RTP/AVP;multicast;client_port=2-3"},
        {Rtp, Multicast, "224.0.0.9", "RTP/AVP;multicast;destination=224.0.0.9;port=2-3;ttl=8"},
    };
    for (const auto& [type, kind, destination, value] : cases) {
        info.setupRequests = {
            {.transport = {0, type, kind, false, destination, 0, 0, 2, 3, 8}, .headers = {{"R", "x"}}}};
        // Building a setup moves on to the next one, so without this the second row would find
        // none left.
        info.nextSetupIndex = 0;
        EXPECT_EQ(build(RtspMethod::Setup),
                  "SETUP rtsp://h:554/live RTSP/1.0\r\nCSeq: 2\r\nTransport: " + value + "\r\nR: x\r\n\r\n");
    }
}

TEST_F(RtspRequests, SetupsGoInOrderAndOneCanBeRepeated)
{
    queueTwoSetups();
    info.setupRequests.push_back({.mediaIndex = 2, .control = "rtsp://other/x"});
    EXPECT_THAT(build(RtspMethod::Setup, 3), StartsWith("SETUP rtsp://h:554/live/trackID=0 "));
    // A setup whose stored CSeq equals the one asked for is built again without moving on, so the
    // next new CSeq still gets trackID=1.
    info.setupRequests[0].cseq = 7;
    EXPECT_THAT(build(RtspMethod::Setup, 7), StartsWith("SETUP rtsp://h:554/live/trackID=0 RTSP/1.0\r\nCSeq: 7"));
    // The slash already at the end of the URL must not be doubled before the control name.
    info.url += '/';
    EXPECT_THAT(build(RtspMethod::Setup, 4), StartsWith("SETUP rtsp://h:554/live/trackID=1 "));
    EXPECT_THAT(build(RtspMethod::Setup, 5), StartsWith("SETUP rtsp://other/x "));
    EXPECT_EQ(build(RtspMethod::Setup, 6), "none");
}

TEST_F(RtspRequests, OptionsReplyNeedsAPublicList)
{
    build(Options);
    EXPECT_FALSE(answer(Options, "CSeq: 2\r\n\r\n"));
    // The same reply is read twice and must not double the list. The methods are looked for in the
    // Public line alone, whatever their case, so the PAUSE in Server does not count.
    for (int keepAlive = 0; keepAlive < 2; ++keepAlive)
        EXPECT_TRUE(
            answer(Options, "Server: PAUSE\r\npublic: play, OPTIONS\r\nRange: clock=20240101T010203Z-\r\n\r\n"));
    EXPECT_THAT(info.optionsReply.publicMethods, ElementsAre(Options, Play));
    EXPECT_EQ(info.optionsReply.serverClock, (RtspClock{2024, 1, 1, 1, 2, 3, 0}));

    // A reply to another CSeq only has its headers collected, which is how a challenge is read.
    EXPECT_TRUE(answer(Options, "WWW-Authenticate: Basic\r\n\r\n", 9, "401 Unauthorized"));
    EXPECT_EQ(info.optionsReply.headers.front().value, " Basic");
}

TEST_F(RtspRequests, DescribeReplyGivesTheBodyAndTheAddress)
{
    const std::pair<const char*, const char*> bases[] = {
        {"rtsp://other/a/", "rtsp://other/a/"}, {"a/b", "rtsp://h:554/a/b"}, {"/a", "rtsp://h:554/a"}};
    for (const auto& [base, url] : bases) {
        info.url = "rtsp://h:554/live";
        build(Describe);
        EXPECT_TRUE(answer(Describe, std::string("Content-Base: ") + base +
                                         "\r\nContent-Type: application/sdp\r\nContent-Length: 3\r\n\r\nv=0RTSP/1.0"));
        EXPECT_EQ(info.url, url);
    }
    EXPECT_EQ(info.describeReply.body.text, "v=0");
    EXPECT_EQ(info.describeReply.body.contentType, "application/sdp");

    // An empty description is a failure, and it also clears the text of the one before.
    EXPECT_FALSE(answer(Describe, "Content-Length: 0\r\n\r\n"));
    EXPECT_EQ(info.describeReply.body.text, "");
    EXPECT_TRUE(answer(Describe, "Location:rtsp://moved/x\r\n\r\n", 2, "302 Moved Temporarily"));
    EXPECT_EQ(info.url, "rtsp://moved/x");
}

TEST_F(RtspRequests, SetupAndPlayRepliesFillTheDialogueUntilItIsReset)
{
    queueTwoSetups();
    build(RtspMethod::Setup, 3);
    build(RtspMethod::Setup, 4);
    // CSeq 9 belongs to neither setup, so its session is not taken. The reply to 3 then sets
    // session and timeout, and the later reply to 4 cannot change the session. The channels of a
    // reply replace those asked for, so the second setup moves from 0-1 to 6-7.
    answer(RtspMethod::Setup, "Session: stray\r\n\r\n", 9);
    answer(RtspMethod::Setup, "Session: 12345;timeout=60\r\nTransport: RTP/AVP/TCP;interleaved=0-1;ssrc=A\r\n\r\n", 3);
    answer(RtspMethod::Setup, "Session: other\r\nTransport: RTP/AVP/TCP;interleaved=6-7\r\n\r\n", 4);
    EXPECT_EQ(info.session, "12345");
    EXPECT_EQ(info.sessionTimeout, 60);
    ASSERT_EQ(info.setupReplies.size(), 2U);
    EXPECT_EQ(info.setupReplies[0].transport.ssrc, 10U);
    EXPECT_EQ(info.setupReplies[1].mediaIndex, 1);
    EXPECT_EQ(info.setupRequests[1].transport.clientLow, 6);

    build(Play, 5);
    // Each RTP-Info entry is matched to a setup by its control name: trackID=1 gives media 1,
    // while x fits none and gives -1 with its numbers dropped. A missing seq reads as 0.
    answer(Play,
           "Range: npt=2-9\r\nRTP-Info: url=rtsp://h/trackID=1;seq=65535;rtptime=4000000000, url=x;seq=1,"
           "url=trackID=0;rtptime=5\r\n\r\n",
           5);
    EXPECT_EQ(info.playReply.range, (RtspRange{.nptStart = 2, .nptEnd = 9}));
    EXPECT_THAT(info.playReply.rtpInfo,
                ElementsAre(RtspRtpInfo{1, 4000000000, 65535}, RtspRtpInfo{-1, 0, 0}, RtspRtpInfo{0, 5, 0}));

    eraseMediaTransports(info.setupRequests, 0);
    EXPECT_THAT(info.setupRequests, ElementsAre(testing::Field(&RtspSetupRequest::mediaIndex, 1)));

    info.userAgent = "Agent";
    info.commonHeaders = {{"Kept", "1"}};
    // reset() keeps the common headers but drops the user agent and the session. CSeq starts again
    // at 1 and the setups at the first one.
    info.reset();
    info.url = "rtsp://new";
    queueTwoSetups();
    EXPECT_EQ(build(RtspMethod::Setup, info.nextCSeq),
              "SETUP rtsp://new/trackID=0 RTSP/1.0\r\nCSeq: 1\r\n"
              "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;mode=play\r\nKept: 1\r\n\r\n");
}

} // namespace
} // namespace Zarvo::StreamApp
