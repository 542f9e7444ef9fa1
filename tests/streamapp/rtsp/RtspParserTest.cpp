/*
 * Tests the reading side of RTSP text. preParse() finds where the first message in a buffer ends
 * and what it is; the header readers then pick Transport and Range out of a whole message, and
 * other helpers merge, collect and mask headers. They share one rule: headers end at the blank
 * line, and what follows is body or the next message.
 */
#include "streamapp/rtsp/RtspParser.h"

#include "streamapp/rtsp/RtspHeaderReaders.h"
#include "streamapp/rtsp/RtspLogText.h"

#include <gtest/gtest.h>

namespace Zarvo::StreamApp {
namespace {

// The argument may hold several lines joined by CRLF; the blank line that ends the headers is
// added here.
std::string replyWith(const std::string& line)
{
    return "RTSP/1.0 200 OK\r\nCSeq: 1\r\n" + line + "\r\n\r\n";
}

TEST(RtspParser, DelimitsAndClassifiesTheFirstMessage)
{
    using enum RtspPreParseResult;
    // The length covers headers and body: with 38 bytes of headers and Content-Length 2 it is 40,
    // and the c after it is left for the next message. An incomplete message gives the length it
    // will have, 38 + 9 = 47, or 0 while the blank line is still to come. A wrong message has a
    // length if its end can be found, and 0 if its Content-Length is unusable or its headers are
    // too long.
    const struct {
        std::string text;
        RtspPreParseResult result;
        size_t length;
        RtspMethod method = RtspMethod::Response;
        uint32_t cseq = 0;
        int status = 0;
    } cases[] = {
        {"rtsp/1.0  404 No\r\ncseq:7\r\n\r\nPLAY", Response, 28, RtspMethod::Response, 7, 404},
        {"GET_PARAMETER *\r\nCSeq: 4000000000\r\n\r\n", Request, 37, RtspMethod::GetParameter, 4000000000},
        {"PLAY *\r\nCSeq: 2\r\nContent-Length: 2\r\n\r\nabc", Request, 40, RtspMethod::Play, 2},
        {"PAUSE *\r\nCSeq: 2\r\n\r\nContent-Length: 9", Request, 20, RtspMethod::Pause, 2},
        {"PLAY *\r\nCSeq: 2\r\nContent-Length: 9\r\n\r\nabc", Incomplete, 47},
        {"PLAY *\r\nCSeq: 2\r\n", Incomplete, 0},
        {"PLAY *\r\n\r\nCSeq: 2\r\n", Wrong, 10},
        {"GET / HTTP/1.0\r\nCSeq: 0\r\n\r\n", Wrong, 27},
        {"RTSP/1.0 OK\r\nCSeq: 0\r\n\r\n", Wrong, 24},
        {"PLAY *\r\nCSeq: 2\r\nContent-Length: -5\r\n\r\n", Wrong, 0},
        {"PLAY *\r\nCSeq: 2\r\nContent-Length: 4294967296\r\n\r\n", Wrong, 0},
        {"PLAY *\r\nCSeq: 2\r\nContent-Length: 1e3\r\n\r\n", Wrong, 0},
        {"PLAY *\r\nCSeq: 2\r\nContent-Length:\r\n\r\n", Wrong, 0},
        {"PLAY *\r\nCSeq: 2\r\nContent-Length: 2 \r\n\r\nab", Request, 41, RtspMethod::Play, 2},
        {replyWith("X: " + std::string(65540, 'x')), Wrong, 0},
    };
    for (const auto& expected : cases) {
        // One of the texts is over 65000 characters long, so the trace shows just the start.
        SCOPED_TRACE(expected.text.substr(0, 60));
        const RtspPreParseInfo info = CRtspParser().preParse(expected.text);
        EXPECT_EQ(info.result, expected.result);
        EXPECT_EQ(info.length, expected.length);
        EXPECT_EQ(info.method, expected.method);
        EXPECT_EQ(info.cseq, expected.cseq);
        EXPECT_EQ(info.status, expected.status);
    }
}

TEST(RtspParser, KeepsTheLastText)
{
    CRtspParser parser;
    EXPECT_FALSE(parser.getBuffer());
    parser.preParse(replyWith("A: 1"));
    parser.preParse("PLAY");
    EXPECT_EQ(parser.getBuffer(), "PLAY");
}

TEST(RtspHeaders, ReadsEveryFormOfTransport)
{
    using enum RtspTransportKind;
    constexpr auto kRtp = RtspPacketType::Rtp;
    // Server ports or channels stand before the client's. Interleaved channels and multicast ports
    // fill both pairs, a single port leaves the upper one 0, and ssrc is read as hexadecimal. For
    // plain UDP without a source, the host of the request URL is used. The /16 after a multicast
    // address is dropped.
    const std::pair<const char*, RtspTransport> cases[] = {
        {"RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971;ssrc=2b3C4D5E",
         {0x2B3C4D5E, kRtp, Udp, false, "", 6970, 6971, 5000, 5001, 0, "camera.invalid"}},
        {"RTP/AVP;source=2001:0db8:1111:2222:3333:4444:5555:6666;client_port=5000;server_port=6970-6971",
         {0, kRtp, Udp, false, "", 6970, 6971, 5000, 0, 0, "2001:0db8:1111:2222:3333:4444:5555:6666"}},
        {"rtp/avp/tcp;unicast;INTERLEAVED=2-3;mode=play", {0, kRtp, Interleaved, false, "", 2, 3, 2, 3}},
        {"ZV/AVP/TCP;interleaved=0-1", {0, RtspPacketType::Private, Interleaved, false, "", 0, 1, 0, 1}},
        {"ZV/RTP/TCP;interleaved=0-1", {0, RtspPacketType::PrivateRtp, Interleaved, false, "", 0, 1, 0, 1}},
        {"ZV/AVP/ZVTP;source=10.0.0.9;server_port=1-2",
         {0, RtspPacketType::Private, Zvtp, false, "", 1, 2, 0, 0, 0, "10.0.0.9"}},
        {"RTP/AVP;multicast;destination=224.1.2.3/16;port=40-41;ttl=64",
         {0, kRtp, Multicast, true, "224.1.2.3", 40, 41, 40, 41, 64}},
        {"RTP/AVP;multicast;destination=224.1.2.3;port=40;ttl=1;ssrc=FFFFFFFF",
         {0xFFFFFFFF, kRtp, Multicast, true, "224.1.2.3", 40, 0, 40, 0, 1}},
        {"RTP/AVP;multicast;client_port=50-51", {0, kRtp, Multicast, true, "", 50, 51, 50, 51}},
    };
    // One object serves all rows, so a value left over from the row before, such as its ssrc,
    // would make the comparison fail.
    RtspTransport transport;
    for (const auto& [value, expected] : cases) {
        EXPECT_TRUE(getTransport(replyWith(std::string("Transport: ") + value), transport, "rtsp://camera.invalid/a"));
        EXPECT_EQ(transport, expected) << value;
    }
    EXPECT_FALSE(getTransport(replyWith("Transport: RAW/RAW/UDP"), transport, ""));
    EXPECT_FALSE(getTransport(replyWith("Session: 1"), transport, ""));
}

TEST(RtspHeaders, ReadsEveryFormOfRange)
{
    using enum RtspRangeKind;
    // An open end reads as 0 and npt=now as a start of -1. The fraction of a clock time is kept in
    // hundredths, so .50 gives 50. A start that is no full time, such as 2024, stays empty while
    // the end is still read. Byte positions go beyond 32 bits.
    const std::pair<const char*, RtspRange> cases[] = {
        {"Range: npt=10.5-", {.kind = Npt, .nptStart = 10.5, .nptEnd = 0}},
        {"range:npt=0-7.25;time=19970123T153600Z", {.kind = Npt, .nptStart = 0, .nptEnd = 7.25}},
        {"Range: npt=now-", {.kind = Npt, .nptStart = -1, .nptEnd = 0}},
        {"Range: clock=20240101T120000.50Z-", {.kind = Clock, .clockStart = {2024, 1, 1, 12, 0, 0, 50}}},
        {"Range: clock=2024-20241231T235958Z", {.kind = Clock, .clockEnd = {2024, 12, 31, 23, 59, 58, 0}}},
        {"Range: byte=5000000000-6000000000", {.kind = Byte, .byteStart = 5000000000, .byteEnd = 6000000000}},
        {"Range: smpte=0:10:20-", {.kind = None}},
        {"Session: 1", {.kind = None}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(getRange(replyWith(line)), expected) << line;
}

TEST(RtspHeaders, MergesExtraHeadersByKindAndOnlyIntoTheirOwnLine)
{
    using enum RtspHeaderKind;
    // Names are compared exactly, so key and Proxy-Key do not count as Key and a new line is added
    // at the end of the headers. Append and Prepend join the values with one space, whatever
    // spacing stood there before. A Received header is one that was read, and it is not written.
    const struct {
        std::string lines;
        RtspHeaderKind kind;
        std::string merged;
    } cases[] = {
        {"Key: 12\r\nB: 1", Replace, "Key: 77\r\nB: 1"},
        {"Key: 12", Append, "Key: 12 77"},
        {"Key: 12 ", Append, "Key: 12 77"},
        {"Key: 12", Prepend, "Key: 77 12"},
        {"Key:12", Prepend, "Key: 77 12"},
        {"Key: 12\r\nB: 1", NewLine, "Key: 12\r\nKey: 77\r\nB: 1"},
        {"Key: 12", Received, "Key: 12"},
        {"key: 12", Replace, "key: 12\r\nKey: 77"},
        {"Proxy-Key: 12", Replace, "Proxy-Key: 12\r\nKey: 77"},
    };
    // The body holds a line that looks like the header, and it must come through unchanged.
    const std::string body = "a\r\nKey: body\r\n";
    for (const auto& [lines, kind, merged] : cases) {
        std::string message = replyWith(lines) + body;
        addHeaders({{"Key", "77", kind}}, message);
        EXPECT_EQ(message, replyWith(merged) + body);
    }
    std::string headless = "PLAY *\r\n";
    addHeaders({{"Key", "77"}}, headless);
    EXPECT_EQ(headless, "PLAY *\r\n");
}

TEST(RtspHeaders, CollectsNewLinesInOrderAndStaysBounded)
{
    constexpr auto kReceived = RtspHeaderKind::Received;
    RtspHeaderList list;
    collectHeaders("PLAY rtsp://h/\r\nA: 1\r\nno colon\r\nB:x:y\r\n\r\nC: body", list);
    collectHeaders("PLAY rtsp://h/\r\nA: 2\r\nB:x:y\r\n\r\n", list);
    // A newer value goes before the older one of the same name, and a line already in the list is
    // not added again. Values are kept as they stood after the first colon, with their leading
    // space.
    EXPECT_EQ(list, (RtspHeaderList{{"A", " 2", kReceived}, {"A", " 1", kReceived}, {"B", "x:y", kReceived}}));

    for (int i = 0; i < 20; ++i)
        collectHeaders("PLAY\r\nA: new" + std::to_string(i) + "\r\n\r\n", list);
    // Twenty more values of A let the list grow from 3 to just 6 entries, and the newest is still
    // among them.
    EXPECT_EQ(list.size(), 6U);
    EXPECT_EQ(list[4].value, " new19");

    for (int i = 0; i < 300; ++i)
        collectHeaders("PLAY\r\nName" + std::to_string(i) + ": 1\r\n\r\n", list);
    EXPECT_EQ(list.size(), 256U);
    EXPECT_NE(findHeader(list, "Name299"), nullptr);
    EXPECT_EQ(findHeader(list, "name299"), nullptr);
}

TEST(RtspLogText, HidesEverySecretAndNothingElse)
{
    // A login inside a URL is masked up to the @ even if it contains a space, but the address in
    // From is left alone because it is in no URL.
    EXPECT_EQ(maskSecrets("SETUP rtsp://admin:pw@h:554/a?authbasic=YTpi&b=1 RTSP/1.0\r\nauthorization: Basic YTpi\r\n"
                          "Location: RTSP://u:p w@h/?authbasic=YTpi\r\nFrom: a@b\r\n\r\n"),
              "SETUP rtsp://***@h:554/a?authbasic=***&b=1 RTSP/1.0\r\nauthorization: ***\r\n"
              "Location: RTSP://***@h/?authbasic=***\r\nFrom: a@b\r\n\r\n");
}

} // namespace
} // namespace Zarvo::StreamApp
