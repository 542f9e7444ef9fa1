/*
 * Checks what CFrameState reports about sent frames: gaps in the sequence, which go to an observer
 * and the log, and a delay table after every 250 pictures. The tests feed it made-up frames with
 * fixed stage times, so the figures in the table can be worked out by hand. Statistics are steered
 * by settings outside the object, which the test changes between batches while the same object
 * goes on counting.
 */
#include "streamsvr/util/FrameState.h"
#include "LogCapture.h"
#include "infra/Text.h"
#include "support/Files.h"

#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;
using namespace Zarvo::Test;
using testing::HasSubstr;
using testing::Not;

namespace {

// Gathers the events as text, so one comparison covers their number, order and content.
struct Owner : IMediaEventObserver {
    using IMediaEventObserver::onEvent;

    int onEvent(int event, EventParameter* parameter) override
    {
        events += Infra::formatString("%d on %d: %s;", event, parameter->type, parameter->description.c_str());
        return 0;
    }

    std::string events;
};

} // namespace

TEST(FrameState, ReportsAGapOnTheFirstThreeTracksOnly)
{
    LogCapture log;
    Owner owner;
    CFrameState state(&owner);
    // Both channels skip 7. The track is half the channel number, so channel 4 is track 2 and is
    // reported, while channel 6 is track 3 and stays silent.
    for (const int sequence : {5, 6, 8, 9}) {
        for (const int channel : {4, 6})
            EXPECT_EQ(state.onFrameSent({.channel = channel, .sequence = sequence, .frameType = 'P'}), 0);
    }
    EXPECT_EQ(owner.events, "9 on 2: lost frame;");
    EXPECT_THAT(log.take(), HasSubstr("last[6] -> new[8], trackid=2, frametype=P"));

    // Channel 16 would be track 8, which is refused.
    EXPECT_EQ(state.onFrameSent({.channel = 16}), -1);
    EXPECT_THAT(log.take(), HasSubstr("trackid invalid = 8"));
}

TEST(FrameState, ReportsTheDelaysOfEvery250Pictures)
{
    LogCapture log;
    const TempDir folder;
    setFrameStateConfig(FrameStateOption::Statistics, "on");
    setFrameStateConfig(FrameStateOption::Directory, folder.path().c_str());
    // One limit in milliseconds per stage. Only the first stage has one; the second takes 10 ms
    // with a limit of 0 and yet gives no warning.
    setFrameStateConfig(FrameStateOption::Thresholds, "3|0|0|0|0|0|0");

    Owner owner;
    CFrameState state(&owner);
    int sequence = 0;
    // Sends a picture and an audio frame in turn and returns what was logged meanwhile. The
    // sequence runs on between batches, so that no gap arises. The audio frames do not count
    // towards the 250.
    const auto sendPictures = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // The first stage takes 2 and 6 ms in turn, the second 10 ms, the others none.
            const uint64_t start = ++sequence % 2 ? 8 : 4;
            state.onFrameSent({0, sequence, 'P', 20, {start, 10, 20, 20, 20, 20}});
            state.onFrameSent({2, sequence, 'A'});
        }
        return log.take();
    };

    state.onFrameNotComplete({0, 1, 'I'}, 10, 100);
    // The same frame a second time, which the table counts as one repeated send.
    state.onFrameNotComplete({0, 1, 'I'}, 20, 100);
    EXPECT_THAT(sendPictures(249), Not(HasSubstr("Min.")));
    // The 250th picture completes the batch and triggers the table.
    EXPECT_THAT(sendPictures(1),
                testing::AllOf(HasSubstr("Min.     2.00     10.00      0.00"), HasSubstr("Max.     6.00     10.00"),
                               HasSubstr("Avg.     4.00     10.00"), HasSubstr("Dev.     2.00      0.00"),
                               HasSubstr("%       50.00%     0.00%     0.00%"),
                               HasSubstr("Send repeatedly:1, all framecout: 250"),
                               HasSubstr("warn/total 125/250 0/250")));

    setFrameStateConfig(FrameStateOption::Directory, "//");
    setFrameStateConfig(FrameStateOption::Thresholds, "0|0|0|0|0|0|0");
    // The repeat count is back at 0, so it belongs to one batch, and without any limit the warning
    // line is left out.
    EXPECT_THAT(sendPictures(250),
                testing::AllOf(HasSubstr("Send repeatedly:0, all framecout: 250"), Not(HasSubstr("warn/total"))));
    // A null value switches the statistics off, also for the tests that follow.
    setFrameStateConfig(FrameStateOption::Statistics, nullptr);
    EXPECT_THAT(sendPictures(250), Not(HasSubstr("Min.")));

    // The file name contains the observer's address, which keeps the files of different owners
    // apart.
    const Bytes file = readFile(folder.file(Infra::formatString("netStatDump_%p.txt", static_cast<void*>(&owner))));
    EXPECT_THAT(std::string(asText(file)), HasSubstr("\r\nAvg.        4.00      10.00"));
    // A later table added to this file would raise the count, so this also shows that the change
    // of directory took effect.
    EXPECT_EQ(std::ranges::count(file, '\n'), 7);
}
