#include "platform/Alarm.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace Zarvo::Platform {

bool Alarm::open()
{
    if (!m_timer)
        m_timer.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
    return static_cast<bool>(m_timer);
}

void Alarm::ringIn(std::chrono::microseconds delay)
{
    // A setting of zero would disarm it; one nanosecond rings at once.
    const int64_t nanoseconds = std::max<int64_t>(1, std::chrono::nanoseconds(delay).count());
    const itimerspec setting{
        .it_interval = {}, .it_value = {.tv_sec = nanoseconds / 1'000'000'000, .tv_nsec = nanoseconds % 1'000'000'000}};
    ::timerfd_settime(m_timer.get(), 0, &setting, nullptr);
}

bool Alarm::wait()
{
    uint64_t rings = 0;
    for (;;) {
        if (::read(m_timer.get(), &rings, sizeof rings) == sizeof rings)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace Zarvo::Platform
