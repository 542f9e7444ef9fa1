/*
 * Reads RTSP URLs and compares what comes out: parseEndpoint and getIPFromUrl give host and port,
 * while parseUrl and parseUrlContent fill an RtspUrlInfo with the kind of stream, its channel and,
 * for playback, what to play. The tests mostly run down tables of input and expected result, and
 * the refusals are also checked against the captured log.
 */
#include "netframework/SockAddr.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamsvr/util/LogPrinter.h"

#include <gmock/gmock.h>

namespace Zarvo::StreamApp {
namespace {

const std::string kLive = "cam/realmonitor?channel=3&subtype=1";

RtspUrlInfo parsed(const std::string& content)
{
    RtspUrlInfo info;
    EXPECT_TRUE(parseUrlContent(content, info)) << content;
    return info;
}

TEST(RtspUrl, GivesHostAndPort)
{
    // URL and expected host and port, or none when it is refused. The port defaults to 554, the
    // last @ before the path ends the login, and an @ or colon in the path counts for nothing.
    // 66090 must be refused, since cut to 16 bits it would turn into 554.
    const std::pair<const char*, const char*> cases[] = {
        {"rtsp://10.0.0.5:8554/a:1", "10.0.0.5 8554"},
        {"RTSP://010.0.0.5", "10.0.0.5 554"},
        {"rtsp://cafe:8554/a", "cafe 8554"},
        {"rtsp://1.2.3.4.example/a@b:1", "1.2.3.4.example 554"},
        {"rtsp://user:p@ss@camera/a", "camera 554"},
        {"rtsp://[fe80::1%eth0]:81/", "fe80::1%eth0 81"},
        {"rtsp://fe80::1/a", "fe80::1 554"},
        {"http://10.0.0.5/", "none"},
        {"rtsp:///a", "none"},
        {"rtsp://[::1/a", "none"},
        {"rtsp://h:/a", "none"},
        {"rtsp://h:66090/a", "none"},
    };
    for (const auto& [url, expected] : cases) {
        const auto endpoint = parseEndpoint(url);
        EXPECT_EQ(endpoint ? endpoint->host + ' ' + std::to_string(endpoint->port) : "none", expected) << url;
    }
    NetFramework::CSockAddrStorage address;
    ASSERT_TRUE(getIPFromUrl("rtsp://[::1]:8554/a", address));
    EXPECT_EQ(address.GetIpType(), NetFramework::SockAddrType::IPv6);
    EXPECT_EQ(address.GetPort(), 8554);
}

TEST(RtspUrl, TakesTheExpandParametersOutOfALiveUrl)
{
    using enum RtspUrlProto;
    const struct {
        std::string added;
        std::string kept;
        RtspUrlProto proto;
        bool multicast;
    } cases[] = {
        {"", "", None, false},
        {"&proto=Onvif&unicast=false", "", Onvif, true},
        {"&unicast=true&encrypt=1&authbasic=YTpi&proto=zarvo3", "&encrypt=1", Private, false},
        {"&proto=Private3TsOverRtp", "", TsOverRtp, false},
    };
    for (const auto& [added, kept, proto, multicast] : cases) {
        RtspUrlInfo info;
        ASSERT_TRUE(parseUrl("rtsp://10.0.0.5:554/" + kLive + added, info));
        EXPECT_EQ(info.content, kLive + added);
        // unicast, authbasic and proto are taken out and encrypt stays, while content keeps the
        // whole text.
        EXPECT_EQ(info.plainContent, kLive + kept);
        EXPECT_EQ(info.protoKind, proto);
        EXPECT_EQ(info.multicast, multicast);
        EXPECT_EQ(info.getUrlType(), RtspUrlType::Live);
        EXPECT_EQ(info.getChannel(), 3);
        EXPECT_EQ(info.getSubtype(), 1);
    }
}

TEST(RtspUrl, ReadsTheThreeKindsOfPlayback)
{
    const std::string byTime = "cam/playback?channel=2&starttime=2024_01_31_08_00_05";
    RtspUrlKeyInfo key = parsed(byTime + "&subtype=1&endtime=2024_02_01_09_10_11").getKeyInfo().value();
    EXPECT_EQ(key.kind, RtspPlaybackKind::Time);
    EXPECT_EQ(std::tuple(key.channel, key.subtype, key.countFlag), std::tuple(2, 1, false));
    EXPECT_EQ(key.start, Infra::CTime(2024, 1, 31, 8, 0, 5));
    EXPECT_EQ(key.end, Infra::CTime(2024, 2, 1, 9, 10, 11));

    // Without endtime and subtype, the end is the zero time and the subtype 0.
    key = parsed(byTime + "&Count=1").keyInfo;
    EXPECT_EQ(std::tuple(key.subtype, key.countFlag, key.end.makeTime()), std::tuple(0, true, 0U));

    key = parsed("cam/playback?token=a.mp4&proto=Onvif").keyInfo;
    EXPECT_EQ(key.kind, RtspPlaybackKind::Token);
    EXPECT_EQ(key.token, "a.mp4");

    // The /trackID=0 behind the file is no part of its name.
    const RtspUrlInfo file = parsed("record/2024.mp4/trackID=0");
    EXPECT_EQ(file.urlType, RtspUrlType::Vod);
    EXPECT_EQ(file.keyInfo.kind, RtspPlaybackKind::File);
    EXPECT_EQ(file.keyInfo.fileName, "record/2024.mp4");
}

TEST(RtspUrl, RefusesBadContentWithoutLoggingItsSecrets)
{
    std::string log;
    auto& logger = StreamSvr::CLogPrinter::instance();
    // The logger is shared and the callback holds log by reference, so it must be taken off before
    // this test returns. Nothing from here to its removal may therefore be an ASSERT, which would
    // return early.
    logger.setPrintCallback([&](const char* line) { log += line; });

    using enum RtspUrlType;
    // Content and the type that is still reported after the refusal: Live or Vod where the path is
    // recognised and its own parameters are at fault. Channel 4294967297 is 2^32 + 1, which 32
    // bits would turn into 1.
    const std::pair<std::string, RtspUrlType> cases[] = {
        {"", Unknown},
        {kLive + "&authbasic=SECRET&other=1", Unknown},
        {"rtsp://admin:SECRET@h/" + kLive + "&encrypt", Unknown},
        {"a.mp4?proxy=1&authbasic=SECRET", Unknown},
        {kLive + "&unicast=maybe", Unknown},
        {"authbasic=SECRET", Unknown},
        {".mp4", Unknown},
        {"rtsp://admin:SECRET@h/" + kLive + "x", Live},
        {"cam/realmonitor?channel=1", Live},
        {"cam/realmonitor?channel=4294967297&subtype=0", Live},
        {"cam/playback?token=a&user=b", Vod},
        {"cam/playback?channel=1", Vod},
        {"cam/playback?channel=1&starttime=2024_1_1_0_0_0&endtime=2024_1_1", Vod},
    };
    for (const auto& [content, type] : cases) {
        RtspUrlInfo info;
        EXPECT_FALSE(parseUrlContent(content, info)) << content;
        EXPECT_EQ(info.urlType, type) << content;
        EXPECT_FALSE(info.getKeyInfo());
        EXPECT_EQ(info.getChannel(), -1);
    }
    RtspUrlInfo info;
    EXPECT_FALSE(parseUrl("http://admin:SECRET@h/", info));
    logger.setPrintCallback(nullptr);
    // Shows that the log was captured at all; an empty one would pass the check for SECRET.
    EXPECT_THAT(log, testing::HasSubstr("undefined expand: [other]"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("SECRET")));
}

TEST(RtspUrl, AcceptsAnyPathButNeedsOne)
{
    RtspUrlInfo info;
    EXPECT_FALSE(parseUrl("rtsp://host", info));
    EXPECT_TRUE(parseUrl("rtsp://host/stream?a=1&b=2", info));
    // True from parseUrl does not mean a known kind of stream; callers have to look at the type.
    EXPECT_EQ(info.getUrlType(), RtspUrlType::Unknown);
}

} // namespace
} // namespace Zarvo::StreamApp
