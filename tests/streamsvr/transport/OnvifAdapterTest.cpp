/*
 * Feeds ZVAV frames to the adapter that createMediaAdapter() gives for a playback address, and
 * checks the RTP packets that come out. play() must set the parameters before adapt() pushes a
 * frame through input() and output() and splits the result into packets. The adapter keeps state
 * per track between frames, so the order of the steps within a test matters. The packets are
 * checked byte by byte and also by handing them to outside media tools.
 */
#include "mediabase/ByteReader.h"
#include "streamsvr/packetisation/ParserTools.h"
#include "streamsvr/transport/OnvifFilePlaybackMediaAdapter.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

namespace Zarvo::StreamSvr {
namespace {

using namespace Test;
using MediaBase::ByteReader;

// The audio section comes first but has trackID=1, so tracks must be found by their control
// attribute and not by their position.
const std::string kSdp = "v=0\r\nm=audio 0 RTP/AVP 8\r\na=control:trackID=1\r\n"
                         "m=video 0 RTP/AVP 96\r\na=control:trackID=0\r\na=rtpmap:96 H264/90000\r\n";
/// 2024-05-17 10:00:00. As NTP seconds it is 0xE9F1A920.
constexpr double kStart = 1715940000;

class OnvifAdapter : public testing::Test {
protected:
    int play(int cseq, int endFlag = 0, int timeZone = 0, const std::string& sdp = kSdp)
    {
        COnvifFilePlaybackMediaAdapterParameter parameter(sdp, cseq, endFlag, timeZone);
        return adapter->setParameter(&parameter);
    }

    /// The RTP packets that a ZVAV frame becomes, that long after the start.
    Packets adapt(const Bytes& zvav, int kind, double seconds)
    {
        const int track = kind == 'A' ? 1 : 0;
        CMediaFrame frame = frameOf(zvav, kind, static_cast<uint64_t>(seconds * 1000));
        frame.setUtcTime(kStart + seconds);
        frame.setLevel(3);
        CMediaFrame out;
        EXPECT_EQ(adapter->input(track, frame), 1);
        EXPECT_EQ(adapter->output(track, out), 1);
        EXPECT_EQ(out.getLevel(), 3);
        Packets packets;
        // One output holds all the packets of the frame, each behind '$', a channel byte and a
        // 16-bit length. The channel is twice the track, so audio on track 1 starts with 0x2402.
        for (ByteReader in(out.bytes()); !in.atEnd();) {
            EXPECT_EQ(in.be16(), '$' << 8 | 2 * track);
            packets.push_back(copyOf(in.bytes(in.be16())));
        }
        EXPECT_EQ(adapter->output(track, out), -1);
        return packets;
    }

