/*
 * Plays a simulated camera through the multicast sender and checks what reaches the group.
 * StreamingCamera registers itself as the source that the sender looks up, and relays its
 * encoders' packets to whoever started it. Two tests let ffmpeg play from a session description
 * written by hand, and two read the RTP packets with a listener, where unpaced encoders move on
 * only when stepped. The network tests ask ranInOwnNetwork first and return when it says true. The
 * last test needs no network: it compares description text for a set of audio codecs.
 */
#include "streamapp/multicast/QuickMulticast.h"
#include "camera/Camera.h"
#include "infra/component/Component.h"
#include "streamapp/multicast/GroupListener.h"
#include "streamapp/server/RunningCamera.h"
#include "streamsvr/util/LogPrinter.h"
#include "support/OwnNetwork.h"

#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;
using enum UdpMediaType;

namespace {

constexpr const char* kGroup = "239.1.1.1";

// The arguments are pasted into the JSON unescaped, so they must hold no quotes or backslashes.
// The rate goes in as a bare number.
std::string encodeConfig(const std::string& video, const std::string& audio = "G.711A", int rate = 8000)
{
    return R"({"Encode": [{"MainFormat": [{"Video": {"FPS": 25, "Compression": ")" + video +
           R"("}, "Audio": {"Compression": ")" + audio + R"(", "Frequency": )" + std::to_string(rate) + "}}]}]}";
}

/// A camera whose encoders are its "Local.MediaRealStream" too.
class StreamingCamera final : public Sim::Camera,
                              private Sim::TLocalComponent<Stream::IStreamSource>,
                              private Stream::IStreamSource::IFactory {
public:
    // The default config announces H.264 with G.711A at 8000, which fits the default alaw tone. A
    // caller that passes another audio file must pass the config that goes with it, as the AAC
    // test does.
    StreamingCamera(const std::string& video, bool paced, const std::string& audio = toneFixture("alaw"),
                    const std::string& config = encodeConfig("H.264"))
        : Camera({.device = {.videoFile = video, .audioFile = audio, .paced = paced}, .config = config})
    {
        StreamSvr::CLogPrinter::instance().setStdoutOutput(false);
        // Done once the Camera base is complete, and undone first in the destructor, so a lookup
        // can't reach a camera that is half built or half gone.
        registerInterface(kInterfaceName);
    }
    ~StreamingCamera() override { unregisterInterface(kInterfaceName); }

private:
    Component::ClassID classId() const override { return Stream::kLocalRealStream; }
    // The camera itself is the source, so callers for channel 0 share one object, and the subtype
    // makes no difference. Other channels get null.
    IStreamSource* create(int channel, int /*subtype*/, std::string_view /*protocol*/) override
    {
        return channel == 0 ? this : nullptr;
    }

    // There is one m_relay, so the source serves one receiver at a time. The relay keeps its own
    // copy of proc, which therefore may go away after this call.
    bool start(const Proc& proc) override
    {
        m_relay = [this, proc](int /*channel*/, const Memory::CPacket& packet) {
            // Video and audio share the relay, and the lock keeps the receiver from being entered
            // by both at once.
            const std::lock_guard lock(m_oneAtATime);
            proc(packet);
        };
        return device().video().attach(m_relay) && device().audio()->attach(m_relay);
    }
    // The encoders know m_relay and not proc, so it is m_relay that has to be detached. That is
    // why it is a member rather than a local of start.
    bool stop(const Proc& /*proc*/) override
    {
        return device().video().detach(m_relay) && device().audio()->detach(m_relay);
    }

    std::mutex m_oneAtATime;
    Media::EncoderProc m_relay;
};

// Lends the sender a span of one that points at the caller's destination, and passes on addAddr's
// result.
int add(IUdpMediaSender& sender, const UdpAddrInfo& destination)
{
    return sender.addAddr({&destination, 1});
}

