/*
 * Tests recordings as data sources: which names are accepted, how a request becomes a search on
 * the device, and how events and SDP follow from the packets. FakeStream plays the device and
 * Probe the receiving side. init() opens the recording, the packets fed next settle the SDP and
 * raise event 12, and start() is refused before that. The test's own thread does the feeding, so
 * each outcome is there when feed() returns.
 */
#include "SourceProbe.h"
#include "streamapp/encrypt/ZVEncryptVodStreamSource.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamapp/source/LocalVodStreamSource.h"
#include "streamapp/source/OnvifFileStreamSource.h"
#include "streamapp/source/StreamSourceFactory.h"
#include "streamsvr/LogCapture.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;
using namespace testing;

namespace {

const std::string kByTime = "cam/playback?channel=2&subtype=1&starttime=2024_05_17_10_30_00";
const std::string kByToken = "cam/playback?token=good";

class VodSource : public testing::Test {
protected:
    VodSource()
    {
        // Stands for the lookup of a playback token: 0 means found, and the search it fills in
        // asks for channel 1.
        const OnvifPlaybackSdpProc resolve = [](const char* token, Json::Value& search) {
            search[0]["Channel"] = 1;
            return std::string_view(token) == "good" ? 0 : 1;
        };
        loader.setConfig(RtspSvrConfigOnvifPlaybackSdpProc, resolve);
        loader.setConfig(RtspSvrConfigStartChannel, 3);
    }

    // The loader is shared by the whole process, so without this later tests would still count
    // channels from 3.
    ~VodSource() override { loader.setConfig(RtspSvrConfigStartChannel, 0); }

