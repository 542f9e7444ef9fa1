/*
 * Checks that CSdpParser reads session descriptions, answers queries about their media and writes
 * them back with getSdp(). Text goes in through attach(), which drops malformed lines and still
 * reports success, so the reading tests compare the written form. Descriptions can also be built
 * by add, set and remove calls, which return -1 when refused. A last test covers the table that
 * maps sample rates to indexes.
 */
#include "streamsvr/protocol/SdpParser.h"
#include "streamsvr/protocol/SampleRate.h"

#include <gtest/gtest.h>

using namespace Zarvo::StreamSvr;

namespace {

// What getSdp() writes for these lines when the text has none or has them malformed.
const std::string kDefaults = "v=0\r\no=- 0 0 IN IP4 0.0.0.0\r\ns=RTSP Session\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n";

CSdpParser parsed(std::string_view text)
{
    CSdpParser parser;
    EXPECT_EQ(parser.attach(text), 0);
    return parser;
}

} // namespace

TEST(SdpParser, WritesBackEveryKindOfLine)
{
    // The result is compared with the input itself, so the lines must stand in the order in which
    // getSdp() writes them. The first number in the origin line is the largest that 64 bits hold.
    const std::string text = "v=1\r\no=jdoe 18446744073709551615 2 IN IP6 fe80::1\r\ns=Two words\r\ni=About it\r\n"
                             "u=http://example.com/\r\ne=a@example.com\r\ne=b@example.com\r\np=+1 555\r\n"
                             "c=IN IP4 224.2.1.1/127/3\r\nc=IN IP4 224.2.1.9/16\r\nb=AS:4096\r\nt=1 2\r\nt=3 4\r\n"
                             "z=2882844526 -1h 2898848070 0 \r\nk=clear:abc\r\na=recvonly\r\na=control:*\r\n"
                             "m=video 5000/2 RTP/AVP 96 97\r\ni=Main\r\nc=IN IP4 10.0.0.1\r\nb=CT:1\r\n"
                             "a=fmtp:96 a=1; b=2\r\nk=prompt\r\nm=audio 0 RTP/AVP 8\r\n";
    EXPECT_EQ(parsed(text).getSdp(), text);
}

TEST(SdpParser, DropsMalformedLinesAndReadsOn)
{
    // The first string is read, and the second must follow the defaults. A malformed m= line opens
    // no media, so the a=ok after it goes to the session. Of repeated i= and k= lines in a media
    // the first counts. The length 14 carries the zero byte into the string, and reading stops
    // there. Of the overlong line, 2048 characters after a= are kept: "x:" and 2046 times y.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"v=x\no=a 1\ns=\ni=\nu=\ne=\nc=IN IP4\nc=IN IP4 a/x\nb=AS\nb=:1\nt=1\nz=1\nk=\na=\nx=1\na\n=\na=ok",
         "a=ok\r\n"},
        {"m=video\nm=video x RTP/AVP 96\nm=video 0\nm=video 0 RTP/AVP\nm=video 0 RTP/AVP \na=ok\n", "a=ok\r\n"},
        {"m=video 0 RTP/AVP 96 \r\na=control:x\r\n", "m=video 0 RTP/AVP 96\r\na=control:x\r\n"},
        {"  m=video  1/0  RTP/AVP  96  97\ni=a\ni=b\nk=a\nk=b", "m=video 1 RTP/AVP 96 97\r\ni=a\r\nk=a\r\n"},
        {"a=flag value\na=empty:\n", "a=flag\r\na=empty\r\n"},
        {std::string("a=ok\0\na=beyond", 14), "a=ok\r\n"},
        {"a=x:" + std::string(3000, 'y'), "a=x:" + std::string(2046, 'y') + "\r\n"},
    };
    for (const auto& [text, written] : cases)
        EXPECT_EQ(parsed(text).getSdp(), kDefaults + written) << text;
}

