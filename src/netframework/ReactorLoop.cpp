// The reactor's threads: leading, and calling the slots.
#include "infra/Time.h"
#include "netframework/NetLog.h"
#include "netframework/Q7Daemon.h"
#include "netframework/Reactor.h"

#include <algorithm>
#include <typeinfo>

namespace Zarvo::NetFramework {

using Platform::Poller;

namespace {

/// A deadline this near is served now, which saves the leader a wait.
constexpr int64_t kDueWithinUs = 2000;
constexpr int64_t kMinWaitUs = 1000;
constexpr int64_t kMaxWaitUs = 2'000'000;

int64_t nowUs()
{
    return static_cast<int64_t>(Infra::CTime::elapsedUs());
}

bool isTracing()
{
    return CQ7Daemon::traceDispatch.load(std::memory_order_relaxed);
}

/// The SockEvent bits that `readiness` means to a socket registered with `mask`.
int eventsOf(unsigned readiness, int mask)
{
    // A reader learns of an error by reading, after the data that came before it.
    const bool failedUnread = (readiness & Poller::kFailed) && !(mask & kReadEvent);
    if ((mask & kExceptionEvent) && ((readiness & Poller::kUrgent) || failedUnread))
        return kExceptionEvent;
    const bool broken = readiness & (Poller::kFailed | Poller::kHungUp);
    return mask & (kReadEvent | kWriteEvent) & (broken ? ~0 : static_cast<int>(readiness));
}

/// Lets go of a lock for a scope.
class Unlocked {
public:
    explicit Unlocked(std::unique_lock<std::mutex>& lock) : m_lock(lock) { m_lock.unlock(); }
    ~Unlocked() { m_lock.lock(); }

private:
    std::unique_lock<std::mutex>& m_lock;
};

template <typename Slot>
int64_t callTraced(CNetHandler& handler, Slot slot, int key, int traceCode)
{
    if (!isTracing())
        return (handler.*slot)(key);
    const int64_t start = nowUs();
    const int64_t result = (handler.*slot)(key);
    CQ7Daemon::Print("the loop using:%lld microsecond,obj:%s,fd:%d,mask:%x\n", static_cast<long long>(nowUs() - start),
                     typeid(handler).name(), key, traceCode);
    return result;
}

struct ReadySlot {
    SockEvent event;
    int (CNetHandler::*slot)(int);
    int traceCode;
};

constexpr ReadySlot kReadySlots[] = {
    {kReadEvent, &CNetHandler::handle_input, 1},
    {kWriteEvent, &CNetHandler::handle_output, 2},
    {kExceptionEvent, &CNetHandler::handle_exception, 3},
};

} // namespace

void Reactor::run(Lane lane)
{
    Lock lock(m_mutex);
    while (true) {
        const Job job = takeJob(lane, lock);
        switch (job.kind) {
        case Job::Kind::Lead:
            lead(lock);
            break;
        case Job::Kind::Ready:
        case Job::Kind::Timeout:
            dispatch(job, lock);
            break;
        case Job::Kind::Deliver:
            deliver(lane, job.handlerId, lock);
            break;
        case Job::Kind::Close:
            finishClose(job.handlerId, lock);
            break;
        }
    }
}

void Reactor::post(Lane lane, const Job& job)
{
    m_queues[lane].jobs.push_back(job);
    rouse(lane);
}

/// Finds a thread for a waiting job: an idle one, or else the leader.
void Reactor::rouse(Lane lane)
{
    if (m_queues[lane].idleThreads > 0)
        m_queues[lane].filled.notify_one();
    else if (lane == kNetLane)
        wakeLeader();
}

void Reactor::wakeLeader()
{
    if (std::exchange(m_leaderAsleep, false))
        m_poller.wake();
}

Reactor::Job Reactor::takeJob(Lane lane, Lock& lock)
{
    JobQueue& queue = m_queues[lane];
    ++queue.idleThreads;
    queue.filled.wait(lock, [&] { return !queue.jobs.empty(); });
    --queue.idleThreads;

    const Job job = queue.jobs.front();
    queue.jobs.pop_front();
    // This job may take long, so the next one must not wait for it.
    if (!queue.jobs.empty())
        rouse(lane);
    return job;
}

void Reactor::lead(Lock& lock)
{
    JobQueue& queue = m_queues[kNetLane];
    const int64_t now = nowUs();
    const int64_t nearest = m_deadlines.empty() ? kNever : m_deadlines.begin()->first;
    const int64_t waitMs = (std::clamp(nearest - now, kMinWaitUs, kMaxWaitUs) + 999) / 1000;
    const bool neededForJobs = !queue.jobs.empty() && queue.idleThreads == 0;
    m_leaderAsleep = !neededForJobs;
    m_leaderWakesAt = now + waitMs * 1000;
    {
        const Unlocked unlocked(lock);
        if (!m_poller.wait(neededForJobs ? 0 : static_cast<int>(waitMs), m_polled)) {
            const int error = errno;
            NET_ERROR("poll failed!%d,%s", error, Platform::errorText(error).c_str());
        }
    }
    m_leaderAsleep = false;

    for (const Poller::Event& polled : m_polled) {
        // What is ignored here is reported again when the socket is next armed.
        Registration* registration = findByToken(polled.token);
        if (!registration || registration->busy)
            continue;
        if (const int events = eventsOf(polled.readiness, registration->mask))
            enqueue(*registration, Job::Kind::Ready, events);
    }
    const int64_t horizon = nowUs() + kDueWithinUs;
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= horizon)
        enqueue(m_registrations.at(m_deadlines.begin()->second), Job::Kind::Timeout, 0);

