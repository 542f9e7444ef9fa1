/*
 * Checks how a camera passes on a channel that belongs to another device. The Relay tests run two
 * camera processes, view the relayed channel with ffmpeg or zv-rtsp and compare the MD5s of the
 * decoded pictures with those of the far clip. The RelaySource tests replace the other device by a
 * fake login and a FakeStream. There the test's own thread feeds the packets, and a Probe notes
 * the events, SDP and frames that result.
 */
#include "SourceProbe.h"
#include "camera/Device.h"
#include "infra/component/Client.h"
#include "streamapp/source/StreamSourceFactory.h"
#include "support/CameraProcess.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;
using namespace testing;

namespace {

using Md5s = std::vector<std::string>;

std::string relaying(int port)
{
    return R"({"RemoteChannel": [{"Enable": true, "Device": "far", "Channel": 0}],
               "RemoteDevice": {"far": {"Address": "127.0.0.1", "ProtocolType": "Zarvo3", "UserName": "ann",
                                        "Password": "hunter2", "Port": )" +
           std::to_string(port) + "}}}";
}

/// One zv-camera whose channel 2 is another's stream.
class Relay : public testing::Test {
protected:
    std::string viewer(const std::string& options) const
    {
        return kFfmpeg + "-rtsp_transport tcp -i '" + relay.liveUrl("127.0.0.1", 2) +
               "' -map 0:v -fps_mode passthrough -flush_packets 1 " + options + " -f framemd5 -";
    }

    // A viewer joins in mid-clip and the clip loops, so the first picture fixes the offset and the
    // rest must follow modulo the clip length: with 50 pictures and start 48, index 2 is compared
    // with picture 0. An unknown first picture gives start == all.size(), so index 0 meets picture
    // 0 and fails.
    void expectTheFarPictures(const Md5s& seen) const
    {
        const Md5s all = pictureMd5s(video);
        ASSERT_GE(seen.size(), 20U);
        const size_t start = std::ranges::find(all, seen[0]) - all.begin();
        for (size_t index = 0; index < seen.size(); ++index)
            ASSERT_EQ(seen[index], all[(start + index) % all.size()]) << "picture " << index;
    }

    // The members build on one another in this order: the far camera needs the clip, its port is
    // known once it runs, and the relay's config needs that port and the folder.
    const std::string video = videoFixture({.keyInterval = 10});
    const std::string farOptions = "--user ann --password hunter2 --video " + video + " --audio " + toneFixture("alaw");
    std::optional<CameraProcess> far{farOptions};
    const int farPort = far->port();
    const Zarvo::Test::TempDir folder;
    CameraProcess relay{"--verbose --psk key --video " + videoFixture({.width = 160}) + " --config " +
                        folder.write("config.json", asBytes(relaying(farPort)))};
};

TEST_F(Relay, PassesThePicturesOnAndOutlivesTheOtherCamera)
{
    Process watching(viewer(""));
    ASSERT_TRUE(eventually([&] { return std::ranges::count(watching.out(), '\n') > 40; })) << watching.err();
    far.reset();
    const ProcessResult result = watching.wait();
    EXPECT_EQ(result.exitCode, 0) << "the viewer is told, and does not wait for ever";
    expectTheFarPictures(parseFrameMd5s(result.out));
    EXPECT_THAT(run(viewer("")).err, HasSubstr("404"));

    // The relay has kept running with its old config, so the far camera must come back on the same
    // port to be found again.
    far.emplace(farOptions, farPort);
    expectTheFarPictures(parseFrameMd5s(outputOf(viewer("-frames:v 20"))));
    relay.process().signal();
    EXPECT_EQ(relay.process().wait().exitCode, 0);
    EXPECT_THAT(relay.process().out(), AllOf(HasSubstr("proto=Zarvo3"), Not(HasSubstr("hunter2"))));
}

TEST_F(Relay, EncryptsWhatItPassesOn)
{
    outputOf(buildPath("bin/zv-rtsp") + " '" + relay.liveUrl("127.0.0.1", 2) +
             "&encrypt=1' --psk key --seconds 3 --out " + folder.file("out"));
    const Bytes frames = readFile(folder.file("out"));
    Bytes pictures;
    // Walks the file until no further frame can be parsed. Audio is stepped over by its total
    // length, and the video bodies are joined into one H.264 stream for decoding.
    for (ByteView rest = frames; const auto frame = MediaBase::parseZVAVFrame(rest);) {
        if (frame->header.isVideo())
            append(pictures, frame->body);
        rest = rest.subspan(frame->header.totalLength);
    }
    expectTheFarPictures(pictureMd5s(pictures, VideoCodec::H264));
}

/// Stands for the login at the other device.
struct FakeClient : Sim::TLocalComponent<Component::IClient> {
    void destroy() override { delete this; }
    bool checkBroken() override { return false; }
    bool login() override { return true; }
    bool logout() override { return true; }
    bool getClientId(int& id) const override { return id = 1, true; }
};

class RelaySource : public testing::Test, Component::IClient::IFactory {
protected:
    RelaySource()
    {
        registerInterface(Component::IClient::kInterfaceName);
        device.config().merge(relaying(80));
        // Merged over the first config, this turns the device into an Onvif one, so that its login
        // and its stream come from the fakes registered under that name.
        device.config().merge(R"({"RemoteDevice": {"far": {"ProtocolType": "Onvif", "HttpPort": 80}}})");
    }

    ~RelaySource() override { unregisterInterface(Component::IClient::kInterfaceName); }
    Component::ClassID classId() const override { return "Onvif"; }
    Component::IClient* create(const Component::ServerInfo&) override { return new FakeClient; }

    static auto sourceOf(int channel, int subtype = 0)
    {
        return createLiveSource("cam/realmonitor?channel=" + std::to_string(channel) +
                                "&subtype=" + std::to_string(subtype));
    }

    Sim::Device device{{.videoFile = videoFixture(), .paced = false}};
    FakeStream remote{"Onvif.MediaRealStream"};
    const ClipOptions clip{.alaw = noise(16000)};
};

TEST_F(RelaySource, WaitsForEachMediumOnlySoLong)
{
    // The third value counts the packets used up before the stream is described, including the
    // deciding one; they are not delivered. With pictures and sound 2 are enough. Pictures alone
    // take 26 before the SDP goes out without audio, but 1 with subtype 4; sound alone takes 31.
    const std::tuple<const char*, int, size_t, const char*> cases[] = {
        {"IPA", 0, 2, "x-onvif"}, {"IP", 0, 26, "m=audio"}, {"IP", 4, 1, "m=audio"}, {"A", 0, 31, "m=video"}};
    for (const auto& [kinds, subtype, taken, lacks] : cases) {
        SCOPED_TRACE(kinds);
        Probe probe(sourceOf(2, subtype));
        probe.react = [&](int) { probe.start(); };
        ASSERT_EQ(probe.init(), 0);
        const Packets packets = packetsOf(clip, kinds);
        remote.feed(packets);
        remote.feed({{}});
        EXPECT_EQ(probe.frames.size(), packets.size() - taken);
        EXPECT_THAT(probe.events, ElementsAre(0, 12, 4));
        EXPECT_THAT(probe.sdp, Not(HasSubstr(lacks)));
    }
}

TEST_F(RelaySource, EndsWhenItsChannelOrItsDeviceMovesButNotForANewPassword)
{
    EXPECT_EQ(Probe(sourceOf(3)).init(), -1);
    // The changes add up, because each is merged into the same config. Disabling the channel must
    // come last, since no source on channel 2 can be initialised after it.
    const std::pair<const char*, bool> changes[] = {
        {R"({"RemoteDevice": {"far": {"Password": "new"}}})", false},
        {R"({"RemoteDevice": {"far": {"HttpPort": 81}}})", true},
        {R"({"RemoteChannel": [{"Enable": false, "Device": "far"}]})", true},
    };
    for (const auto& [change, ends] : changes) {
        Probe probe(sourceOf(2));
        ASSERT_EQ(probe.init(), 0);
        // Brings the source to event 12, so that the last event shows whether the change ended it.
        remote.feed(packetsOf(clip));
        device.config().merge(change);
        EXPECT_EQ(probe.events.back(), ends ? 1 : 12) << change;
    }
    EXPECT_EQ(Probe(sourceOf(2)).init(), -1);
}

} // namespace
