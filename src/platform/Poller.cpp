#include "platform/Poller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <array>
#include <cerrno>
#include <span>
#include <utility>

namespace Zarvo::Platform {

namespace {

constexpr uint64_t kWakeUpToken = 0;
constexpr size_t kEventsPerWait = 256;

constexpr std::pair<unsigned, uint32_t> kSystemBits[] = {
    {Poller::kReadable, EPOLLIN}, {Poller::kWritable, EPOLLOUT}, {Poller::kUrgent, EPOLLPRI},
    {Poller::kFailed, EPOLLERR},  {Poller::kHungUp, EPOLLHUP},
};

bool watchOnce(int epoll, int operation, int descriptor, unsigned interest, uint64_t token)
{
    epoll_event event = {.events = EPOLLONESHOT, .data = {.u64 = token}};
    for (const auto& [ours, theirs] : kSystemBits) {
        if (interest & ours)
            event.events |= theirs;
    }
    return ::epoll_ctl(epoll, operation, descriptor, &event) == 0;
}

unsigned readinessOf(uint32_t events)
{
    unsigned readiness = 0;
    for (const auto& [ours, theirs] : kSystemBits) {
        if (events & theirs)
            readiness |= ours;
    }
    return readiness;
}

} // namespace

bool Poller::open()
{
    if (m_epoll)
        return true;
    FileDescriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    FileDescriptor wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    epoll_event event = {.events = EPOLLIN, .data = {.u64 = kWakeUpToken}};
    if (!epoll || !wakeUp || ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, wakeUp.get(), &event) != 0)
        return false;
    m_epoll = std::move(epoll);
    m_wakeUp = std::move(wakeUp);
    return true;
}

Poller::AddResult Poller::add(int descriptor, unsigned interest, uint64_t token)
{
    if (watchOnce(m_epoll.get(), EPOLL_CTL_ADD, descriptor, interest, token))
        return AddResult::Added;
    return errno == EEXIST ? AddResult::AlreadyWatched : AddResult::Failed;
}

bool Poller::rearm(int descriptor, unsigned interest, uint64_t token)
{
    return watchOnce(m_epoll.get(), EPOLL_CTL_MOD, descriptor, interest, token);
}

void Poller::remove(int descriptor)
{
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, descriptor, nullptr);
}

void Poller::wake()
{
    ::eventfd_write(m_wakeUp.get(), 1);
}

bool Poller::wait(int timeoutMs, std::vector<Event>& events)
{
    events.clear();
    std::array<epoll_event, kEventsPerWait> ready;
    const int count = ::epoll_wait(m_epoll.get(), ready.data(), static_cast<int>(ready.size()), timeoutMs);
    if (count < 0)
        return errno == EINTR;
    for (const epoll_event& event : std::span(ready).first(count)) {
        eventfd_t wakeUps = 0;
        if (event.data.u64 == kWakeUpToken)
            ::eventfd_read(m_wakeUp.get(), &wakeUps);
        else
            events.push_back({event.data.u64, readinessOf(event.events)});
    }
    return true;
}

} // namespace Zarvo::Platform
