/*
 * Plays a fake recording through sessions and checks both what the viewer receives and which
 * calls, in which order, reach the recording. `Recording` notes calls as text and hands out
 * pictures when a test asks for them, plus one from inside start(). Its position, `m_next`, ties
 * these together: playOn() moves it on, a seek by time sets it, and getCurTime() tells it in whole
 * seconds, which show up again in the session's replies.
 */
#include "streamsvr/media/SessionRig.h"
#include "streamsvr/media/data/DataSource.h"
#include "streamsvr/packetisation/StreamParser.h"
#include "support/ZvavClip.h"

#include <cmath>

namespace Zarvo::StreamSvr {
namespace {

using Infra::CTime;

const CTime kBegin(2024, 5, 17, 10, 0, 0);

ClockTime clockAt(int second)
{
    return {2024, 5, 17, 10, 0, second};
}

// An end of 0 leaves the range open: npt(1) plays to the end of the file.
MediaRange npt(double start, double end = 0)
{
    return {.type = RangeType::Npt, .nptStart = start, .nptEnd = end};
}

/// Four seconds, or bytes 100 to 5000. Its first frame comes from inside `start`.
class Recording final : public TestSource<IVodStreamSource> {
public:
    int start(const DataProc& proc) override
    {
        TestSource::start(proc);
        // playOn() waits for its thread, so start() returns only after the picture is delivered. A
        // session that held a lock here which its delivery needs would hang.
        playOn(1);
        return 0;
    }

    void destroy() override { note("destroy"); }
    int pause() override { return note("pause"); }
    int resume() override { return note("resume"); }
    bool playRepeat() override { return note("repeat") == 0; }
    int setSpeed(float speed) override { return note("speed " + std::to_string(static_cast<int>(speed))); }

    int getTimeRange(CTime& begin, CTime& end) override
    {
        begin = kBegin;
        end = kBegin + 4;
        return 0;
    }

    int getCurTime(CTime& now) override
    {
        // Whole seconds, cut down: with 30 pictures out, 30 / 25 gives 1.
        now = kBegin + static_cast<int64_t>(m_next / kFramesPerSecond);
        return 0;
    }

    int limitByTime(const CTime& begin, const CTime& end) override { return noteLimit(begin - kBegin, end - kBegin); }

    int seekByTime(const CTime& time) override
    {
        // Second 3 puts `m_next` at picture 75. The note is written by seekByByte(), so both ways
        // of seeking read alike in the log; a seek by byte leaves `m_next` alone.
        m_next = (time - kBegin) * kFramesPerSecond;
        return seekByByte(time - kBegin);
    }

    int getByteRange(int64_t& begin, int64_t& end) override
    {
        begin = 100;
        end = 5000;
        return 0;
    }

    int limitByByte(int64_t begin, int64_t end) override { return noteLimit(begin, end); }
    int seekByByte(int64_t position) override { return note("seek " + std::to_string(position)); }

    /// Delivers the next pictures on a thread of the source's own.
    void playOn(size_t count)
    {
        // Joined at once, so the pictures are delivered when playOn() returns. `m_next` + `count`
        // must not go past the clip's 100 pictures, as subspan() requires.
        std::jthread([&] { push(kVideo, std::span(clip.video).subspan(m_next, count)); }).join();
        m_next += count;
    }

    const Clip clip;

private:
    int noteLimit(int64_t begin, int64_t end)
    {
        return note("limit " + std::to_string(begin) + "-" + std::to_string(end));
    }

    size_t m_next = 0;
};

class RecordedSession : public testing::Test {
protected:
    RecordedSession() { startLibrary(); }

    ~RecordedSession() override
    {
        EXPECT_EQ(recording.use_count(), 1);
        EXPECT_EQ(CStreamParser::liveCount(), 0);
    }

