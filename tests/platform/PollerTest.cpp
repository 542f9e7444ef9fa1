#include "platform/Poller.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace Zarvo::Platform {
namespace {

using namespace std::chrono_literals;

struct SocketPair {
    SocketPair()
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        near.reset(ends[0]);
        far.reset(ends[1]);
    }

    FileDescriptor near;
    FileDescriptor far;
};

struct PollerTest : testing::Test {
    void SetUp() override { ASSERT_TRUE(poller.open()); }

    std::vector<Poller::Event> waitFor(int timeoutMs)
    {
        std::vector<Poller::Event> events;
        EXPECT_TRUE(poller.wait(timeoutMs, events));
        return events;
    }

    Poller poller;
};

TEST_F(PollerTest, ReportsADescriptorOnceUntilItIsRearmed)
{
    SocketPair pair;
    ASSERT_EQ(poller.add(pair.near.get(), Poller::kReadable, 7), Poller::AddResult::Added);
    EXPECT_TRUE(waitFor(0).empty());

    ASSERT_EQ(::write(pair.far.get(), "x", 1), 1);
    const auto events = waitFor(1000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].token, 7u);
    EXPECT_EQ(events[0].readiness, Poller::kReadable);

    EXPECT_TRUE(waitFor(0).empty()) << "the byte is still unread, but the descriptor rests";
    ASSERT_TRUE(poller.rearm(pair.near.get(), Poller::kReadable, 8));
    const auto again = waitFor(0);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].token, 8u);
}

TEST_F(PollerTest, ReportsAHangUpThatWasNotAskedFor)
{
    SocketPair pair;
    ASSERT_EQ(poller.add(pair.near.get(), Poller::kWritable, 3), Poller::AddResult::Added);
    ASSERT_EQ(waitFor(1000).size(), 1u);
    pair.far.reset();
    ASSERT_TRUE(poller.rearm(pair.near.get(), 0, 3));
    const auto events = waitFor(1000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].readiness & Poller::kHungUp);
}

TEST_F(PollerTest, AWakeEndsTheCurrentWaitOrElseTheNext)
{
    poller.wake();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitFor(10'000).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "a wake before the wait counts";

    std::thread waker([&] {
        std::this_thread::sleep_for(50ms);
        poller.wake();
    });
    EXPECT_TRUE(waitFor(-1).empty());
    waker.join();
}

TEST_F(PollerTest, ADescriptorNumberThatIsReusedIsWatchedAnew)
{
    SocketPair first;
    const int number = first.near.get();
    ASSERT_EQ(poller.add(number, Poller::kReadable, 1), Poller::AddResult::Added);
    EXPECT_EQ(poller.add(number, Poller::kReadable, 1), Poller::AddResult::AlreadyWatched);
    EXPECT_EQ(poller.add(-1, Poller::kReadable, 1), Poller::AddResult::Failed);

    SocketPair second;
    first.near.reset();
    ASSERT_EQ(::dup2(second.near.get(), number), number);
    const FileDescriptor reused(number);
    EXPECT_EQ(poller.add(number, Poller::kReadable, 2), Poller::AddResult::Added);
    EXPECT_FALSE(poller.rearm(first.far.get(), Poller::kReadable, 3)) << "never watched";
}

} // namespace
} // namespace Zarvo::Platform
