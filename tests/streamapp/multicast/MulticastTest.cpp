// The multicast that RTSP viewers ask for, and the one that the configuration starts. Each test has a network, and so
// a process and a camera, of its own.
#include "camera/Camera.h"
#include "streamapp/multicast/GroupListener.h"
#include "streamapp/server/RunningCamera.h"
#include "streamapp/server/ServerClock.h"
#include "streamsvr/util/LogPrinter.h"
#include "support/OwnNetwork.h"
#include "support/RawRtspClient.h"

#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::Test;
using testing::HasSubstr;

namespace {

// The RTP group of the default configuration. Tests that choose a group themselves use the other
// one, so the two can be told apart.
constexpr const char* kDefaultGroup = "224.1.2.4";
constexpr const char* kGroup = "239.1.1.1";

// A key picture in every ten lets a receiver that joins in the middle start decoding soon.
std::string clip()
{
    return videoFixture({.keyInterval = 10});
}

/// One list of the "Multicast" document, with one entry.
std::string entry(const std::string& list, int port, bool enable = true)
{
    return R"({"Multicast": {")" + list + R"(": [{"StreamType": "Main", "MulticastAddr": "239.1.1.1", "Port": )" +
           std::to_string(port) + R"(, "Enable": )" + (enable ? "true" : "false") + "}]}}";
}

struct QuietCamera : Sim::Camera {
    explicit QuietCamera(const std::string& audio = "alaw", const std::string& config = "")
        : Camera(options(audio, config))
    {
        start();
    }

    // Called for the argument of the base class, so the log and the cleanup tick are set before
    // the camera is constructed. The tick is 10 ms, so that abandoned sessions are cleared
    // quickly. It is static because no object exists yet at that point.
    static Sim::CameraOptions options(const std::string& audio, const std::string& config)
    {
        StreamSvr::CLogPrinter::instance().setStdoutOutput(false);
        StreamApp::ServerClock::cleanupTickUs = 10'000;
        return {.device = {.videoFile = clip(), .audioFile = toneFixture(audio), .skipToKeyFrames = false},
                .config = config};
    }

    // Both listener counts must be zero together. The audio encoder is dereferenced, so the camera
    // must have sound.
    [[nodiscard]] bool encodersStop()
    {
        return eventually([this] { return device().video().listeners() + device().audio()->listeners() == 0; });
    }
};

// Asks for the description with multicast in the URL, and the port 40000 in the answer shows that
// the camera has understood it. In setUp() track 0 is the video and track 1 the audio.
struct Viewer : RawRtspClient {
    explicit Viewer(const Sim::Camera& camera) : RawRtspClient(camera.port()), url(camera.url() + "&unicast=false")
    {
        EXPECT_THAT(ask("DESCRIBE", url).text, HasSubstr("m=video 40000 "));
    }

    RawMessage setUp(int track, const std::string& transport = "RTP/AVP;multicast")
    {
        return ask("SETUP", url + "/trackID=" + std::to_string(track), "Transport: " + transport + "\r\n");
    }