    // This thread takes the first of the jobs itself, and rouses another for the rest.
    queue.jobs.push_back({.kind = Job::Kind::Lead});
}

void Reactor::enqueue(Registration& registration, Job::Kind kind, int events)
{
    registration.busy = true;
    cancelTimeout(registration);
    m_queues[kNetLane].jobs.push_back({.kind = kind, .token = registration.token(), .events = events});
}

void Reactor::dispatch(const Job& job, Lock& lock)
{
    Registration* registration = findByToken(job.token);
    if (!registration)
        return;
    Owner& owner = *registration->owner;
    ++owner.inProcess;
    // Withdrawn before the slot runs, so that what the handler registers meanwhile holds.
    int rested = 0;
    if (job.kind == Job::Kind::Ready && (registration->mask & kRestAfterEvent)) {
        rested = registration->mask & (kReadEvent | kWriteEvent | kRestAfterEvent);
        registration->mask &= ~rested;
    }
    const int64_t result =
        job.kind == Job::Kind::Ready ? callReadySlots(job, rested, lock) : callTimeoutSlot(*registration, lock);
    if (Registration* remaining = findByToken(job.token))
        applyResult(*remaining, result);
    leave(owner);
}

int64_t Reactor::callReadySlots(const Job& job, int rested, Lock& lock)
{
    int64_t result = 0;
    for (const ReadySlot& ready : kReadySlots) {
        // The slot before may have withdrawn the event, the socket or the whole handler.
        const Registration* registration = job.events & ready.event ? findByToken(job.token) : nullptr;
        if (!registration || !((registration->mask | rested) & ready.event))
            continue;
        CNetHandler& handler = *registration->owner->handler;
        const int fd = registration->key;
        const Unlocked unlocked(lock);
        result = callTraced(handler, ready.slot, fd, ready.traceCode);
    }
    return result;
}

/// Takes a copy, since the registration may go as soon as the lock does.
int64_t Reactor::callTimeoutSlot(Registration expired, Lock& lock)
{
    if (expired.timeoutUs == 0) // withdrawn while the job waited
        return 0;
    CNetHandler& handler = *expired.owner->handler;
    const Unlocked unlocked(lock);
    if (isTracing()) {
        CQ7Daemon::Print("object:%s handle any timeout,fd:%d,mask:%x,timeout:%lld\n", typeid(handler).name(),
                         expired.key, expired.mask, static_cast<long long>(expired.timeoutUs));
    }
    if (expired.isTimer())
        return callTraced(handler, &CNetHandler::handle_timeout, expired.key, expired.mask);
    if (expired.mask & kReadEvent)
        return callTraced(handler, &CNetHandler::handle_input_timeout, expired.key, expired.mask);
    if (expired.mask & kWriteEvent)
        return callTraced(handler, &CNetHandler::handle_output_timeout, expired.key, expired.mask);
    return callTraced(handler, &CNetHandler::handle_exception_timeout, expired.key, expired.mask);
}

void Reactor::applyResult(Registration& registration, int64_t result)
{
    if (registration.isTimer() && result < 0) {
        remove(registration);
        return;
    }
    if (result < 0 || (!registration.isTimer() && !registration.readsOrWrites()))
        registration.timeoutUs = 0;
    else if (result > 0)
        registration.timeoutUs = result;

    registration.busy = false;
    restartTimeout(registration);
    if (!registration.isTimer())
        rearm(registration);
}

void Reactor::deliver(Lane lane, int handlerId, Lock& lock)
{
    Owner* owner = findOpenOwner(handlerId);
    if (!owner)
        return;
    CNetHandler& handler = *owner->handler;
    Mailbox& mailbox = owner->mailboxes[lane];
    const Message message = mailbox.messages.front();
    mailbox.messages.pop_front();

    ++owner->inProcess;
    {
        const Unlocked unlocked(lock);
        handler.handle_message(message.fromId, message.message, message.attach);
        if (isTracing()) {
            CQ7Daemon::Print("%s handle message,msg:%d,attach:%d\n", typeid(handler).name(), message.message,
                             message.attach);
        }
    }
    // The next message goes to the back of the queue, so that a busy mailbox starves nobody.
    mailbox.scheduled = !mailbox.messages.empty();
    if (mailbox.scheduled)
        m_queues[lane].jobs.push_back({.kind = Job::Kind::Deliver, .handlerId = handlerId});
    leave(*owner);
}

void Reactor::finishClose(int handlerId, Lock& lock)
{
    const auto found = m_owners.find(handlerId);
    if (found == m_owners.end() || found->second.inProcess != 0)
        return;
    CNetHandler* handler = found->second.handler;
    m_owners.erase(found);
    {
        const Unlocked unlocked(lock);
        handler->handle_close(handler);
    }
    m_ids.free_id(handlerId);
}

} // namespace Zarvo::NetFramework
