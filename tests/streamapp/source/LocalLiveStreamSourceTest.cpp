/*
 * Drives a live source with a simulated camera and checks the events, SDP and frames that come
 * out. The fixture's callbacks store what the source reports, and the tests read it back after
 * stepping the device or publishing packets by hand. A source must be opened and must have seen a
 * frame of each enabled medium before it can be started. The factory tests at the end work without
 * the fixture and check which URLs are accepted and how channels are split into local and remote
 * ones.
 */
#include "camera/Device.h"
#include "streamapp/source/FakeDevice.h"
#include "streamapp/source/StreamSource.h"
#include "streamapp/source/StreamSourceFactory.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/Process.h"

#include <gmock/gmock.h>

namespace Zarvo::StreamApp {
namespace {

using namespace StreamSvr;
using namespace Zarvo::Test;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The URL counts channels from one while the device calls below count from zero, so this stream is
// fed by publish(0, ...).
const std::string kUrl = "cam/realmonitor?channel=1&subtype=0";

// Two groups of ten pictures, so the second key picture is at index 10; the test of the looped
// files depends on that.
std::string clip(VideoCodec codec = VideoCodec::H264, int width = 320)
{
    return videoFixture({.codec = codec, .width = width, .frames = 20, .keyInterval = 10});
}

// The type is set on the packet itself, so a test can pass off any bytes, even noise, as a key
// picture or as audio.
Stream::CMediaFrame packetOf(int frameType, ByteView bytes)
{
    Stream::CMediaFrame packet(CMediaFrame::copyOf(bytes).getStreamFrame());
    packet.setFrameType(frameType);
    return packet;
}

/// A source on a camera whose frames come when the test says so.
class LocalLiveSource : public testing::Test {
protected:
    // The callbacks capture this fixture, so the source is shut down while the fields they write
    // to still exist. It is null if a test never got as far as creating it.
    ~LocalLiveSource() override
    {
        if (source)
            source->deinit();
    }

    // The device must exist before the source is created and initialised on it. Without pacing,
    // frames come only from step() and publish(); with it they come by themselves.
    void open(const std::string& video = clip(), const std::string& audio = toneFixture("alaw"), bool paced = false)
    {
        device.emplace(Sim::DeviceOptions{.videoFile = video, .audioFile = audio, .paced = paced});
        source = createLiveSource(kUrl);
        ASSERT_TRUE(source);
        // The event is recorded last, so a test that waits for it finds the SDP already stored and
        // its own onEvent handler finished.
        ASSERT_EQ(source->init([this](int event, StreamEventInfo* info) {
            sdp.set(info->text);
            if (onEvent)
                onEvent(event);
            events.update([&](auto& all) { all.push_back(event); });
        }),
                  0);
    }

    // Video goes first, and the expected order of tracks and events relies on that. The device
    // needs an audio file, since audio() is dereferenced.
    void step()
    {
        device->video().step();
        device->audio()->step();
    }

    // Hands back the source's own result, which is -1 as long as the SDP is not ready.
    int start()
    {
        return source->start([this](int track, const CMediaFrame& frame) {
            frames.update([&](auto& all) { all.emplace_back(track, frame); });
        });
    }

    // Brings the source to the running state and then forgets the events of the opening, so a test
    // sees only those it causes itself.
    void play()
    {
        open();
        step();
        ASSERT_EQ(start(), 0);
        events.set({});
    }

    // Takes the members of the main format without their braces. The new entry takes the place of
    // the old one, so a medium that is not named counts as switched off: VideoEnable alone stops
    // the audio.
    void configure(const std::string& format)
    {
        device->config().merge(R"({"Encode": [{"MainFormat": [{)" + format + "}]}]}");
    }

    std::vector<std::pair<int, int>> tracksAndLevels()
    {
        std::vector<std::pair<int, int>> all;
        for (const auto& [track, frame] : frames.get())
            all.emplace_back(track, frame.getLevel());
        return all;
    }