    CRtspServiceLoader& loader = CRtspServiceLoader::instance();
    FakeStream device{Stream::kLocalFileStream};
    const ClipOptions clip{.alaw = noise(16000), .loops = 2};
};

TEST_F(VodSource, RefusesWhatNamesNoRecordingOrLeadsOutOfThem)
{
    for (const std::string content :
         {"../a.zav", "x/../../a.zav", "x\\..\\a.zav", "cam/realmonitor?channel=1&subtype=0", "nothing",
          "cam/playback?channel=1&subtype=5&starttime=2024_05_17_10_30_00",
          "cam/playback?channel=1&subtype=-1&starttime=2024_05_17_10_30_00"})
        EXPECT_FALSE(createVodSource(content)) << content;

    // Two dots inside a file name do not lead to a parent folder, so this name is accepted and
    // reaches the device unchanged.
    EXPECT_EQ(Probe(createVodSource("/sd/a..b.zav")).init(), 0);
    EXPECT_EQ(device.search, "/sd/a..b.zav");
    EXPECT_EQ(Probe(createVodSource("cam/playback?token=bad")).init(), -1);
    device.endHour = 9;
    EXPECT_EQ(Probe(createVodSource("a.zav")).init(), -1);
}

TEST_F(VodSource, EachKindNamesARecordingThatEndsBeforeItBeginsInItsOwnWords)
{
    device.endHour = 9;
    LogCapture log;
    EXPECT_EQ(Probe(CLocalVodStreamSource::create("a.zav")).init(), -1);
    EXPECT_THAT(log.take(),
                HasSubstr("invalid time, end_time(2024-05-17 09:00:00) < begin_time(2024-05-17 10:00:00)!"));
    EXPECT_EQ(Probe(COnvifFileStreamSource::create(kByToken)).init(), -1);
    EXPECT_THAT(log.take(), HasSubstr("invalid time !\n"));
    EXPECT_EQ(Probe(CZVEncryptVodStreamSource::create("a.zav")).init(), -1);
    EXPECT_THAT(log.take(), HasSubstr("invalid time !\n"));
}

TEST_F(VodSource, SearchesTwoHoursFromAStartAndCountsChannelsAsTheDeviceDoes)
{
    // Channel 2 with a start channel of 3 becomes 2 - 1 + 3 = 4. Without an end time the search
    // runs two hours on, from 10:30 to 12:30, and the SDP gives that span, 7200 seconds, not the
    // three hours of the fake recording. Count is handed on as a number.
    Probe probe(createVodSource(kByTime + "&Count=1"));
    ASSERT_EQ(probe.init(), 0);
    EXPECT_EQ(device.search["Channel"].asInt(), 4);
    EXPECT_EQ(device.search["VideoStream"], "Extra1");
    EXPECT_EQ(device.search["StartTime"], "2024-05-17 10:30:00");
    EXPECT_EQ(device.search["EndTime"], "2024-05-17 12:30:00");
    EXPECT_EQ(device.search["Count"], 1);
    device.feed(packetsOf(clip));
    EXPECT_THAT(probe.sdp, HasSubstr("a=range:npt=0-7200.000000\r\n"));

    ASSERT_EQ(Probe(createVodSource(kByToken)).init(), 0);
    EXPECT_EQ(device.search[0]["Channel"].asInt(), 3);
}

TEST_F(VodSource, WaitsForEachMediumOnlySoLongAndStopsTheRecordingBeforeItIsReady)
{
    const ClipOptions jpeg{.video = {.codec = VideoCodec::Jpeg}};
    const Packets shortOne = {packetsOf(clip).front(), {}};
    // taken is how many packets go out until the source stops the device, with 0 for the whole
    // list and the empty packet added to it below. A file waits 50 packets for a missing medium
    // and settles on the 51st; a token gives up on sound after 26. In shortOne the empty packet
    // ends the wait.
    const struct {
        std::string content;
        Packets packets;
        size_t taken;
        const char* has;
        const char* lacks;
    } cases[] = {
        {"a.zav", packetsOf(clip), 2, "PCMA/8000", "x-onvif"},
        {"a.zav", packetsOf(clip, "IP"), 51, "H264/90000", "m=audio"},
        {"a.zav", packetsOf(clip, "A"), 51, "PCMA/8000", "m=video"},
        {"a.zav", packetsOf(jpeg), 0, "JPEG/90000", "m=audio"},
        {"a.zav", shortOne, 2, "H264/90000", "m=audio"},
        {kByToken, packetsOf(clip), 2, "x-onvif-track:VIDEO001", "a=range"},
        {kByToken, packetsOf(clip, "IP"), 26, "VIDEO001", "AUDIO001"},
        {kByToken, packetsOf(clip, "A"), 51, "AUDIO001", "VIDEO001"},
        {kByToken, packetsOf(jpeg), 16, "JPEG/90000", "m=audio"},
    };
    // Taken by value, because an empty packet is appended to the row's list.
    for (auto [content, packets, taken, has, lacks] : cases) {
        SCOPED_TRACE(content + " " + has);
        Probe probe(createVodSource(content));
        // The recording must already be stopped when an event is raised, since the receiver may
        // answer event 12 with a start at once.
        probe.react = [&](int) { EXPECT_FALSE(device.proc) << "a PLAY may begin now"; };
        ASSERT_EQ(probe.init(), 0);
        EXPECT_EQ(probe.start(), -1);
        packets.emplace_back();
        EXPECT_EQ(device.feed(packets), taken != 0 ? taken : packets.size());
        EXPECT_THAT(probe.events, ElementsAre(0, 12));
        EXPECT_THAT(probe.sdp, AllOf(HasSubstr(has), Not(HasSubstr(lacks))));
    }
}

TEST_F(VodSource, TakesTheAudioFromTheDevicesEncodeFormat)
{
    device.format["Audio"]["Compression"] = "G.711Mu";
    device.format["Audio"]["Frequency"] = 8000;
    for (int channel = 0; channel < 40; ++channel)
        device.format["Audio"]["Channels"].append(channel);
    for (const bool audio : {true, false}) {
        device.format["AudioEnable"] = audio;
        Probe probe(createVodSource("a.zav"));
        ASSERT_EQ(probe.init(), 0);
        // The device has named its audio format, so the first picture is enough and no sound has
        // to be waited for. With AudioEnable false the format is ignored.
        EXPECT_EQ(device.feed(packetsOf(clip, "IP")), 1U);
        EXPECT_EQ(probe.sdp.find("PCMU/8000") != std::string::npos, audio);
    }
}

TEST_F(VodSource, TellsTheEndFromABreakAlsoWhenTheLastFrameIsNotWanted)
{
    Probe probe(createVodSource("a.zav"));
    ASSERT_EQ(probe.init(), 0);
    device.feed(packetsOf(clip));
    probe.source->enableMedia(0);
    EXPECT_EQ(probe.source->enableMedia(8), -1);
    ASSERT_EQ(probe.start(), 0);

    // The same empty packet comes twice, first before the recording has been played and then after
    // its last frame. The events 4, 3 and 11 tell the two apart, although with track 0 alone
    // enabled the sound is not delivered.
    device.feed({{}});
    device.feed(packetsOf(clip));
    device.feed({{}});
    EXPECT_THAT(probe.events, ElementsAre(0, 12, 4, 3, 11));
    EXPECT_THAT(probe.frames, AllOf(SizeIs(100), Each(Key(0))));
}

TEST_F(VodSource, ReportsTheDevicesRefusals)
{
    Probe probe(createVodSource("a.zav"));
    EXPECT_EQ(probe.source->setSpeed(1), -1);
    ASSERT_EQ(probe.init(), 0);
    EXPECT_EQ(probe.source->pause(), -1);
    EXPECT_EQ(probe.source->seekByTime({2024, 5, 17, 11, 0, 0}), -1);
    // FakeStream has no speed control of its own. Double speed is therefore refused, while normal
    // speed is accepted once the source is initialised.
    EXPECT_EQ(probe.source->setSpeed(2), -1);
    EXPECT_EQ(probe.source->setSpeed(1), 0);
}

} // namespace
