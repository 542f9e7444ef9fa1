/*
 * Tests the client side of RTSP: the URLs built for each maker, and the live and recorded streams
 * that hand packets to consumers. The streams connect to a camera that serves a known clip, and a
 * WireTap records what one of them sends. Packets arrive while the test goes on, so a Consumer
 * keeps them in watched values on which the test can wait. A valid packet counts as a frame and an
 * empty one as the end of the stream.
 */
#include "streamapp/client/RtspStreamComponents.h"
#include "infra/component/Component.h"
#include "netframework/NetThread.h"
#include "streamapp/StreamAppComponents.h"
#include "streamapp/client/RtspUrl.h"
#include "support/CameraProcess.h"
#include "support/WireTap.h"

#include <gmock/gmock.h>
#include <json/value.h>

#include <regex>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;
using namespace testing;
using Stream::IStreamSource;

namespace {

TEST(RtspUrlBuilders, FollowEachMakersPattern)
{
    using namespace RtspUrl;
    const Component::ServerInfo server{.address = "h", .userName = "u", .password = "p"};
    // Channels count from 0 in the call and from 1 in the URL, so 2 becomes channel=3. A name that
    // fits no maker is taken as the URL itself and cut to 511 characters. Playback has no pattern
    // for Sony and gives an empty URL, and Snapshot is played as subtype 0.
    const std::pair<std::string, std::string> cases[] = {
        {getRealUrl(server, "Zarvo", 0, 1), "rtsp://h:554/cam/realmonitor?channel=1&subtype=1&proto=Zarvo3"},
        {getRealUrl(server, "Private2", 2, 0), "rtsp://h:554/cam/realmonitor?channel=3&subtype=0&proto=Private3"},
        {getRealUrl(server, "Sony", 0, 0), "rtsp://h/media/video1"},
        {getRealUrl(server, "AXIS", 0, 0), "rtsp://h/axis-media/media.amp?streamprofile=Quality"},
        {getRealUrl(server, std::string(600, 'x'), 0, 0), std::string(511, 'x')},
        {getPlaybackUrl(server, "A", "B", "Zarvo3", 0, getStreamType("Extra2")),
         "rtsp://h:554/cam/playback?channel=1&subtype=2&starttime=A&endtime=B&proto=Zarvo3"},
        {getPlaybackUrl(server, "A", "B", "Private2", 0, getStreamType("Snapshot")),
         "rtsp://h:554/cam/playback?channel=1&subtype=0&starttime=A&endtime=B"},
        {getPlaybackUrl(server, "A", "B", "Sony", 0, 0), ""},
        {getUrlWithAuth(server, "Private3", "a.zav"), "rtsp://u:p@h:554/a.zav&proto=Private3"},
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, expected);
}

struct Consumer {
    using Frames = std::vector<Bytes>;

    [[nodiscard]] bool getsMore() const
    {
        // The count is taken before the wait, so frames that came earlier do not satisfy it.
        return frames.waitUntil([before = frames.get().size()](const Frames& all) { return all.size() > before; });
    }

    Watched<Frames> frames;
    Watched<int> ends;
    // The callback holds the address of its own Consumer, so a Consumer must stay where it was
    // built and outlive its registration; a copy would still report to the first one.
    const IStreamSource::Proc proc = [this](const Memory::CPacket& packet) {
        if (packet.valid())
            frames.update([&](Frames& all) { all.push_back(copyOf(packet.view())); });
        else
            ends.update([](int& count) { ++count; });
    };
};

class RtspStreams : public testing::Test {
protected:
    RtspStreams()
    {
        NetFramework::StartThreadPool(4);
        InitStreamAppComponentLibrary();
    }

    auto live(int port, const std::string& password = "secret") const
    {
        return open(CRtspRealStream::kClassId, port, password, 0, 0);
    }

    // The trailing arguments choose what is opened: two numbers for a channel and its subtype, or
    // a string for a file name.
    template <class... Which>
    static Component::TComPtr<IStreamSource> open(Component::ClassID classId, int port, const std::string& password,
                                                  const Which&... which)
    {
        const Component::ServerInfo server{
            .address = "127.0.0.1", .port = uint16_t(port), .userName = "ann", .password = password};
        return Component::getComponentInstance<IStreamSource>(classId, server, which..., "Zarvo3");
    }