TEST(SdpParser, AnswersQueriesAboutEachMedia)
{
    // The format x is no number, and Video with a capital is not taken for video. Of two
    // directions the first counts, and of two formats the last.
    const CSdpParser sdp = parsed("a=control:trackID=9\na=packetization-supported:ZV\na=key-mgmt:mikey AQAF\n"
                                  "m=application 0 RTP/AVP x\n"
                                  "m=video 5000/2 RTP/AVP 96 97\nc=IN IP4 224.1.1.1/16\na=rtpmap:96 h265/90000\n"
                                  "a=control:rtsp://host/TRACKid=3\na=sendonly\na=recvonly\n"
                                  "m=audio 0 RTP/AVP 0\n"
                                  "m=audio 0 RTP/AVP 97\na=rtpmap:97 MPEG4-GENERIC/48000/2\na=control:audio\n"
                                  "m=Video 0 RTP/AVP 26\n");
    using Row = std::tuple<SdpMediaType, int, int, SdpDirection, std::string, std::string, int, int>;
    const Row rows[] = {
        {SdpMediaType::Other, -1, -1, SdpDirection::NoMedia, "none", "none", -1, -1},
        {SdpMediaType::Application, 0, -1, SdpDirection::SendRecv, "none", "none", -1, -1},
        {SdpMediaType::Video, 5000, 97, SdpDirection::SendOnly, "rtsp://host/TRACKid=3", "h265", 90000, -1},
        {SdpMediaType::Audio, 0, 0, SdpDirection::SendRecv, "none", "none", -1, 1},
        {SdpMediaType::Audio, 0, 97, SdpDirection::SendRecv, "audio", "MPEG4-GENERIC", 48000, 2},
        {SdpMediaType::Other, 0, 26, SdpDirection::SendRecv, "none", "none", -1, -1},
        {SdpMediaType::Other, -1, -1, SdpDirection::NoMedia, "none", "none", -1, -1},
    };
    // The loop goes one index beyond both ends, so the first row is the answer for -1.
    for (int i = -1; i <= sdp.getMediaCount(); ++i) {
        EXPECT_EQ(Row(sdp.getMediaType(i), sdp.getMediaPort(i), sdp.getMediaFormat(i), sdp.getMediaDirection(i),
                      sdp.getMediaControl(i).value_or("none"), sdp.getMediaEncodingName(i).value_or("none"),
                      sdp.getMediaClockRate(i), sdp.getAudioChannels(i)),
                  rows[i + 1]);
    }

    EXPECT_EQ(sdp.getTrackIdByControl("rtsp://host/TRACKid=3"), 3);
    // The first control has no track number, the second belongs to the session and not to a media.
    for (const char* control : {"audio", "trackID=9", ""})
        EXPECT_EQ(sdp.getTrackIdByControl(control), -1) << control;
    EXPECT_EQ(sdp.getMediaConnections(1).at(0).ttl, 16);

    int index = -1;
    EXPECT_EQ(sdp.getVideoEncodeType(&index), SdpVideoCodec::H265);
    EXPECT_EQ(index, 1);
    // The audio media at index 2 has no rtpmap and is passed over in favour of the one at 3.
    EXPECT_EQ(sdp.getAudioEncodeType(&index), SdpAudioCodec::Aac);
    EXPECT_EQ(index, 3);

    EXPECT_EQ(sdp.getPacketizationSupported(), SdpPacketization::Zvav);
    EXPECT_FALSE(sdp.isRtpPayloadSupported());
    // The limit counts the whole value, "mikey AQAF" with its 10 characters, and one more.
    EXPECT_EQ(sdp.getMikeyMessage(11), "AQAF");
    EXPECT_EQ(sdp.getMikeyMessage(10), std::nullopt);
    EXPECT_EQ(parsed("a=key-mgmt:mikey").getMikeyMessage(), std::nullopt);
}

TEST(SdpParser, WritesItsEditsAndRefusesBadOnes)
{
    CSdpParser sdp;
    sdp.setOriginUserName("camera");
    sdp.setSessionName("Media Server");
    // The TTL of 9 is not written, because IPv6 addresses in SDP carry none. The 2 is the number
    // of addresses.
    sdp.addSessionConnection("ff15::1", 9, 2, "IN", "IP6");
    for (const char* name : {"gone", "control"})
        sdp.addSessionAttribute(name, "old");
    sdp.addSessionAttribute("control", "*");
    sdp.addSessionAttribute("gone", std::nullopt);
    sdp.addMedia("audio", 0, 1, "RTP/AVP", "8", 1);
    sdp.addMedia("video", 0, 1, "RTP/AVP", "96", 7);
    // Removal moves the video media from index 1 to 0, the index that the calls below use.
    sdp.removeMedia(0);
    sdp.setMediaPort(0, 40000);
    sdp.addMediaAttribute(0, "recvonly", "");
    sdp.addMediaConnection(0, "224.1.2.3", 64, 1);

    // These calls run before the loop starts, and the text compared below shows that they left no
    // trace. The first is refused because the description already has a video media.
    for (const int result : {sdp.addMedia("video", 0, 1, "RTP/AVP", "96", 8), sdp.addMedia("video", 0, 0, "x", "96", 0),
                             sdp.addMedia("video", 0, 1, "RTP/AVP", "", 0), sdp.addMediaAttribute(0, "control", "x"),
                             sdp.addMediaAttribute(1, "x", "y"), sdp.addSessionAttribute("", "x"), sdp.removeMedia(-1),
                             sdp.addMediaConnection(0, "", 0, 0), sdp.setMediaPort(1, 1)})
        EXPECT_EQ(result, -1);

    const std::string expected = "v=0\r\no=camera 0 0 IN IP4 0.0.0.0\r\ns=Media Server\r\nc=IN IP6 ff15::1/2\r\n"
                                 "t=0 0\r\na=control:*\r\nm=video 40000 RTP/AVP 96\r\nc=IN IP4 224.1.2.3/64\r\n"
                                 "a=control:trackID=7\r\na=recvonly\r\n";
    EXPECT_EQ(sdp.getSdp(), expected);

    CSdpParser copy = parsed("m=audio 0 RTP/AVP 0");
    copy = sdp;
    EXPECT_EQ(copy.getMediaCount(), 1);
    EXPECT_EQ(copy.getMediaFormat(0), 96);
}

TEST(SampleRate, KnowsTheIndexesOneToNine)
{
    int index = 0;
    for (const int rate : {4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000}) {
        EXPECT_EQ(sampleRateFromIndex(++index), rate);
        EXPECT_EQ(sampleRateToIndex(rate), index);
    }
    EXPECT_EQ(sampleRateFromIndex(0), -1);
    EXPECT_EQ(sampleRateFromIndex(10), -1);
    EXPECT_EQ(sampleRateToIndex(96000), 0xFF);
}
