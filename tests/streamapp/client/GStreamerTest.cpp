/*
 * Plays streams from a GStreamer RTSP server through the flat client API. Each test starts a peer,
 * starts a FlatClient on the peer's URL and then waits on what the client records: its frames and
 * its state codes. Pictures are compared with the source clip as lists of MD5s, so a lost,
 * repeated or damaged picture shows. Talk goes the other way, and the file that the peer writes is
 * compared with the samples sent.
 */
#include "streamapp/client/FlatClient.h"
#include "support/Files.h"
#include "support/GstRtspPeer.h"

#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;

namespace {

VideoOptions clip(VideoCodec codec, int frames)
{
    return {.codec = codec, .frames = frames};
}

// Counts the frames whose header marks them as video. The parsed header is dereferenced at once,
// so the frames passed in must all begin with a header that can be parsed.
size_t countPictures(const Frames& frames)
{
    return std::ranges::count_if(frames,
                                 [](const Bytes& frame) { return MediaBase::parseZVAVHeader(frame)->isVideo(); });
}

class GStreamerStream : public testing::TestWithParam<std::tuple<VideoCodec, int>> {};

TEST_P(GStreamerStream, ArrivesWithTheSourcesPicturesAndSound)
{
    const auto [codec, transport] = GetParam();
    const VideoOptions video = clip(codec, 25);
    const Bytes tone = readFile(toneFixture("alaw", 8000, 1));
    GstRtspPeer peer({.video = video});
    FlatClient client({.transport = transport});
    ASSERT_EQ(client.start(peer.url()), 0);

    // A packet without the marker bit is a frame only once the next has come, so the last of the sound stays behind.
    constexpr size_t kMaxPacketSize = 1400;
    // Waits for the exact number of pictures, but for sound up to one packet short: for a tone of
    // 8000 bytes, 6600 would do.
    EXPECT_TRUE(client.frames.waitUntil([&](const Frames& frames) {
        return countPictures(frames) == 25 && audioOf(frames).size() + kMaxPacketSize >= tone.size();
    }));
    EXPECT_EQ(pictureMd5s(videoOf(client.frames.get()), codec), pictureMd5s(videoFixture(video)));
    EXPECT_TRUE(asText(tone).starts_with(asText(audioOf(client.frames.get()))));
    // State 1 is streamClientFailed, so the regular end of this stream arrives under the same code
    // as a failure.
    EXPECT_EQ(client.statesUntil(streamClientFailed), (States{2, 4, 1})) << "the RTCP BYE ends it";
}

INSTANTIATE_TEST_SUITE_P(Transports, GStreamerStream,
                         testing::Combine(testing::Values(VideoCodec::H264, VideoCodec::H265),
                                          testing::Values(0, 1, 3)));

TEST(GStreamerServer, LetsInTheRightPasswordOnly)
{
    for (const char* auth : {"basic", "digest"}) {
        SCOPED_TRACE(auth);
        // The colon and the at sign are also separators in the user part of a URL, so this
        // password shows that both survive on the way to the server.
        GstRtspPeer peer({.auth = auth, .password = "se:cr@t"});
        FlatClient right;
        right.start(peer.url("viewer:se:cr@t"));
        EXPECT_EQ(right.statesUntil(streamClientPlaying), (States{2, 4}));
        right.framesUntil(1);

        for (const char* credentials : {"viewer:wrong", ""}) {
            FlatClient wrong;
            wrong.start(peer.url(credentials));
            // A refused login is reported as state 3 twice before the failure, both for a wrong
            // password and for no credentials.
            EXPECT_EQ(wrong.statesUntil(streamClientFailed), (States{3, 3, 1}));
        }
    }
}

TEST(GStreamerServer, PausesResumesSeeksAndIsTornDown)
{
    // At 25 pictures a second this clip lasts 30 seconds, so the later jump to second 29 leaves
    // the last 25 pictures.
    const VideoOptions video = clip(VideoCodec::H264, 750);
    const auto source = pictureMd5s(videoFixture(video));
    GstRtspPeer peer({.video = video, .audio = false});
    FlatClient client;
    client.start(peer.url());
    client.framesUntil(5);

    stream_client_pause(client.handle);
    client.statesUntil(streamClientPaused);
    // Counted after the pause is reported, so that the five further frames have to come from the
    // resumed stream.
    const size_t beforePause = client.frames.get().size();
    client.play(-1);
    const auto resumed = pictureMd5s(videoOf(client.framesUntil(beforePause + 5)), video.codec);
    // The frames gathered since the start must form an unbroken beginning of the clip, which shows
    // that the pause neither dropped nor repeated a picture.
    EXPECT_TRUE(std::ranges::equal(resumed, std::span(source).first(resumed.size())));

    client.play(29);
    // Here 6 is the pause, the two 4s after it are the resume and the jump, and 1 is the end of
    // the stream.
    EXPECT_EQ(client.statesUntil(streamClientFailed), (States{2, 4, 6, 4, 4, 1}));
    const auto all = pictureMd5s(videoOf(client.frames.get()), video.codec);
    // Without this, a client that ignored the jump and played to the end would pass the next
    // check.
    EXPECT_LT(all.size(), source.size());
    EXPECT_TRUE(std::ranges::equal(std::span(all).last(25), std::span(source).last(25)));

    stream_client_stop(client.handle);
    EXPECT_TRUE(peer.waitForRequest("TEARDOWN"));
}

TEST(GStreamerServer, HearsTalkOnItsOnvifBackChannel)
{
    for (const int transport : {streamClientTcp, streamClientUdp}) {
        SCOPED_TRACE(transport);
        const TempDir folder;
        const std::string heard = folder.file("talk.alaw");
        GstRtspPeer peer({.video = clip(VideoCodec::H264, 750), .audio = false, .talkFile = heard});
        FlatClient client({.transport = transport, .mode = streamClientTalk, .start = -1});
        client.start(peer.url());
        ASSERT_EQ(client.statesUntil(streamClientPlaying), (States{2, 4}));

        const Bytes samples = noise(10 * 320);
        for (size_t at = 0; at < samples.size(); at += 320) {
            // The last argument grows by 40 with each frame, which is how many milliseconds 320
            // bytes of G.711 last at 8000 samples a second.
            const Bytes frame = talkFrame(ByteView(samples).subspan(at, 320), uint16_t(at / 8));
            stream_client_send_data(client.handle, frame.data(), int(frame.size()));
        }
        // The samples are noise, so a frame that is lost, doubled or out of order cannot go
        // unnoticed in this comparison.
        EXPECT_TRUE(eventually([&] { return readFile(heard) == samples; })) << readFile(heard).size();
    }
}

} // namespace
