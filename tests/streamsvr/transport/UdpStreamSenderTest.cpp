/*
 * Runs media frames through a sender that turns them into RTP, and checks the result with FFmpeg
 * or on a plain socket. setSdp() comes first: it returns the number of media and writes the slot
 * of each into `slots`. Attach() then ties a slot to a socket and a destination, and only after
 * both does putFrame() accept frames for the slot.
 */
#include "streamsvr/transport/UdpStreamSender.h"

#include "mediabase/ByteReader.h"
#include "netframework/Fixtures.h"
#include "netframework/SockDgram.h"
#include "streamsvr/packetisation/ParserTools.h"

namespace Zarvo::StreamApp {
namespace {

using namespace NetFramework;
using namespace Test;

const std::string kH264 = "a=rtpmap:96 H264/90000\r\n";
const std::string kAlaw = "a=rtpmap:96 PCMA/8000\r\n";
const std::string kVideo = "m=video 0 RTP/AVP 96\r\n" + kH264;

class UdpStreamSender : public testing::Test {
protected:
    UdpStreamSender()
    {
        EXPECT_EQ(StartThreadPool(4), 0);
        const CSockAddrIPv4 anyPort = loopback();
        for (CSockDgram& sock : socks)
            EXPECT_EQ(sock.Open(&anyPort), 0);
    }

    CSockDgram socks[2];
    std::array<int, 8> slots{};
    UdpStreamSenderPtr sender = CUdpStreamSender::create(CUdpStreamSender::kTypeRtp);
};

TEST_F(UdpStreamSender, PlaysInFfmpeg)
{
    ASSERT_EQ(sender->setSdp("v=0\r\nm=audio 0 RTP/AVP 96\r\n" + kAlaw + kVideo, slots), 2);
    // The slots follow the kind of media and not their order in the SDP: sound comes first there
    // and gets slot 1, video gets slot 0.
    EXPECT_EQ(slots, (std::array<int, 8>{1, 0}));
    RtpPlayer video("video", kH264);
    RtpPlayer audio("audio", kAlaw);
    ASSERT_TRUE(sender->Attach(socks[0].GetHandle(), 0, "127.0.0.1", video.port()));
    ASSERT_TRUE(sender->Attach(socks[1].GetHandle(), 1, "127.0.0.1", audio.port()));

    const std::string clip = videoFixture();
    const std::string tone = toneFixture("alaw");
    const Bytes samples = readFile(tone);
    size_t played = 0;
    for (const StreamSvr::CMediaFrame& picture : picturesOf(clip)) {
        // UDP drops what a receiver has no room for, and a single lost packet would change the
        // digests.
        video.waitForRoom();
        audio.waitForRoom();
        EXPECT_TRUE(sender->putFrame(0, picture));
        // A-law has one byte per sample, 8 per millisecond at 8000 Hz. 320 bytes are 40 ms of
        // sound, and played / 8 is their time in milliseconds. The tone must last as long as the
        // clip, as subspan() does not check its range.
        EXPECT_TRUE(sender->putFrame(1, frameOf(ByteView(samples).subspan(played, 320), 'A', played / 8)));
        played += 320;
    }
    EXPECT_EQ(video.finish(), pictureMd5s(clip));
    // The reference is cut into frames of 320 samples like those sent, because the digests are
    // compared frame by frame.
    EXPECT_EQ(audio.finish(), parseFrameMd5s(outputOf(kFfmpeg + "-f alaw -ar 8000 -i " + tone +
                                                      " -af asetnsamples=320 -f framemd5 -")));
}

TEST_F(UdpStreamSender, ClocksAStaticPayloadTypeAndLeavesTheSocketOpen)
{
    // Payload type 8 has no rtpmap line here. RTP itself assigns it to A-law at 8000 Hz.
    ASSERT_EQ(sender->setSdp("v=0\r\nm=audio 0 RTP/AVP 8\r\n", slots), 1);
    ASSERT_TRUE(sender->Attach(socks[0].GetHandle(), 1, "127.0.0.1", addressOf(socks[1]).GetPort()));
    const auto rtpTimeAt = [&](uint64_t ms) {
        EXPECT_TRUE(sender->putFrame(1, frameOf(asBytes("samples"), 'A', ms)));
        EXPECT_TRUE(becomes(socks[1], POLLIN));
        const std::string packet = receive(socks[1]);
        // The RTP timestamp is the big-endian number at byte 4.
        return MediaBase::ByteReader(asBytes(packet).subspan(4)).be32();
    };
    const uint32_t first = rtpTimeAt(0);
    // Only the difference counts, as a stream may start at any timestamp: 40 ms at 8 ticks each
    // are 320. Unsigned subtraction stays right if the timestamp wraps.
    EXPECT_EQ(rtpTimeAt(40) - first, 320U);
    EXPECT_TRUE(sender->detach(1));
    // Closing succeeds only if the sender has left the socket open, which it was lent through
    // GetHandle().
    EXPECT_EQ(socks[0].Close(), 0);
}

TEST_F(UdpStreamSender, RefusesWhatItCannotSend)
{
    const StreamSvr::CMediaFrame picture = frameOf(fromHex("00000001 65 88"), 'I');
    EXPECT_FALSE(sender->putFrame(0, picture));
    // One medium more than there are slots to report.
    std::string nineMedia = "v=0\r\n";
    for (int i = 0; i < 9; ++i)
        nineMedia += kVideo;
    for (const std::string& sdp : {nineMedia, std::string("v=0\r\n"), std::string("v=0\r\nm=text 0 RTP/AVP 98\r\n")})
        EXPECT_EQ(sender->setSdp(sdp, slots), -1) << sdp;
    EXPECT_EQ(CUdpStreamSender::create(1)->setSdp("v=0\r\n" + kVideo, slots), 0);
    EXPECT_EQ(sender->setSdp("v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 h264/90000\r\n", slots), 1);
    // The SDP is accepted by now, but nothing has been attached, so even slot 0 cannot send.
    for (const int slot : {-1, 0, 8})
        EXPECT_FALSE(sender->putFrame(slot, picture));

    EXPECT_FALSE(sender->Attach(socks[0].GetHandle(), 9, "127.0.0.1", 9));
    // Slot 8 can be attached without a medium for it, 9 is out of range, and a slot in use refuses
    // a second socket.
    EXPECT_TRUE(sender->Attach(socks[0].GetHandle(), 8, "127.0.0.1", 9));
    EXPECT_FALSE(sender->Attach(socks[1].GetHandle(), 8, "127.0.0.1", 9));
}

} // namespace
} // namespace Zarvo::StreamApp
