#include "infra/Timer.h"

#include "infra/Semaphore.h"
#include "infra/Thread.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace Zarvo::Infra {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kNeverMs = 3'600'000;

struct Timer : testing::Test {
    const CTimer::Proc add = [this](unsigned long value) { sum.update([&](unsigned long& held) { held += value; }); };
    const CTimer::Proc block = [this](unsigned long value) {
        add(value);
        leave.pend();
    };
    Zarvo::Test::Watched<unsigned long> sum;
    CSemaphore leave;
};

TEST_F(Timer, FiresOnceWithItsParameterAfterTheDelay)
{
    CTimer timer("Once");
    ASSERT_TRUE(timer.Start(add, kNeverMs, 0, 1));
    ASSERT_TRUE(timer.Start(add, 20, 0, 7));
    EXPECT_TRUE(sum.waitFor(7));
    EXPECT_FALSE(timer.cancel());
}

TEST_F(Timer, CancelFiresOnlyAOneShotTimerOnRequest)
{
    CTimer timer("Cancel");
    timer.Start(add, kNeverMs, 0, 1);
    EXPECT_TRUE(timer.cancel(false));
    timer.Start(add, kNeverMs, kNeverMs, 2);
    EXPECT_TRUE(timer.cancel(true));
    timer.Start(add, kNeverMs, 0, 4);
    EXPECT_TRUE(timer.cancel(true));
    EXPECT_FALSE(timer.cancel(true));
    timer.Stop();
    EXPECT_EQ(sum.get(), 4u);
}

TEST_F(Timer, ASlowCallbackLosesItsOwnFiringsAndDelaysNoOthers)
{
    CTimer slow("Slow");
    ASSERT_TRUE(slow.Start(block, 0, 10, 1));
    EXPECT_FALSE(slow.Start(block, 0, 10, 1));

    Zarvo::Test::Watched<int> ticks;
    CTimer quick("Quick");
    quick.Start([&](unsigned long) { ticks.update([](int& count) { ++count; }); }, 10, 10);
    EXPECT_TRUE(ticks.waitUntil([](int count) { return count >= 5; }));

    auto stopped = std::async(std::launch::async, [&] { return slow.Stop(); });
    EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
    slow.cancel();
    leave.post();
    EXPECT_TRUE(stopped.get());
    EXPECT_EQ(sum.get(), 1u);
}

TEST_F(Timer, TheCallbackMayDestroyItsTimer)
{
    auto timer = std::make_unique<CTimer>("Last");
    const auto destroy = [&](unsigned long) {
        leave.pend();
        timer.reset();
        add(1);
    };
    timer->Start(destroy, 0, 10);
    leave.post();
    EXPECT_TRUE(sum.waitFor(1));
}

TEST_F(Timer, ReusesItsThreads)
{
    const auto pooledThreads = [] {
        return std::ranges::count(ThreadManagerInternal::instance().runningThreads(), "[Pooled]",
                                  &ThreadManagerInternal::Entry::name);
    };
    const auto before = pooledThreads();
    CTimer timer("Again");
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(timer.Start(add, 0, 0, 1));
        timer.Stop();
    }
    EXPECT_EQ(sum.get(), 30u);
    EXPECT_LE(pooledThreads(), before + 2);
}

} // namespace
} // namespace Zarvo::Infra
