#include "platform/Alarm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace Zarvo::Platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// How long a wait took that began now.
Clock::duration waitOn(Alarm& alarm)
{
    const auto begun = Clock::now();
    EXPECT_TRUE(alarm.wait());
    return Clock::now() - begun;
}

TEST(Alarm, RingsOnceItsDelayHasPassedAndTheLastSettingHolds)
{
    Alarm alarm;
    ASSERT_TRUE(alarm.open());

    alarm.ringIn(30ms);
    EXPECT_GE(waitOn(alarm), 29ms);

    // Not positive is at once, not never; a ring that came before the wait is not lost.
    alarm.ringIn(0ms);
    std::this_thread::sleep_for(5ms);
    EXPECT_LT(waitOn(alarm), 1s);
    alarm.ringIn(-5ms);
    EXPECT_LT(waitOn(alarm), 1s);

    // A nearer setting replaces a farther one, from another thread while the wait has begun.
    alarm.ringIn(1h);
    auto setter = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(20ms);
        alarm.ringIn(1ms);
    });
    EXPECT_LT(waitOn(alarm), 1s);
    setter.get();
}

} // namespace
} // namespace Zarvo::Platform
