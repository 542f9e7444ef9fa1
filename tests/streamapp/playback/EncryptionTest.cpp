/*
 * Follows encryption from the server's key setting to the frames that a viewer opens, for live,
 * recorded and talk streams. The fixture sets a pre-shared key before each test and clears it
 * afterwards. A probe gathers a source's description, events and frames; keyOf then plays the
 * viewer and derives the frame key from that description, and decrypted opens a frame with it. The
 * talk test goes the other way, handing encrypted sound to a sink.
 */
#include "SourceProbe.h"
#include "camera/Device.h"
#include "camera/Speaker.h"
#include "streamapp/StreamAppComponents.h"
#include "streamapp/encrypt/ZVEncryptHelper.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamapp/source/LocalOnvifTalkStreamSink.h"
#include "streamapp/source/StreamSourceFactory.h"
#include "streamsvr/protocol/mikey/Mikey.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::StreamSvr;
using namespace Zarvo::Test;
using namespace testing;

namespace {

const std::string kLive = "cam/realmonitor?channel=1&subtype=0&encrypt=1";

class Encryption : public testing::Test {
protected:
    Encryption()
    {
        InitStreamAppComponentLibrary();
        set({2, 0, 0, "the key", 7});
    }

    // The setting sits in a singleton and would otherwise carry over into the next test.
    ~Encryption() override { set({}); }

    static void set(const StreamClientEncryptInfo& setting)
    {
        CRtspServiceLoader::instance().setConfig(RtspSvrConfigKRVBEncrypt, setting);
    }

    /// As a viewer would get it from the description.
    template <class Source>
    static FrameKey keyOf(const Probe<Source>& probe, int track)
    {
        CSdpParser sdp;
        sdp.attach(probe.sdp);
        CMikey viewer;
        // This must be the key that the fixture set, or the message in the description doesn't
        // authenticate.
        viewer.SetMikeyConfig(KeyExchangeType::PreSharedKey, "the key");
        EXPECT_TRUE(viewer.ResponderAuthenticate(sdp.getMikeyMessage().value()));
        viewer.ResponderCreateMessage();
        // The frame key belongs to one SSRC, so each track has its own. The SSRC list comes from
        // the source, and an unknown track throws.
        return viewer.GenerateTEK(probe.source->getSsrcList().at(track)).value();
    }

    static Bytes decrypted(const CMediaFrame& frame, const FrameKey& key)
    {
        CMediaFrame plain;
        EXPECT_EQ(decryptFrame(frame, plain, key, false), 0);
        // Copied because plain ends with this function.
        return copyOf(plain.bytes());
    }

