#include "infra/Thread.h"

#include "infra/Lock.h"
#include "infra/Semaphore.h"
#include "infra/TlsSlot.h"
#include "platform/Host.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sched.h>
#include <sys/resource.h>

namespace Zarvo::Infra {
namespace {

using namespace std::chrono_literals;

void loop(CThread* thread)
{
    while (thread->looping())
        CThread::sleep(1);
}

TEST(Thread, StartsStopsAndStartsAgain)
{
    std::atomic<int> ended = 0;
    CThreadLite thread(
        [&](CThread* self) {
            loop(self);
            CThread::sleep(20);
            ++ended;
        },
        nullptr);
    EXPECT_EQ(thread.getThreadName(), "Nonamed");
    EXPECT_EQ(thread.getThreadID(), -1);
    EXPECT_FALSE(thread.DestroyThread());
    EXPECT_FALSE(thread.cancelThread());

    ASSERT_TRUE(thread.CreateThread());
    EXPECT_FALSE(thread.CreateThread());
    EXPECT_FALSE(thread.isThreadOver());
    EXPECT_TRUE(thread.cancelThread());
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_EQ(ended, 1) << "the new run waits for the old one";

    EXPECT_TRUE(thread.DestroyThread());
    EXPECT_EQ(ended, 2);
    EXPECT_TRUE(thread.isThreadOver());
    EXPECT_FALSE(thread.DestroyThread());
}

TEST(Thread, IsKnownByNameWhileItRuns)
{
    const auto isListed = [](int id) {
        return std::ranges::count(ThreadManagerInternal::instance().runningThreads(), id,
                                  &ThreadManagerInternal::Entry::id) == 1;
    };
    CThreadLite thread(loop, "0123456789012345678901234567890123456789");
    EXPECT_EQ(thread.getThreadName(), "0123456789012345678901234567890");
    thread.CreateThread();
    ASSERT_TRUE(Zarvo::Test::eventually([&] { return isListed(thread.getThreadID()); }));
    thread.setThreadName("Renamed");
    std::string shown;
    std::ifstream("/proc/self/task/" + std::to_string(thread.getThreadID()) + "/comm") >> shown;
    EXPECT_EQ(shown, "Renamed");
    thread.DestroyThread();
    EXPECT_FALSE(isListed(thread.getThreadID()));
}

TEST(Thread, TheDestructorWaitsForABodyThatStoppedItself)
{
    CSemaphore stopped;
    bool ended = false;
    {
        CThreadLite thread(
            [&](CThread* self) {
                EXPECT_TRUE(self->DestroyThread());
                EXPECT_FALSE(self->looping());
                stopped.post();
                CThread::sleep(20);
                ended = true;
            },
            "Self");
        thread.CreateThread();
        stopped.pend();
    }
    EXPECT_TRUE(ended);
}

TEST(Thread, TheBodyMayDestroyItsObject)
{
    CSemaphore started;
    CSemaphore destroyed;
    std::unique_ptr<CThreadLite> thread;
    const auto body = [&](CThread*) {
        started.pend();
        thread.reset();
        destroyed.post();
    };
    thread = std::make_unique<CThreadLite>(body, "Last");
    thread->CreateThread();
    started.post();
    EXPECT_EQ(destroyed.pend(30'000), 0);
}

TEST(Thread, MapsPrioritiesOntoTheSystemsLevels)
{
    using enum Platform::ThreadPriority;
    const std::pair<int, Platform::ThreadPriority> cases[] = {
        {5, TimeCritical}, {6, Highest},      {59, Highest},     {60, AboveNormal}, {63, AboveNormal}, {64, Normal},
        {68, Normal},      {69, BelowNormal}, {72, BelowNormal}, {73, Lowest},      {126, Lowest},     {127, Idle}};
    for (const auto& [priority, level] : cases)
        EXPECT_EQ(CThread::systemPriority(priority, CThread::Policy::Normal), level) << priority;
    EXPECT_EQ(CThread::systemPriority(127, CThread::Policy::RealTime), TimeCritical);
}

TEST(Thread, RunsEvenWhenItsPriorityIsRefused)
{
    const auto runUnprivileged = [] {
        constexpr uid_t kNobody = 65534;
        const rlimit none{};
        if (setrlimit(RLIMIT_NICE, &none) != 0 || (geteuid() == 0 && setuid(kNobody) != 0))
            _exit(1);
        bool refused = false;
        CThreadLite thread(
            [&](CThread*) { refused = !Platform::setCurrentThreadPriority(Platform::ThreadPriority::TimeCritical); },
            "Urgent", CThread::kPriorityHighest);
        const bool created = thread.CreateThread();
        thread.stopAndWait();
        _exit(created && refused ? 0 : 2);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUnprivileged(), testing::ExitedWithCode(0), "");
}

TEST(Thread, CanBeBoundToAnyProcessorThatTheProcessHas)
{
    std::thread([] {
        EXPECT_FALSE(Platform::setCurrentThreadAffinity(Platform::processorCount()));
        EXPECT_TRUE(Platform::setCurrentThreadAffinity(Platform::processorCount() - 1));
        EXPECT_TRUE(Platform::setCurrentThreadAffinity(0));
        cpu_set_t bound;
        ASSERT_EQ(sched_getaffinity(0, sizeof bound, &bound), 0);
        EXPECT_EQ(CPU_COUNT(&bound), 1);
    }).join();
}

TEST(Lock, IsFreeOnlyAfterAsManyLeavesAsEntries)
{
    CLock lock;
    lock.enter();
    lock.enter();
    lock.leave();
    auto other = std::async(std::launch::async, [&] { const CLockGuard guard(lock); });
    EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
    lock.leave();
    EXPECT_EQ(other.wait_for(Zarvo::Test::kPatience), std::future_status::ready);
}

TEST(Semaphore, CountsBetweenZeroAndTheLargestInt)
{
    CSemaphore semaphore(1);
    EXPECT_EQ(semaphore.post(), 0);
    EXPECT_EQ(semaphore.tryPend(), 0);
    EXPECT_EQ(semaphore.pend(), 0);
    EXPECT_EQ(semaphore.tryPend(), -1);
    EXPECT_EQ(semaphore.pend(5), -1);
    EXPECT_EQ(CSemaphore(0x7FFFFFFF).post(), -1);
}

TEST(TlsSlot, KeepsOneValuePerThread)
{
    CTlsSlot slot;
    void* value = &slot;
    ASSERT_TRUE(slot.set(value));
    std::thread([&] { EXPECT_TRUE(slot.get(value)); }).join();
    EXPECT_EQ(value, nullptr);
    EXPECT_TRUE(slot.get(value));
    EXPECT_EQ(value, &slot);
}

} // namespace
} // namespace Zarvo::Infra
