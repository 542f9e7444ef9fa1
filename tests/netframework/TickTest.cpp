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

/// Asks for its ticks: by input on one end of a connection, which it drains, or by wantTick().
struct OnDemand final : Counting<CMediaStreamReceiver> {
    OnDemand() { tickOnDemand(); }
    ~OnDemand() override { closeAndWait(); }

    void watch(CSockStream& end) { sock = &end; }
    void ask()
    {
        askedAt = Infra::CTime::elapsedUs();
        wantTick();
    }

    int handle_receive() override
    {
        tickedAt.push_back(Infra::CTime::elapsedUs());
        if (sock) {
            received += receive(*sock);
            EXPECT_TRUE(awaitInput(*sock));
        }
        return count();
    }

    [[nodiscard]] bool ticksReach(int count) const
    {
        return ticks.waitUntil([count](int now) { return now >= count; });
    }

    /// Whether the ticks stay at `count` for a while.
    [[nodiscard]] bool restsAt(int count) const
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return ticks.get() == count;
    }

    CSockStream* sock = nullptr;
    std::atomic<uint64_t> askedAt = 0;
    std::vector<uint64_t> tickedAt; ///< the receiving thread's, read once it rests
    std::string received;
};

TEST(TickGrid, MakesUpForALateTickButNotForALongSleep)
{
    TickGrid grid(0, 1000);
    EXPECT_EQ(grid.advance(1300, 1300), 700);
    EXPECT_EQ(grid.advance(3500, 3500), -500);
    EXPECT_EQ(grid.advance(3500, 3500), 500);
    EXPECT_EQ(grid.advance(34'250, 34'250), 1000);
    EXPECT_EQ(grid.advance(35'350, 35'350), 900);
    // After a rest the grid goes on from its first tick still to come, in its old step.
    EXPECT_EQ(grid.skipPast(35'300), 950);
    EXPECT_EQ(grid.skipPast(98'600), 650);
    EXPECT_EQ(grid.skipPast(99'250), 1000);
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

TEST(MediaStreamReceiver, OneOnDemandRestsUntilInputOrAWishAndIsServedOnTheNextTick)
{
    Connection connection;
    OnDemand receiver;
    receiver.watch(connection.server);
    receiver.StartReceive();
    ASSERT_TRUE(receiver.ticksReach(1));
    EXPECT_TRUE(receiver.restsAt(1)) << "nothing asked for a second tick";

    const uint64_t sent = Infra::CTime::elapsedUs();
    ASSERT_EQ(connection.client.Send("rtcp"), 4);
    ASSERT_TRUE(receiver.ticksReach(2));
    EXPECT_TRUE(receiver.restsAt(2));
    receiver.ask();
    ASSERT_TRUE(receiver.ticksReach(3));
    EXPECT_TRUE(receiver.restsAt(3));

    // Stopped, it keeps its wish for the tick after it starts again.
    EXPECT_EQ(receiver.StopReceive(), 0);
    ASSERT_EQ(connection.client.Send("rr"), 2);
    EXPECT_TRUE(receiver.restsAt(3));
    EXPECT_EQ(receiver.StartReceive(), 0);
    ASSERT_TRUE(receiver.ticksReach(4));
    EXPECT_TRUE(receiver.restsAt(4));
    EXPECT_EQ(receiver.received, "rtcprr");

    // Each was served by a tick after it came, and not by one a second later: a loaded machine delays a tick by
    // some hundred milliseconds at most, while a receiver that missed its wake would rest until the next input.
    // Where on the 20 ms grid a tick after a rest falls is the grid's own test above: the thread's wake-ups
    // here come as late as the machine lets them.
    constexpr uint64_t kServedWithinUs = 750'000;
    const std::vector<uint64_t> ticks = receiver.tickedAt;
    ASSERT_EQ(ticks.size(), 4U);
    EXPECT_GE(ticks[1], sent);
    EXPECT_LT(ticks[1] - sent, kServedWithinUs);
    EXPECT_GE(ticks[2], receiver.askedAt.load());
    EXPECT_LT(ticks[2] - receiver.askedAt, kServedWithinUs);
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