TEST(QuickMulticast, PlaysInFfmpegFromAnSdpFile)
{
    if (ranInOwnNetwork())
        return;
    const std::string video = videoFixture({.keyInterval = 10});
    const StreamingCamera camera(video, true);
    // The key tells instances apart: asking twice for 0 gives the same sender, and 1 gives
    // another.
    const auto find = [](int key) {
        return Component::getComponentInstance<IUdpMediaSender>(Component::kLocalClass, {}, 0, 0, 0, key);
    };
    const auto sender = find(0);
    EXPECT_EQ(sender.get(), find(0).get());
    EXPECT_NE(sender.get(), find(1).get());
    // Two destinations still give 1, so the result reports success and is not a count.
    ASSERT_EQ(sender->addAddr(std::vector<UdpAddrInfo>{{kGroup, 5000, 1, Video}, {kGroup, 5002, 1, Audio}}), 1);
    // ffmpeg joins after sending has begun. With a key picture every 10 pictures it soon finds one
    // to start from, wherever it comes in.
    sender->start(Both);

    const TempDir dir;
    // Ports and payload types must match what is sent: H.264 as 96 on 5000 and A-law as 8 on 5002.
    // Type 8 is a static RTP type, so it needs no rtpmap line.
    const std::string sdp = dir.write("quick.sdp", asBytes("v=0\r\nc=IN IP4 239.1.1.1/1\r\nm=video 5000 RTP/AVP 96\r\n"
                                                           "a=rtpmap:96 H264/90000\r\nm=audio 5002 RTP/AVP 8\r\n"));
    // Options count for the output that follows them: the sound is copied undecoded into a file,
    // while 40 pictures are decoded and hashed to stdout.
    const auto result = run(kFfmpeg + "-protocol_whitelist file,udp,rtp -analyzeduration 1M -i " + sdp +
                            " -map 0:a -c copy -frames:a 1 -f alaw " + dir.file("sound") +
                            " -map 0:v -frames:v 40 -vsync 0 -f framemd5 -");
    sender->stop(Both);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    expectPicturesOf(pictureMd5s(video), parseFrameMd5s(result.out));
    const Bytes sound = readFile(dir.file("sound"));
    // An empty string is found in any text, so without this check the search below would pass with
    // no sound received.
    ASSERT_FALSE(sound.empty());
    EXPECT_NE(asText(readFile(toneFixture("alaw"))).find(asText(sound)), std::string::npos);
}

TEST(QuickMulticast, SendsAacThatFfmpegPlaysFromItsOwnDescription)
{
    if (ranInOwnNetwork())
        return;
    const std::string tone = toneFixture("adts", 48000, 10);
    const StreamingCamera camera(videoFixture({.keyInterval = 10}), true, tone, encodeConfig("H.264", "AAC", 48000));
    const auto sender = Component::getComponentInstance<IUdpMediaSender>(Component::kLocalClass, {}, 0, 0, 0, 0);
    ASSERT_EQ(add(*sender.get(), {kGroup, 5002, 1, Audio}), 1);
    sender->start(Audio);

    // RFC 3640's high-bit-rate mode, with the configuration of AAC-LC at 48 kHz in mono.
    const TempDir dir;
    // In binary, config 1188 is 00010 0011 0001 000: object type 2 for AAC-LC, rate index 3 for
    // 48000 and one channel.
    const std::string sdp =
        dir.write("quick.sdp", asBytes("v=0\r\nc=IN IP4 239.1.1.1/1\r\nm=audio 5002 RTP/AVP 97\r\n"
                                       "a=rtpmap:97 MPEG4-GENERIC/48000/1\r\na=fmtp:97 mode=AAC-hbr;sizelength=13;"
                                       "indexlength=3;indexdeltalength=3;config=1188\r\n"));
    const auto result = run(kFfmpeg + "-protocol_whitelist file,udp,rtp -i " + sdp +
                            " -map 0:a -c copy -frames:a 20 -f adts " + dir.file("sound.aac"));
    sender->stop(Both);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<MediaPacket> sent = packetsOf(tone);
    // The receiver may join anywhere in the tone, so the source's packets are joined into one text
    // in which every received packet is sought.
    std::string source;
    for (const MediaPacket& packet : sent)
        source += asText(packet.data);
    const std::vector<MediaPacket> received = packetsOf(dir.file("sound.aac"));
    ASSERT_GE(received.size(), 20U);
    for (const MediaPacket& packet : received)
        ASSERT_NE(source.find(asText(packet.data)), std::string::npos);
}