    const ClipOptions clip{.video = {.frames = 25}, .loops = 60};
    ClipCamera camera{clip, "", "--user ann --password secret"};
    Consumer consumer;
};

TEST_F(RtspStreams, ALiveStreamIsSharedByAtMost128AndStartsAgainAfterTheLast)
{
    const auto stream = live(camera.port());
    EXPECT_EQ(live(camera.port()).get(), stream.get());
    std::vector<Consumer> others(127);
    // Starting the same consumer twice succeeds but fills one place: with the 127 others that
    // makes 128, and the next one is refused. One stop removes it again, so the later stop answers
    // false.
    ASSERT_TRUE(stream->start(consumer.proc) && stream->start(consumer.proc));
    for (const Consumer& other : others)
        ASSERT_TRUE(stream->start(other.proc));
    EXPECT_FALSE(stream->start(Consumer().proc));
    EXPECT_TRUE(stream->stop(consumer.proc));
    EXPECT_TRUE(others.back().getsMore());
    for (const Consumer& other : others)
        EXPECT_TRUE(stream->stop(other.proc));
    EXPECT_TRUE(camera.waitForViewerToLeave());
    EXPECT_FALSE(stream->stop(consumer.proc));

    Json::Value options;
    options["TransType"] = "RtpOverRtsp";
    options["Multicast"] = true;
    EXPECT_FALSE(stream->setOption(options));
    options["TransType"] = "RtpOverUdp";
    options["Multicast"] = false;
    EXPECT_TRUE(stream->setOption(options));
    ASSERT_TRUE(stream->start(consumer.proc));
    EXPECT_TRUE(consumer.getsMore());
    EXPECT_TRUE(stream->forceIFrame());
    EXPECT_EQ(consumer.ends.get(), 0);
}

TEST_F(RtspStreams, AFailureIsOneEmptyPacketAndKeepsNewConsumersOut)
{
    const auto stream = live(camera.port(), "guess");
    EXPECT_NE(live(camera.port()).get(), stream.get());
    // start() succeeds although the password is wrong, because the login is answered later; the
    // refusal then arrives as the empty packet.
    ASSERT_TRUE(stream->start(consumer.proc));
    ASSERT_TRUE(consumer.ends.waitFor(1));
    int error = 0;
    EXPECT_TRUE(stream->getState(error));
    EXPECT_EQ(error, int(RtspClientError::Unauthorized));
    EXPECT_FALSE(stream->start(Consumer().proc));
}

TEST_F(RtspStreams, ARecordingTakesItsCommandsOneByOneInOrder)
{
    const WireTap tap("127.0.0.1", camera.port());
    const int port = std::stoi(tap.url().substr(tap.url().rfind(':') + 1));
    const auto stream = open(CRtspFileStream::kClassId, port, "secret", std::string("a.zav"));
    const auto frames = zvavFrames(clip);
    ASSERT_TRUE(stream->start(consumer.proc));
    EXPECT_TRUE(stream->seekBySeconds(10, IStreamSource::Origin::Begin));
    EXPECT_TRUE(stream->seek(1, IStreamSource::Origin::Begin));
    EXPECT_FALSE(stream->resume());
    EXPECT_TRUE(stream->pause());
    EXPECT_FALSE(stream->pause());
    EXPECT_TRUE(stream->setSpeed(4));
    EXPECT_TRUE(stream->seekByTime({2024, 5, 17, 10, 0, 58}));
    EXPECT_TRUE(stream->resume());
    ASSERT_TRUE(consumer.ends.waitFor(1));

    const std::string sent = tap.toServer();
    const std::regex kOfInterest("PAUSE|PLAY|npt=10|byte=1-|clock=20240517T100058|Speed: 4");
    // The first PLAY is the start. Each of the two seeks while playing sends a PAUSE and a PLAY
    // with its new range. The speed and the time set during the pause send nothing by themselves;
    // they travel in the PLAY of resume(), in either order, hence the two open places.
    EXPECT_THAT(std::vector<std::string>(std::sregex_token_iterator(sent.begin(), sent.end(), kOfInterest), {}),
                ElementsAre("PLAY", "PAUSE", "PLAY", "npt=10", "PAUSE", "PLAY", "byte=1-", "PAUSE", "PLAY", _, _))
        << sent;
    const auto got = consumer.frames.get();
    ASSERT_GE(got.size(), 50U);
    // Seeking to second 58 leaves two of the 60 loops, 2 * 25 = 50 frames, and these must be the
    // clip's last. Fewer than 500 of its 1500 frames in all shows that the seeks skipped the rest.
    EXPECT_TRUE(std::equal(got.end() - 50, got.end(), frames.end() - 50));
    EXPECT_LT(got.size(), 500U);
    Infra::CTime time;
    EXPECT_TRUE(stream->getTime(time));
    EXPECT_EQ(time, Infra::CTime(2024, 5, 17, 10, 0, 59));
}

} // namespace