    const std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    const MediaSourceInfo source{.direction = DataDirection::Send,
                                 .sourceType = DataSourceType::Vod,
                                 .sourceId = "file",
                                 .vodCreateProc = [this](const std::string&) { return recording; }};
};

TEST_F(RecordedSession, PlaysPausesSeeksChangesSpeedAndRepeats)
{
    Link link(SessionPacketType::Rtp);
    link.setUp(source);
    MediaPlayResponse preview;
    EXPECT_EQ(link.server.session->getPlayResponseInfo({.range = npt(0)}, preview), 0);
    EXPECT_EQ(std::pair(preview.range.nptStart, preview.range.nptEnd), std::pair(0.0, 4.0));

    const MediaPlayResponse opening = link.server.play({.range = npt(0)});
    EXPECT_EQ(opening.range.nptEnd, 4);
    EXPECT_EQ(opening.tracks[kVideo].ssrc, link.videoSsrc);
    EXPECT_EQ(opening.tracks[kTalk].mediaIndex, kNoMedia);
    // Speed, limit and seek come before start, whose first picture must already be from the chosen
    // place.
    EXPECT_EQ(recording->takeCalls(), "speed 1; limit 0-4; seek 0; enable 0; enable 1; start; ");
    recording->playOn(29);

    // With no range it goes on where it stands.
    EXPECT_EQ(link.server.session->pauseMedia(), 0);
    const MediaPlayResponse resumed = link.server.play({.speed = 2});
    EXPECT_EQ(resumed.range.type, RangeType::Npt);
    EXPECT_EQ(resumed.range.nptStart, 1);
    // 30 pictures are out, one from start() and 29 after it. The reply names the RTP time of the
    // last, 29 steps of 3600 ticks (90000 / 25) after the first.
    EXPECT_EQ(resumed.tracks[kVideo].rtpTimestamp, opening.tracks[kVideo].rtpTimestamp + 29 * 3600);
    EXPECT_EQ(recording->takeCalls(), "pause; speed 2; limit 1-4; resume; ");
    recording->playOn(5);

    EXPECT_EQ(link.server.play({.range = npt(3.5)}).range.nptStart, 3);
    EXPECT_EQ(recording->takeCalls(), "pause; speed 1; limit 3-4; seek 3; resume; ");
    recording->playOn(25);
    recording->raise(streamEventFilePlayComplete);

    // After the end of the file the recording is repeated, not paused and resumed. Of the 50
    // pictures pushed next, 0 and 25 are key frames and get through.
    link.server.play({.range = npt(0, 2), .iFramesOnly = true});
    EXPECT_EQ(recording->takeCalls(), "speed 1; limit 0-2; seek 0; repeat; ");
    recording->playOn(50);

    const auto all = Zarvo::Test::pictureMd5s(Zarvo::Test::videoFixture({.frames = 4 * kFramesPerSecond}));
    // 30 + 5 pictures up to the second pause, 25 from second 3 on, then the two key frames: 62 in
    // all.
    std::vector expected(all.begin(), all.begin() + 35);
    expected.insert(expected.end(), all.begin() + 75, all.end());
    expected.insert(expected.end(), {all[0], all[25]});
    const Frames received = link.client.waitForFrames(kVideo, expected.size());
    EXPECT_EQ(Zarvo::Test::pictureMd5s(Zarvo::Test::joined(bodiesOf(received)), Zarvo::Test::VideoCodec::H264),
              expected);

    link.server.session.reset();
    EXPECT_EQ(recording->takeCalls(), "disable 0; disable 1; stop; destroy; ");
}

TEST_F(RecordedSession, RangesAreFittedToTheFile)
{
    const auto clock = [](ClockTime start, ClockTime end) {
        return MediaRange{.type = RangeType::Clock, .clockStart = start, .clockEnd = end};
    };
    const auto bytes = [](int64_t start, int64_t end) {
        return MediaRange{.type = RangeType::Byte, .byteStart = start, .byteEnd = end};
    };
    // A range is cut to the file and refused if it starts past the end or runs backwards. An end
    // that is not above 0 leaves it open; NaN as a start means the beginning. The seek goes to the
    // start, at negative speed to the end, and is left out at speed 0.
    const struct {
        MediaRange range;
        int speed;
        std::string calls; ///< Empty for a range that is refused.
    } cases[] = {
        {npt(1, 3), 1, "limit 1-3; seek 1"},
        {npt(2, 1e300), 1, "limit 2-4; seek 2"},
        {npt(-1, -1), 1, "limit 0-4; seek 0"},
        {npt(std::nan("")), 1, "limit 0-4; seek 0"},
        {npt(1, 3), -4, "limit 1-3; seek 3"},
        {npt(1), 0, "limit 1-4"},
        {npt(5), 1, ""},
        {npt(3, 2), 1, ""},
        {clock({}, clockAt(2)), 1, "limit 0-2; seek 0"},
        {clock({2001, 1, 1}, clockAt(50)), -1, "limit 0-4; seek 4"},
        {bytes(50, 9000), 1, "limit 100-5000; seek 100"},
        {bytes(200, 9000), -1, "limit 200-5000; seek 5000"},
        {bytes(6000, 0), 1, ""},
    };
    for (const auto& [range, speed, calls] : cases) {
        SCOPED_TRACE(calls);
        Party party;
        ASSERT_EQ(party.session->initDataSource(source), 0);
        // Drops what the party of the case before left in the log when it went.
        recording->takeCalls();
        MediaPlayResponse response;
        EXPECT_EQ(party.session->playMedia({.speed = 1.0 * speed, .range = range}, response),
                  calls.empty() ? CDataSource::kInvalidRange : 0);
        // The speed reaches the recording even when the range is refused.
        EXPECT_EQ(recording->takeCalls(),
                  "speed " + std::to_string(speed) + "; " + calls + (calls.empty() ? "" : "; "));
        if (range.type == RangeType::Clock) {
            EXPECT_EQ(response.range.clockStart, clockAt(0));
        } else if (range.type == RangeType::Byte && !calls.empty()) {
            EXPECT_EQ(response.range.byteEnd, 5000);
        }
    }
}

TEST_F(RecordedSession, AfterAPauseTheRtpClockGoesOnFromWhatTheReplyNamed)
{
    Link link(SessionPacketType::Rtp);
    link.setUp(source);
    link.server.play();
    link.server.session->pauseMedia();
    link.server.play({.range = npt(3)});
    recording->playOn(2);
    const Frames received = link.client.waitForFrames(kVideo, 3);
    // Pictures arrive at 0, 0 and 40 ms: the reply after the pause names the time of the last
    // picture sent, and the first one from second 3 takes it.
    EXPECT_EQ(received.back().getTimestamp() - received.front().getTimestamp(), 40);
}

} // namespace
} // namespace Zarvo::StreamSvr