TEST(QuickMulticast, SendsEachDestinationWhatItsTypeSays)
{
    if (ranInOwnNetwork())
        return;
    StreamingCamera camera(videoFixture(), false);
    CQuickMulticast sender(0, 0);
    GroupListener listener(kGroup, 5000);
    // One letter for each frame that arrives of the next picture and the next sound.
    const auto arriving = [&] {
        // The sound steps first, so a round with both reads "AV".
        camera.device().audio()->step();
        camera.device().video().step();
        std::string frames;
        // Reads until 50 ms pass without a packet. The low seven bits of byte 1 are the payload
        // type and the top bit is the marker. A picture in many packets gives one V, at its marked
        // packet; the unmarked ones add nothing.
        for (Bytes packet; !(packet = listener.next(std::chrono::milliseconds(50))).empty();)
            frames += (packet[1] & 0x7F) == 8                              ? "A"
                      : (packet[1] & 0x7F) == 97                           ? "G"
                      : packet[1] == (0x80 | 96) && !frames.ends_with("V") ? "V"
                                                                           : "";
        return frames;
    };
    // Port 5000 is the one the listener hears. A destination on another port is served unheard.
    const auto at = [](UdpMediaType type, uint32_t port = 5000) { return UdpAddrInfo{kGroup, port, 1, type}; };

    EXPECT_EQ(sender.addAddr({}), -1);
    add(sender, at(Both));
    // Adding the same destination again must not send twice: the next round is "A" and not "AA".
    add(sender, at(Both));
    sender.start(Audio);
    // The states seen in this test are 1 for video, 2 for audio, 3 for both and -1 once both are
    // stopped.
    EXPECT_EQ(sender.getState(), 2);
    EXPECT_EQ(arriving(), "A");
    sender.start(Both);
    EXPECT_EQ(sender.getState(), 3);

    // Each row starts from the destination that the row before left. The result is 1 for a change,
    // -1 when old and new are equal, and 0 when the old one is unknown, as with port 1, which
    // leaves the list as it was.
    const std::tuple<UdpAddrInfo, UdpAddrInfo, int, std::string> changes[] = {
        {at(Both), at(Both), -1, "AV"},    {at(Both), at(Audio), 1, "A"},       {at(Audio), at(Video), 1, "V"},
        {at(Video), at(Audio), 1, "A"},    {at(Audio), at(Both), 1, "AV"},      {at(Both, 1), at(Audio), 0, "AV"},
        {at(Both), at(Both, 6000), 1, ""}, {at(Both, 6000), at(Both), 1, "AV"},
    };
    for (int row = 0; const auto& [from, to, result, frames] : changes) {
        // The new address comes first and the old one second, the reverse of the columns.
        EXPECT_EQ(sender.modifyAddr(to, from), result) << "row " << row;
        EXPECT_EQ(arriving(), frames) << "row " << row++;
    }

    // A change of codec takes effect while sending. With H.265 configured neither stream arrives,
    // though both are still started.
    camera.device().config().merge(encodeConfig("H.265"));
    EXPECT_EQ(arriving(), "");
    camera.device().config().merge(encodeConfig("H.264", "G.726"));
    EXPECT_EQ(arriving(), "GV") << "G.726 goes on a type of its own";
    camera.device().config().merge(encodeConfig("H.264"));
    // The destination took both types, so cleaning video leaves it with the sound.
    sender.clean(Video);
    EXPECT_EQ(arriving(), "A");

    camera.device().audio()->step();
    add(sender, at(Audio, 6000));
    camera.device().audio()->step();
    // The two packets are the sounds from before and after the new destination was added.
    // Numbering that started afresh would show as a gap between them.
    EXPECT_EQ(listener.countGaps(2), 0) << "a new destination leaves the others' numbering alone";

    sender.stop(Audio);
    EXPECT_EQ(sender.getState(), 1);
    EXPECT_EQ(arriving(), "");
    sender.start(Audio);
    // The destination on port 5000 takes audio by now, yet naming it with Video removes it:
    // address and port decide, not the type. Audio is running again, so the silence that follows
    // comes from the removal.
    sender.removeAddr(std::vector{at(Video)});
    EXPECT_EQ(arriving(), "");
    sender.stop(Both);
    EXPECT_EQ(sender.getState(), -1);
    EXPECT_EQ(camera.device().video().listeners(), 0);
}

