#include "Fixtures.h"

#include "infra/Time.h"
#include "netframework/MediaStreamReceiver.h"
#include "netframework/NTimer.h"

namespace Zarvo::NetFramework {
namespace {

/// Counts the ticks of a timer event or a receiver.
template <typename Base>
class Counting : public Base {
public:
    Counting() { EXPECT_EQ(StartThreadPool(4, true), 0); }

    [[nodiscard]] bool ticksOn(int count = 2) const
    {
        return ticks.waitUntil([goal = ticks.get() + count](int now) { return now >= goal; });
    }

    Watched<int> ticks;
    Watched<bool> closed;
    Watched<std::thread::id> thread;

protected:
    int count()
    {
        EXPECT_FALSE(closed.get());
        thread.set(std::this_thread::get_id());
        ticks.update([](int& now) { ++now; });
        return 0;
    }

    void closeAndWait()
    {
        this->Close();
        EXPECT_TRUE(closed.waitFor(true));
    }

private:
    int handle_close(CNetHandler* /*self*/) override
    {
        closed.set(true);
        return 0;
    }
};

struct Event final : Counting<CNTimerEvent> {
    ~Event() override { closeAndWait(); }
    int handle_timer_event() override { return count(); }
};

struct Receiver final : Counting<CMediaStreamReceiver> {
    ~Receiver() override { closeAndWait(); }
    int handle_receive() override { return count(); }
};

TEST(TickGrid, MakesUpForALateTickButNotForALongSleep)
{
    TickGrid grid(0, 1000);
    EXPECT_EQ(grid.advance(1300, 1300), 700);
    EXPECT_EQ(grid.advance(3500, 3500), -500);
    EXPECT_EQ(grid.advance(3500, 3500), 500);
    EXPECT_EQ(grid.advance(34'250, 34'250), 1000);
    EXPECT_EQ(grid.advance(35'350, 35'350), 900);
}

TEST(NTimer, CallsOnlyRunningEventsAndClosesThemAllInTheEnd)
{
    Event steady;
    Event paused;
    CNTimer* timer = CNTimer::Create(5000);
    EXPECT_EQ(steady.Start(), -1) << "it is in no timer";
    EXPECT_EQ(timer->AddEvent(&paused), 0);
    EXPECT_EQ(timer->AddEvent(&steady), 0);
    EXPECT_EQ(steady.Start(), 0);
    EXPECT_EQ(steady.Start(), -1);
    EXPECT_TRUE(steady.ticksOn());
    EXPECT_EQ(paused.ticks.get(), 0);
    EXPECT_EQ(paused.Stop(), -1);

    paused.Start();
    EXPECT_TRUE(paused.ticksOn());
    EXPECT_EQ(paused.Stop(), 0);
    EXPECT_TRUE(steady.ticksOn());
    const int ticksWhenStopped = paused.ticks.get();
    EXPECT_TRUE(steady.ticksOn());
    EXPECT_EQ(paused.ticks.get(), ticksWhenStopped);
    paused.Start();
    EXPECT_TRUE(paused.ticksOn());

    paused.Close();
    EXPECT_TRUE(paused.closed.waitFor(true));
    EXPECT_TRUE(steady.ticksOn());
    timer->Close();
    EXPECT_TRUE(steady.closed.waitFor(true));
}

TEST(NTimer, RefusesAnEventThatWasAddedOrClosed)
{
    Event added;
    Event gone;
    gone.Close();
    EXPECT_TRUE(gone.closed.waitFor(true));
    CNTimer* timer = CNTimer::Create(5000);
    EXPECT_EQ(timer->AddEvent(&added), 0);
    EXPECT_EQ(timer->AddEvent(&added), -1);
    EXPECT_EQ(timer->AddEvent(&gone), -1);
    timer->Close();
}

TEST(MediaStreamReceiver, TicksEvery20MsOnSeparateThreadsWhileStarted)
{
    Receiver first;
    Receiver second;
    EXPECT_EQ(first.StopReceive(), -1);
    const uint64_t start = Infra::CTime::elapsedMs();
    EXPECT_EQ(first.StartReceive(), 0);
    EXPECT_EQ(first.StartReceive(), -1);
    second.StartReceive();
    ASSERT_TRUE(first.ticksOn(12));
    ASSERT_TRUE(second.ticksOn());
    // The grid begins up to 100 ms in the past, which the first ticks catch up with.
    EXPECT_GE(Infra::CTime::elapsedMs() - start, 100U);
    EXPECT_NE(first.thread.get(), second.thread.get());

    EXPECT_EQ(first.StopReceive(), 0);
    ASSERT_TRUE(second.ticksOn());
    const int ticksWhenStopped = first.ticks.get();
    ASSERT_TRUE(second.ticksOn(4));
    EXPECT_LE(first.ticks.get(), ticksWhenStopped + 1) << "one call may have been under way";
    EXPECT_EQ(first.StartReceive(), 0);
    EXPECT_TRUE(first.ticksOn());
}

TEST(MediaStreamReceiver, AHandlerThatRanEmptyServesTheNextReceiver)
{
    for (int round = 0; round < 5; ++round) {
        Receiver receiver;
        receiver.StartReceive();
        ASSERT_TRUE(receiver.ticksOn(1));
    }
}

} // namespace
} // namespace Zarvo::NetFramework