    const std::vector<Bytes> frames = zvavFrames();
    MediaAdapterPtr adapter = createMediaAdapter("cam/playback?token=1");
};

TEST_F(OnvifAdapter, MarksEveryPacketWithItsTimeAndWhatCameBetween)
{
    const struct {
        int cseq;
        int endFlag;
        int timeZone;
        int kind;
        double seconds;
        // NTP seconds, NTP fraction, flags and the low byte of cseq, so 256 shows as 00. In the
        // flags 80 marks an 'I' frame, 40 a nonzero endFlag, and 20 among others a track's first
        // frame after a new cseq. Zones -1 and 33 both take 8 hours off (e9f1a921 becomes
        // e9f138a1), while 23 adds three and a half.
        const char* fields;
    } steps[] = {
        {255, 0, 0, 'I', 0.5, "e9f1a920 80000000 a0 ff"},   {255, 0, 0, 'A', 0.5, "e9f1a920 80000000 20 ff"},
        {255, 0, -1, 'P', 1.25, "e9f138a1 40000000 00 ff"}, {255, 0, 33, 'P', 1.5, "e9f138a1 80000000 00 ff"},
        {256, 0, 23, 'P', 1.5, "e9f1da59 80000000 20 00"},  {256, 0, 0, 'P', 2, "e9f1a922 00000000 00 00"},
        {256, 0, 0, 'A', 1, "e9f1a921 00000000 20 00"},     {256, 1, 0, 'I', 5, "e9f1a925 00000000 e0 00"},
        {256, -1, 0, 'P', 5, "e9f1a925 00000000 40 00"},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(play(step.cseq, step.endFlag, step.timeZone), 0);
        const Packets packets = adapt(frames[0], step.kind, step.seconds);
        EXPECT_GT(packets.size(), 1U);
        // The extension follows the 12-byte RTP header: a 4-byte head announcing 3 words, then
        // those 12 bytes. Each packet of a frame carries the same one, not just the first.
        for (const Bytes& packet : packets)
            ASSERT_EQ(copyOf(ByteView(packet).subspan(12, 16)),
                      fromHex("abac 0003" + std::string(step.fields) + "0000"))
                << step.fields;
    }
}

TEST_F(OnvifAdapter, GivesGstreamerTheRecordingsTimesAndFfmpegItsPictures)
{
    ASSERT_EQ(play(4), 0);
    Packets all;
    Bytes stream;
    std::vector<std::string> expected;
    MediaBase::ByteWriter out(stream);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Steps of 0.125 s are exact in binary, so the fractions can be compared as text. Frame 9
        // gives 9 / 8 = 1 and 1125 without its first digit, hence "1090258:00:01.125000000",
        // expected once per packet.
        for (const Bytes& packet : adapt(frames[i], i % 25 == 0 ? 'I' : 'P', 0.125 * static_cast<double>(i))) {
            // rtpstreamdepay expects a 16-bit length before each packet.
            out.be16(static_cast<uint16_t>(packet.size()));
            out.bytes(packet);
            all.push_back(packet);
            // It shows the hours since 1900.
            expected.push_back("1090258:00:0" + std::to_string(i / 8) + "." +
                               std::to_string(1000 + i % 8 * 125).substr(1) + "000000");
        }
    }
    const TempDir folder;
    const std::string shown =
        outputOf("gst-launch-1.0 -v filesrc location=" + folder.write("rtp", stream) +
                 " ! application/x-rtp-stream ! rtpstreamdepay ! rtponvifparse ! fakesink silent=false sync=false");
    std::vector<std::string> times;
    // Skips the five characters of "pts: " and takes the text up to the comma.
    for (size_t at = 0; (at = shown.find("pts: ", at)) != std::string::npos; ++at)
        times.push_back(shown.substr(at + 5, shown.find(',', at) - at - 5));
    EXPECT_EQ(times, expected);
    EXPECT_EQ(md5sOfRtp(all, "video", "a=rtpmap:96 H264/90000\n"), pictureMd5s(videoFixture()));
}

TEST_F(OnvifAdapter, StartsWithTheNumbersOfTheReplyAndGivesItsOwnForTheNext)
{
    ASSERT_EQ(play(1), 0);
    uint16_t sequence = 0x0100;
    uint32_t rtpTime = 0x1000;
    adapter->syncRtpInfo(0, sequence, rtpTime, 0xCAFE);
    const auto numbersAt = [&](double seconds) {
        // Bytes 2 to 11 of the RTP header: sequence, timestamp and SSRC.
        return copyOf(ByteView(adapt(frames[1], 'P', seconds).front()).subspan(2, 10));
    };
    EXPECT_EQ(numbersAt(0), fromHex("0100 00001000 0000cafe"));
    numbersAt(1);

    // Now the adapter fills in the numbers itself: the timestamp of the last frame, one second or
    // 90000 ticks on, and a sequence past the packets of both frames. The offered SSRC of 1 is
    // ignored.
    adapter->syncRtpInfo(0, sequence, rtpTime, 1);
    EXPECT_GT(sequence, 0x0101);
    EXPECT_EQ(rtpTime, 0x1000U + 90000);
    // Although 59 seconds later in the recording, this frame starts at exactly the numbers just
    // given out.
    const Bytes next = numbersAt(60);
    ByteReader in(next);
    EXPECT_EQ(in.be16(), sequence);
    EXPECT_EQ(in.be32(), rtpTime);
    EXPECT_EQ(in.be32(), 0xCAFEU);
}

TEST_F(OnvifAdapter, PassesReportsAndRefusesUnknownTracks)
{
    EXPECT_EQ(createMediaAdapter("cam/realmonitor"), nullptr);
    EXPECT_EQ(play(1, 0, 0, "v=0\r\n"), -1);
    EXPECT_EQ(play(1, 0, 0, "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=9\r\n"), -1);
    ASSERT_EQ(play(1), 0);
    CMediaFrame out;
    // The SDP names only tracks 0 and 1.
    for (const int track : {-1, 2, 8}) {
        EXPECT_EQ(adapter->input(track, frameOf(frames[0], 'I')), -1);
        EXPECT_EQ(adapter->output(track, out), -1);
    }

    // An RTCP receiver report (type 201), which must come out unchanged.
    const Bytes report = fromHex("80 c9 0001 00000001");
    EXPECT_EQ(adapter->input(1, frameOf(report)), 1);
    // Video passes through while the report still waits on the audio track, so each track needs
    // its own waiting output.
    adapt(frames[0], 'I', 0);
    EXPECT_EQ(adapter->output(1, out), 1);
    EXPECT_EQ(copyOf(out.bytes()), report);
}

} // namespace
} // namespace Zarvo::StreamSvr