    // Unpaced, so frames come when a test steps the encoders.
    Sim::Device device{{.videoFile = videoFixture(), .audioFile = toneFixture("alaw"), .paced = false}};
};

TEST_F(Encryption, AViewerOfARebuiltDescriptionGetsTheKeysThatTheFramesHave)
{
    Probe probe(createLiveSource(kLive));
    ASSERT_EQ(probe.init(), 0);
    // Refused while the encoders have made nothing. The same call succeeds after one step of each.
    EXPECT_EQ(probe.start(), -1);
    device.video().step();
    device.audio()->step();
    ASSERT_EQ(probe.start(), 0);

    const std::string smaller = videoFixture({.width = 160, .height = 120});
    // A picture of another size makes the source rebuild its description while it is playing.
    device.video().replaceClip(Sim::cutVideo(readFile(smaller)));
    device.video().step();
    set({2, 0, 0, "another key", 11});
    ASSERT_THAT(probe.events, ElementsAre(0, 12, 14, 2, 8));
    EXPECT_THAT(probe.sdp, HasSubstr("a=audio-encrypt:supported"));

    // keyOf still answers with the first key, the one this description was made with, although the
    // server has been given another by now.
    const Bytes frame = decrypted(probe.frames.back().second, keyOf(probe, 0));
    EXPECT_EQ(pictureMd5s(MediaBase::parseZVAVFrame(frame).value().body, VideoCodec::H264).at(0),
              pictureMd5s(smaller).at(0));
}

TEST_F(Encryption, CoversTheJpegPicturesOfARecordingAndLeavesItsSound)
{
    // Stands in for the local file reader, so it has to exist before the source is created.
    FakeStream recording(Stream::kLocalFileStream);
    const Packets packets = packetsOf({.video = {.codec = VideoCodec::Jpeg, .frames = 1}, .alaw = noise(320)});
    Probe probe(createVodSource("cam/playback?channel=1&starttime=2024_05_17_10_00_00&encrypt=1"));
    ASSERT_EQ(probe.init(), 0);
    EXPECT_THAT(probe.sdp, AllOf(HasSubstr("a=range:npt=0-10800.000000"), HasSubstr("m=video 0 RTP/AVP 96"),
                                 Not(HasSubstr("rtpmap"))));
    ASSERT_EQ(probe.start(), 0);
    recording.feed(packets);
    // An empty packet follows the recording's own, and no third frame may come of it.
    recording.feed({{}});

    EXPECT_THAT(probe.events, ElementsAre(0, 12, 3, 11));
    ASSERT_THAT(probe.frames, ElementsAre(Key(0), Key(0)));
    EXPECT_THAT(std::string(asText(probe.frames[0].second.bytes())), Not(HasSubstr("zvav")));
    EXPECT_TRUE(decrypted(probe.frames[0].second, keyOf(probe, 0)) == copyOf(packets[0].view()));
    // Compared without decrypting: the sound goes out as it was recorded.
    EXPECT_EQ(copyOf(probe.frames[1].second.bytes()), copyOf(packets[1].view()));
}

TEST_F(Encryption, IsRefusedRatherThanLeftOutWhenTheServerHasNoKey)
{
    // Refused even though the fixture's key is still set.
    EXPECT_FALSE(createVodSource("../a.zav&encrypt=1"));
    set({});
    EXPECT_FALSE(createLiveSource(kLive));
    EXPECT_FALSE(createLiveSource("cam/realmonitor?channel=2&subtype=0&encrypt=1"));
    EXPECT_FALSE(createVodSource("a.zav&encrypt=1"));
}

TEST_F(Encryption, TalkIsDroppedUntilItsKeyIsKnown)
{
    const std::string content = kLive + "&user=talker";
    // The same content gives a sink further down, once a speaker exists.
    EXPECT_FALSE(CLocalOnvifTalkStreamSink::create(content)) << "there is no speaker";
    const Zarvo::Test::TempDir folder;
    const Sim::Speaker speaker(folder.file("heard"));
    const auto sink = CLocalOnvifTalkStreamSink::create(content);
    const FrameKey key{1, 2, 3};
    CMediaFrame frame;
    ASSERT_EQ(encryptFrame(CMediaFrame(packetsOf({.alaw = noise(301)}, "A").at(0)), frame, key, true), 0);

    // Refused before start, and again after it while no key is known.
    EXPECT_EQ(sink->put(5, frame), -1);
    ASSERT_EQ(sink->start({}), 0);
    EXPECT_EQ(sink->put(5, frame), -1);
    // The key is filed under the same content string that the sink was created with, which is how
    // the sink finds it.
    ASSERT_EQ(ZVEncryptHelper::instance().setTek(content, key), 0);
    // A key of 129 bytes is refused and leaves the earlier one in force, as the next put shows.
    EXPECT_EQ(ZVEncryptHelper::instance().setTek(content, Bytes(129)), -1);
    EXPECT_EQ(sink->put(5, frame), 0);
    sink->deinit();
    EXPECT_EQ(sink->put(5, frame), -1);
    // Just the one accepted put is heard. The frames refused earlier were dropped, not kept for
    // later.
    EXPECT_EQ(readFile(folder.file("heard")), noise(301));
}

} // namespace