    const std::string url;
};

/// Joining in the middle of a group of pictures makes the decoder complain, so its errors do not count.
void expectFfmpegPlays(const std::string& input)
{
    // input may also bring an output of its own, as its options come before those for the
    // pictures. -vsync 0 keeps ffmpeg from doubling or dropping pictures to hold a steady rate,
    // which would spoil the comparison.
    const auto result = run(kFfmpeg + "-analyzeduration 1M " + input + " -map 0:v -frames:v 40 -vsync 0 -f framemd5 -");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    expectPicturesOf(pictureMd5s(clip()), parseFrameMd5s(result.out));
}

TEST(RtspMulticast, ViewersShareOneStreamThatStopsAfterTheLast)
{
    // True in the process that has had the test run in a network of its own. Nothing is left to do
    // there.
    if (ranInOwnNetwork())
        return;
    QuietCamera camera;
    // Both listeners are open before anyone plays, so they see the streams from their first
    // packets.
    GroupListener video(kDefaultGroup, 40000);
    GroupListener audio(kDefaultGroup, 40002);
    Viewer first(camera);
    EXPECT_THAT(first.setUp(0).header("Transport"), HasSubstr("destination=224.1.2.4;port=40000;ttl=64"));
    ASSERT_EQ(first.ask("PLAY", first.url).status, 200);
    ASSERT_FALSE(video.next().empty());

    // The second brings a track that does not play yet.
    Viewer second(camera);
    ASSERT_EQ(second.setUp(0, "RTP/AVP;multicast;ttl=3").status, 200);
    ASSERT_EQ(second.setUp(1).status, 200);
    ASSERT_EQ(second.ask("PLAY", second.url).status, 200);
    EXPECT_EQ(audio.countGaps(5), 0);
    // Drops what has piled up while the audio was read, since packets lost from a full socket
    // buffer would look like gaps.
    video.take();
    // A second stream to the same group would mix its own sequence numbers with those of the first
    // and show up as gaps.
    EXPECT_EQ(video.countGaps(30), 0) << "each packet comes once";
    expectFfmpegPlays("-rtsp_transport udp_multicast -i '" + first.url + "'");

    ASSERT_EQ(second.ask("TEARDOWN", second.url).status, 200);
    // The second viewer alone had asked for sound, so the audio ends with it while the video goes
    // on for the first.
    EXPECT_TRUE(audio.fallsSilent());
    video.take();
    EXPECT_EQ(video.countGaps(30), 0);
    ASSERT_EQ(first.ask("TEARDOWN", first.url).status, 200);
    EXPECT_TRUE(video.fallsSilent());
    EXPECT_TRUE(camera.encodersStop());

    // A new viewer must be able to start the stream again after it has stopped completely.
    expectFfmpegPlays("-rtsp_transport udp_multicast -i '" + first.url + "'");
}

TEST(RtspMulticast, SendsOnlyToGroupsAndOnlyInOneForm)
{
    if (ranInOwnNetwork())
        return;
    QuietCamera camera;
    GroupListener own(kGroup, 5004);
    Viewer viewer(camera);
    ASSERT_EQ(viewer.setUp(0).status, 200);
    // Sets up the same track again with another group and port, which replaces the first choice.
    ASSERT_EQ(viewer.setUp(0, "RTP/AVP;multicast;destination=239.1.1.1;port=5004-5005").status, 200);
    ASSERT_EQ(viewer.ask("PLAY", viewer.url).status, 200);

    // Refused are an address that is no group, a host name, a port above 65535, another profile,
    // and a unicast transport on a URL that asks for multicast.
    for (const char* transport : {"RTP/AVP;multicast;destination=127.0.0.1", "RTP/AVP;multicast;destination=localhost",
                                  "RTP/AVP;multicast;port=70000", "ZV/AVP;multicast", "RTP/AVP/TCP;unicast"})
        EXPECT_EQ(Viewer(camera).setUp(0, transport).status, 461) << transport;
    EXPECT_EQ(own.countGaps(20), 0);
    EXPECT_TRUE(GroupListener(kDefaultGroup, 40000).fallsSilent()) << "the repeated SETUP has left the first group";

    // A change of the RTP multicast configuration ends the running session, and the encoders are
    // then released.
    camera.device().config().merge(entry("RTP", 6000));
    EXPECT_TRUE(viewer.endsSilently());
    EXPECT_TRUE(camera.encodersStop());
}

TEST(TsMulticast, PlaysInFfmpegWithItsAacFromTheConfigurationFile)
{
    if (ranInOwnNetwork())
        return;
    const TempDir dir;
    RunningCamera camera("--video " + clip() + " --audio " + toneFixture("adts") + " --config " +
                         dir.write("config.json", asBytes(entry("TS", 5000))));
    const Bytes datagram = GroupListener(kGroup, 5000).next();
    // A transport stream packet has 188 bytes, and seven of them make 1316, which still fits into
    // an Ethernet frame.
    EXPECT_TRUE(!datagram.empty() && datagram.size() % 188 == 0 && datagram.size() <= 1316) << datagram.size();

    expectFfmpegPlays("-i udp://239.1.1.1:5000 -map 0:a -c copy -frames:a 5 " + dir.file("sound.aac"));
    const Bytes source = readFile(toneFixture("adts"));
    const auto sound = packetsOf(dir.file("sound.aac"));
    ASSERT_FALSE(sound.empty());
    // The sound was copied and not encoded again, so each packet must be found byte for byte in
    // the source file.
    for (const MediaPacket& packet : sound)
        EXPECT_NE(asText(source).find(asText(packet.data)), std::string::npos);
    EXPECT_EQ(camera.stop(), 0);
}

TEST(TsMulticast, LeavesG711OutAndFollowsAChangeOfCodec)
{
    if (ranInOwnNetwork())
        return;
    QuietCamera camera("alaw", entry("TS", 5000));
    expectFfmpegPlays("-i udp://239.1.1.1:5000");
    const std::string probe =
        "ffprobe -v quiet -analyzeduration 1M -show_entries stream=codec_name,codec_type udp://239.1.1.1:5000";
    EXPECT_THAT(run(probe).out, testing::AllOf(HasSubstr("h264"), testing::Not(HasSubstr("audio"))));

    const std::string h265 = videoFixture({.codec = VideoCodec::H265, .keyInterval = 10});
    camera.device().video().replaceClip(Sim::cutVideo(readFile(h265)));
    // Each probe joins the stream afresh, and it may take some of them until the new codec has
    // reached the group.
    EXPECT_TRUE(eventually([&] { return run(probe).out.find("hevc") != std::string::npos; }));
}

TEST(UdpMulticast, SendsBareFramesWhileItsEntryIsEnabled)
{
    if (ranInOwnNetwork())
        return;
    QuietCamera camera("alaw", entry("UDP", 5000));
    // There is no container around these frames, so ffmpeg has to be told the format.
    expectFfmpegPlays("-f h264 -i udp://239.1.1.1:5000");
    // The sound goes to the port after that of the pictures, here 5001.
    const Bytes sound = GroupListener(kGroup, 5001).next();
    ASSERT_FALSE(sound.empty());
    EXPECT_NE(asText(readFile(toneFixture("alaw"))).find(asText(sound)), std::string::npos);

    // The second change comes while the first still waits for its source.
    camera.device().config().merge(entry("UDP", 5500));
    camera.device().config().merge(entry("UDP", 6000));
    GroupListener moved(kGroup, 6000);
    EXPECT_FALSE(moved.next().empty());
    // The old port must fall silent as well, or the camera would be sending to both.
    EXPECT_TRUE(GroupListener(kGroup, 5000).fallsSilent());

    // The device has one input of its own, so this relayed channel has the number of the entry's.
    camera.device().config().merge(R"({"RemoteChannel": [{"Enable": false, "Channel": -1}]})");
    EXPECT_TRUE(moved.fallsSilent());
    camera.device().config().merge(R"({"RemoteChannel": [{"Enable": true, "Channel": -1}]})");
    EXPECT_FALSE(moved.next().empty());

    camera.device().config().merge(entry("UDP", 6000, false));
    EXPECT_TRUE(moved.fallsSilent());
    EXPECT_TRUE(camera.encodersStop());
}

} // namespace