TEST(QuickMulticast, SendsAJpegFrameThatCameInPieces)
{
    if (ranInOwnNetwork())
        return;
    StreamingCamera camera(videoFixture(), false);
    camera.device().config().merge(encodeConfig("MJPG"));
    CQuickMulticast sender(0, 0);
    GroupListener listener(kGroup, 5000);
    add(sender, {kGroup, 5000, 1, Video});
    sender.start(Video);

    const Bytes picture = packetsOf(videoFixture({.codec = VideoCodec::Jpeg})).front().data;
    Bytes frame;
    MediaBase::ByteWriter out(frame);
    writeZVAVFrame(out, {.type = MediaBase::ZVAVFrameType::Jpeg}, {}, picture);
    const size_t half = frame.size() / 2;
    for (const bool first : {true, false}) {
        // On the second pass this shows that the first half alone sent nothing; the packets wait
        // for the last piece.
        EXPECT_TRUE(listener.take().empty());
        const ByteView bytes = first ? ByteView(frame).first(half) : ByteView(frame).subspan(half);
        Stream::CMediaFrame piece = StreamSvr::CMediaFrame::copyOf(bytes).getStreamFrame();
        piece.setFrameType('J');
        piece.header()->firstPiece = first;
        piece.header()->lastPiece = !first;
        // Both pieces state the size of the whole frame, not their own.
        piece.header()->capacity = static_cast<int>(frame.size());
        camera.device().video().publish(0, piece);
    }
    Bytes last;
    // Type 26 is RTP's static type for JPEG, and the marker shows the picture's last packet. If
    // none comes, the empty packet ends the test instead of looping on.
    while (last.empty() || last[1] != (0x80 | 26)) {
        last = listener.next();
        ASSERT_FALSE(last.empty());
    }
    // The headers stand at the front of the packet, so its last 16 bytes are picture data and must
    // occur in the source.
    EXPECT_NE(asText(picture).find(asText(last).substr(last.size() - 16)), std::string::npos);
}

TEST(QuickMulticastSdp, KeepsItsPayloadTypesWithTheServersNamesAndClocks)
{
    // Codecs without a static type share 97, and an unknown name falls back to PCMA. MPA keeps
    // RTP's 90000 clock although the sound is sampled at 16000.
    const std::tuple<std::string, int, std::string> cases[] = {
        {"ADPCM", 16000, "m=audio 0 RTP/AVP 6\r\na=rtpmap:6 DVI4/16000\r\n\r\n"},
        {"PCM", 8000, "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 L16/8000\r\n\r\n"},
        {"unheard of", 8000, "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n\r\n"},
        {"AAC", 48000, "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/48000\r\n\r\n"},
        {"MP2L2", 16000, "m=audio 0 RTP/AVP 14\r\na=rtpmap:14 MPA/90000\r\n\r\n"},
        {"G723.1", 8000, "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G723/8000\r\n\r\n"},
    };
    for (const auto& [codec, rate, block] : cases) {
        Sim::ConfigStore store;
        store.merge(encodeConfig("MPEG4", codec, rate));
        Json::Value document;
        store.getConfig("Encode", document);
        const auto sdp = QuickMulticastSdp::describe(ConfigValue(document), 0, 0);
        EXPECT_EQ(sdp.video, "m=video 0 RTP/AVP 96\r\na=framerate:25.000000\r\na=rtpmap:96 MP4V-ES/90000\r\n");
        EXPECT_EQ(sdp.audio, block);
    }
}

} // namespace