    // Strips the ZVAV framing and joins the bodies of one track, which gives an elementary stream
    // that can be compared with the input file.
    Bytes bodiesOf(int wanted)
    {
        Bytes all;
        for (const auto& [track, frame] : frames.get()) {
            if (track == wanted)
                append(all, MediaBase::parseZVAVFrame(frame.bytes()).value().body);
        }
        return all;
    }

    // Written from the source's callbacks. In the paced test these run while the test itself
    // waits, hence the waitUntil() calls.
    Watched<std::vector<int>> events;
    Watched<std::string> sdp;
    Watched<std::vector<std::pair<int, CMediaFrame>>> frames;
    // Runs inside the source's event callback, before the event is recorded.
    std::function<void(int)> onEvent;
    std::optional<Sim::Device> device;
    std::shared_ptr<ILiveStreamSource> source;
};

TEST_F(LocalLiveSource, AnnouncesItsSdpOnceEveryMediumIsKnown)
{
    open();
    // Three pictures are not enough: until the first audio frame arrives there is no event, and
    // start() fails.
    device->video().step(3);
    EXPECT_TRUE(events.get().empty());
    EXPECT_EQ(start(), -1);
    device->audio()->step();

    EXPECT_THAT(events.get(), ElementsAre(0, 12));
    EXPECT_THAT(sdp.get(), HasSubstr("s=Media Server\r\n"));
    EXPECT_THAT(sdp.get(), HasSubstr("a=control:*\r\na=packetization-supported:ZV\r\na=rtppayload-supported:ZV\r\n"
                                     "a=range:npt=now-\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=0\r\n"
                                     "a=framerate:25.000000\r\na=rtpmap:96 H264/90000\r\n"));
    // Track 2 does not exist; the numbers go from 1 to 3. Track 5 is the only one marked sendonly,
    // for sound towards the camera.
    EXPECT_THAT(sdp.get(), testing::EndsWith("a=recvonly\r\n"
                                             "m=audio 0 RTP/AVP 8\r\na=control:trackID=1\r\n"
                                             "a=rtpmap:8 PCMA/8000\r\na=recvonly\r\n"
                                             "m=application 0 RTP/AVP 100\r\na=control:trackID=3\r\n"
                                             "a=rtpmap:100 stream-assist-frame/90000\r\na=recvonly\r\n"
                                             "m=application 0 RTP/AVP 107\r\na=control:trackID=4\r\n"
                                             "a=rtpmap:107 vnd.onvif.metadata/90000\r\na=recvonly\r\n"
                                             "m=audio 0 RTP/AVP 8\r\na=control:trackID=5\r\n"
                                             "a=rtpmap:8 PCMA/8000\r\na=sendonly\r\n"));
    ASSERT_EQ(start(), 0);
    step();
    device->video().step();
    // The first picture has level 1 and the next one level 2, while audio has a negative level.
    EXPECT_THAT(tracksAndLevels(), ElementsAre(std::pair(0, 1), std::pair(1, -11), std::pair(0, 2)));
}

class LocalLiveSourceCodecs : public LocalLiveSource,
                              public testing::WithParamInterface<std::pair<VideoCodec, const char*>> {};

TEST_P(LocalLiveSourceCodecs, DeliversTheLoopedFilesFromAKeyFrame)
{
    const auto [codec, audioFormat] = GetParam();
    const std::string audio = toneFixture(audioFormat, 8000, 0.5);
    open(clip(codec), audio);
    step();
    ASSERT_EQ(start(), 0);
    device->video().step(20);
    device->audio()->step(30);

    std::vector<std::string> expected = pictureMd5s(clip(codec));
    // One picture is used up before start(), and delivery then begins at the next key picture,
    // index 10. Twenty steps therefore give pictures 10 to 19 followed by 0 to 9.
    std::ranges::rotate(expected, expected.begin() + 10);
    EXPECT_EQ(pictureMd5s(bodiesOf(0), codec), expected);
    // Audio may begin anywhere in the looped file, so it is enough that one whole copy occurs in
    // what was delivered.
    EXPECT_NE(asText(bodiesOf(1)).find(asText(readFile(audio))), std::string::npos);
    // 1588 is the AAC configuration for 8000 Hz mono: object type 2 in five bits, rate index 11 in
    // four and one channel in four, or 00010 1011 0001 000.
    EXPECT_THAT(sdp.get(), HasSubstr(codec == VideoCodec::H264 ? "PCMA/8000" : "config=1588"));
    // 25 pictures a second are 40 ms apart, and 20 pictures have 19 gaps.
    EXPECT_EQ(frames.get()[19].second.getTimestamp() - frames.get()[0].second.getTimestamp(), 19U * 40);
}

INSTANTIATE_TEST_SUITE_P(Each, LocalLiveSourceCodecs,
                         testing::Values(std::pair(VideoCodec::H264, "alaw"), std::pair(VideoCodec::H265, "adts")));

TEST_F(LocalLiveSource, StillAnnouncesTheFirstSdpAfterAnEarlyConfigurationChange)
{
    open();
    // Switches audio off before any frame has come. The source must stop waiting for audio and
    // still report its first SDP as such, not as a change.
    configure(R"("VideoEnable": true)");
    step();
    EXPECT_THAT(events.get(), ElementsAre(0, 12));
    EXPECT_THAT(sdp.get(), Not(HasSubstr("m=audio")));
}

TEST_F(LocalLiveSource, FollowsTheConfigurationWhileRunning)
{
    play();
    // Both media stay enabled and only the rate differs, so nothing is announced.
    configure(R"("VideoEnable": true, "AudioEnable": true, "Video": {"FPS": 5})");
    step();
    EXPECT_TRUE(events.get().empty());

    configure(R"("VideoEnable": true)");
    // The source leaves the medium that was switched off at once, before another frame arrives.
    EXPECT_EQ(device->audio()->listeners(), 0);
    step();
    EXPECT_THAT(sdp.get(), Not(HasSubstr("m=audio")));

    configure(R"("AudioEnable": true)");
    EXPECT_EQ(device->video().listeners(), 0);
    step();
    EXPECT_THAT(sdp.get(), testing::AllOf(HasSubstr("PCMA"), Not(HasSubstr("m=video"))));

    configure(R"("VideoEnable": true, "AudioEnable": true)");
    step();
    EXPECT_THAT(sdp.get(), ContainsRegex("m=video.*m=audio"));
    // One event for each of the three changes of media, and none for the change of rate.
    EXPECT_THAT(events.get(), ElementsAre(2, 2, 2));
}

TEST_F(LocalLiveSource, RebuildsItsSdpWhenTheFramesChangeFormat)
{
    play();
    // A new clip in the same format must go unnoticed.
    device->video().replaceClip(Sim::cutVideo(readFile(clip())));
    step();
    EXPECT_TRUE(events.get().empty());

    device->video().replaceClip(Sim::cutVideo(readFile(clip(VideoCodec::H265))));
    device->audio()->replaceClip(Sim::cutAudio(readFile(toneFixture("adts", 16000))));
    step();
    // Each medium that changes gives 14 and then 2, first for the video and then for the audio.
    EXPECT_THAT(events.get(), ElementsAre(14, 2, 14, 2));
    EXPECT_THAT(sdp.get(), ContainsRegex("H265/90000.*MPEG4-GENERIC/16000"));
    // Both steps delivered both tracks, so the frames that bring the new format are passed on as
    // well.
    EXPECT_EQ(frames.get().size(), 4U);
}

TEST_F(LocalLiveSource, FailsForGoodOnAKeyFrameThatItCannotRead)
{
    open();
    device->video().publish(0, packetOf('I', noise(100)));
    // Good frames after the broken key picture change nothing: no further event follows the
    // failure.
    step();
    EXPECT_THAT(events.get(), ElementsAre(1));
}

TEST_F(LocalLiveSource, JoinsPiecesAndDropsWhatHasNoTrack)
{
    play();
    // The capacity of 6 is the size of the joined frame, three pieces of two bytes.
    const auto publishPiece = [&](std::string_view text, bool first, bool last) {
        const Stream::CMediaFrame piece = packetOf('P', asBytes(text));
        piece.header()->firstPiece = first;
        piece.header()->lastPiece = last;
        piece.header()->capacity = 6;
        device->video().publish(0, piece);
    };
    publishPiece("ab", true, false);
    publishPiece("cd", false, false);
    publishPiece("ef", false, true);
    // A last piece without a first one has nothing to be joined to and is dropped, as are the bare
    // packet and the audio of other channels.
    publishPiece("gh", false, true);
    device->video().publish(0, Memory::CPacket(8));
    for (const int channel : {-1, 1, 2})
        device->audio()->publish(channel, packetOf('A', noise(40)));

    ASSERT_EQ(frames.get().size(), 1U);
    EXPECT_EQ(asText(frames.get()[0].second.bytes()), "abcdef");
}

TEST_F(LocalLiveSource, PassesDataFramesOnlyWhileSomebodyWantsThem)
{
    play();
    const auto publishData = [&] {
        for (const uint8_t subtype : {6, 0x0D}) {
            Bytes frame;
            MediaBase::ByteWriter out(frame);
            writeZVAVFrame(out, {.type = MediaBase::ZVAVFrameType::Assist, .subtype = subtype}, {}, {});
            device->video().publish(0, packetOf('W', frame));
        }
    };
    for (const int track : {-1987, 2, 6})
        EXPECT_EQ(source->enableMedia(track), -1);
    EXPECT_EQ(source->enableMedia(5), 0);
    // Disabling a track that nobody enabled must not be held against the enableMedia() that
    // follows it. Of the three rounds, only the one between enabling and disabling may deliver
    // track 4.
    source->disableMedia(4);
    publishData();
    source->enableMedia(4);
    publishData();
    source->disableMedia(4);
    publishData();
    EXPECT_THAT(tracksAndLevels(), ElementsAre(std::pair(3, 1), std::pair(4, 1)));
}

TEST_F(LocalLiveSource, RanksPicturesByTheirSvcLayer)
{
    play();
    configure(R"("VideoEnable": true, "AudioEnable": true, "Video": {"SVCTLayer": 3})");
    for (const uint8_t layer : {0, 3, 4}) {
        const Stream::CMediaFrame picture = packetOf('P', noise(40));
        picture.header()->svcLayer = layer;
        device->video().publish(0, picture);
    }
    // Layers 0 and 3 get a level one above their number. Layer 4 lies beyond the configured three
    // and gets 2, the level of an ordinary later picture.
    EXPECT_THAT(tracksAndLevels(), ElementsAre(std::pair(0, 1), std::pair(0, 4), std::pair(0, 2)));
}

TEST_F(LocalLiveSource, DumpsOnlyTheStreamThatIsNamed)
{
    play();
    const TempDir dir;
    CStreamSource::SetWriteOption(true);
    // The first two names merely begin with the stream's URL, so a comparison by prefix would
    // wrongly dump them. Clearing the frames each time makes frame 0 the picture written under the
    // exact name.
    for (const std::string& content : {kUrl + "1", kUrl + "&encrypt=1", kUrl}) {
        frames.set({});
        // The directories a/b do not exist yet, so accepting the path includes creating them.
        ASSERT_TRUE(CStreamSource::SetWriteConfig(content.c_str(), dir.file("a/b/").c_str()));
        device->video().step();
    }
    CStreamSource::SetWriteOption(false);
    device->video().step();
    // The step after the option was switched off must leave no trace: the files together hold
    // exactly one frame.
    EXPECT_EQ(outputOf("cat " + dir.file("a/b/realmonitor_1_0_*.zav")), asText(frames.get()[0].second.bytes()));
    EXPECT_FALSE(CStreamSource::SetWriteConfig(std::string(256, 'x').c_str(), "/"));
}

TEST_F(LocalLiveSource, CanBeStartedAndStoppedFromItsEventsInRealTime)
{
    // start() and stop() are called from within the source's own event callback, so the source
    // must not hold anything there that these calls wait for. The handler is set before open()
    // because a paced device starts at once.
    onEvent = [&](int event) {
        if (event == streamEventSourceReady)
            start();
        if (event == streamEventSdpWillChange)
            source->stop();
    };
    open(clip(), toneFixture("alaw"), true);
    for (size_t round = 1; round <= 4; ++round) {
        ASSERT_TRUE(frames.waitUntil([&](const auto& all) { return all.size() > 4 * round; }));
        configure(round % 2 ? R"("VideoEnable": true)" : R"("VideoEnable": true, "AudioEnable": true)");
        // Two events come from the opening and one from each round, so round 1 waits for three.
        ASSERT_TRUE(events.waitUntil([&](const auto& all) { return all.size() == 2 + round; }));
    }
    device->video().replaceClip(Sim::cutVideo(readFile(clip(VideoCodec::H264, 160))));
    ASSERT_TRUE(events.waitUntil([](const auto& all) { return std::ranges::count(all, 14) == 1; }));
    source->deinit();
    EXPECT_EQ(device->video().listeners() + device->audio()->listeners(), 0);
}

TEST(StreamSourceFactory, RefusesStreamsThatTheDeviceLacks)
{
    Sim::Device device({.videoFile = clip(), .paced = false});
    for (const char* query :
         {"0&subtype=0", "-1&subtype=0", "1&subtype=7", "1&subtype=-1", "x", "1&subtype=0&encrypt=1"})
        EXPECT_FALSE(createLiveSource(std::string("cam/realmonitor?channel=") + query)) << query;

    const StreamEventProc ignore = [](int, StreamEventInfo*) {};
    // The factory accepts these two URLs, and it is init() that finds the stream missing on the
    // device.
    EXPECT_EQ(createLiveSource("cam/realmonitor?channel=1&subtype=1")->init(ignore), -1);
    EXPECT_EQ(createLiveSource("cam/realmonitor?channel=2&subtype=0")->init(ignore), -1);
    // Audio is enabled but the device was given no audio file. The failing init() must also give
    // up the video it may have subscribed to, which the listener count checks.
    device.config().merge(R"({"Encode": [{"MainFormat": [{"VideoEnable": true, "AudioEnable": true}]}]})");
    EXPECT_EQ(createLiveSource(kUrl)->init(ignore), -1);
    EXPECT_EQ(device.video().listeners(), 0);
}

TEST(StreamSourceFactory, TellsRelayedChannelsFromItsOwn)
{
    // isRemoteChannel() rewrites the channel to its number within its own kind, so the text must
    // be built in a later statement.
    const auto classify = [](int channel) {
        const bool remote = isRemoteChannel(channel);
        return (remote ? "remote " : "local ") + std::to_string(channel);
    };
    FakeMagicBox box;
    EXPECT_EQ(classify(6), "local 6");
    box.definition["VideoInputChannels"] = 5;
    // Five inputs make channels 1 to 5 local, and channel 6 becomes remote channel 1.
    EXPECT_EQ(classify(6), "remote 1");
    // The inputs now count four and take precedence over the five of the definition, so channel 6
    // becomes remote channel 2.
    const FakeInputs inputs(4);
    EXPECT_EQ(classify(4), "local 4");
    EXPECT_EQ(classify(6), "remote 2");

    struct Manager : Sim::TLocalComponent<Media::ILogicDeviceManager> {
        ChannelCounts getChannelCounts() override { return {1, 2}; }
        // Channels are counted from zero here: channel 2 asks for index 1 and is remote, channel 3
        // asks for index 2 and is the first local one.
        bool getChannelDescription(int channel, Json::Value& description) override
        {
            description["Type"] = channel < 2 ? "Remote" : "Local";
            return true;
        }
        Sim::TSingleFactory<Media::ILogicDeviceManager> factory{*this};
    } manager;
    box.definition["Device"] = "hybrid";
    // The logic device manager decides only once the device's model is listed.
    setLogicDeviceModels({"hybrid"});
    EXPECT_EQ(classify(2), "remote 2");
    EXPECT_EQ(classify(3), "local 1");
}

} // namespace
} // namespace Zarvo::StreamApp
