#include "netframework/Reactor.h"

#include "infra/Time.h"
#include "netframework/NetHandler.h"
#include "netframework/NetLog.h"

#include <unistd.h>

#include <algorithm>

namespace Zarvo::NetFramework {

using Platform::Poller;

namespace {

constexpr int kSocketEvents = kReadEvent | kWriteEvent | kExceptionEvent;
constexpr int kAllEvents = kSocketEvents | kRestAfterEvent;

// The socket's part of a mask goes to the poller as it is.
static_assert(unsigned{kReadEvent} == Poller::kReadable && unsigned{kWriteEvent} == Poller::kWritable &&
              unsigned{kExceptionEvent} == Poller::kUrgent);

} // namespace

Reactor& Reactor::instance()
{
    static auto* const reactor = new Reactor;
    return *reactor;
}

Reactor::Reactor()
{
    m_queues[kNetLane].jobs.push_back({.kind = Job::Kind::Lead});
}

bool Reactor::open()
{
    const Lock lock(m_mutex);
    return m_poller.open();
}

int Reactor::AddHandler(CNetHandler& handler)
{
    const Lock lock(m_mutex);
    const int id = m_ids.alloc_id();
    Owner& owner = m_owners[id];
    owner.handler = &handler;
    owner.id = id;
    return id;
}

void Reactor::RemoveHandler(int handlerId)
{
    const Lock lock(m_mutex);
    Owner* owner = findOpenOwner(handlerId);
    if (!owner)
        return;
    owner->closed = true;
    while (!owner->keys.empty())
        remove(m_registrations.at(*owner->keys.begin()));
    if (owner->inProcess == 0)
        post(kNetLane, {.kind = Job::Kind::Close, .handlerId = handlerId});
}

bool Reactor::InProcess(int handlerId)
{
    const Lock lock(m_mutex);
    const auto found = m_owners.find(handlerId);
    return found != m_owners.end() && found->second.inProcess != 0;
}

void Reactor::MarkProcessing(int handlerId, bool entering)
{
    const Lock lock(m_mutex);
    const auto found = m_owners.find(handlerId);
    if (found == m_owners.end())
        return;
    if (entering)
        ++found->second.inProcess;
    else
        leave(found->second);
}

int Reactor::RegisterSock(int handlerId, int fd, int mask, int64_t timeoutUs)
{
    if (fd <= STDERR_FILENO)
        NET_WARN("RegisterSock sock id specially with standard stream value: %d", fd);

    Lock lock(m_mutex);
    Owner* owner = findOpenOwner(handlerId);
    if (!owner)
        return -1;

    const Registration fresh = {.key = fd, .serial = nextSerial(), .owner = owner, .mask = mask & kAllEvents};
    const auto added =
        m_poller.open() ? m_poller.add(fd, fresh.mask & kSocketEvents, fresh.token()) : Poller::AddResult::Failed;
    if (added == Poller::AddResult::Failed) {
        lock.unlock();
        return NET_SYSTEM_FAILURE("RegisterSock failed! %s");
    }

    Registration* registration = findByKey(fd);
    if (registration && added == Poller::AddResult::AlreadyWatched && registration->owner != owner &&
        (mask & kRestAfterEvent))
        return -1;

    if (registration && added == Poller::AddResult::Added) {
        // That socket was closed while registered, and its number has gone to this one.
        forget(*registration);
        registration = nullptr;
    }
    if (!registration)
        registration = &insert(fresh);
    registration->mask |= fresh.mask;
    registration->timeoutUs = std::max<int64_t>(timeoutUs, 0);
    restartTimeout(*registration);
    if (added == Poller::AddResult::AlreadyWatched)
        rearm(*registration);
    return 0;
}

int Reactor::RemoveSock(int handlerId, int fd)
{
    const Lock lock(m_mutex);
    return removeOwned(handlerId, fd);
}

void Reactor::RemoveSockEvent(int fd, int mask)
{
    const Lock lock(m_mutex);
    Registration* registration = findByKey(fd);
    if (!registration)
        return;
    registration->mask &= ~mask;
    if (!registration->readsOrWrites()) {
        registration->timeoutUs = 0;
        cancelTimeout(*registration);
    }
    rearm(*registration);
}

int Reactor::SetTimer(int handlerId, int64_t periodUs)
{
    const Lock lock(m_mutex);
    Owner* owner = findOpenOwner(handlerId);
    if (!owner)
        return -1;
    Registration& timer = insert({.key = m_ids.alloc_id(), .serial = nextSerial(), .owner = owner});
    timer.timeoutUs = periodUs;
    restartTimeout(timer);
    return timer.key;
}

void Reactor::DestroyTimer(int handlerId, int timerId)
{
    if (timerId >= 0) {
        NET_ERROR("Invalid timer id:%ld", static_cast<long>(timerId));
        return;
    }
    const Lock lock(m_mutex);
    removeOwned(handlerId, timerId);
}

int Reactor::Notify(Lane lane, int targetId, const Message& message)
{
    const Lock lock(m_mutex);
    Owner* owner = findOpenOwner(targetId);
    if (!owner)
        return 1;
    Mailbox& mailbox = owner->mailboxes[lane];
    mailbox.messages.push_back(message);
    if (!std::exchange(mailbox.scheduled, true))
        post(lane, {.kind = Job::Kind::Deliver, .handlerId = targetId});
    return static_cast<int>(mailbox.messages.size());
}

Reactor::Owner* Reactor::findOpenOwner(int handlerId)
{
    const auto found = m_owners.find(handlerId);
    return found == m_owners.end() || found->second.closed ? nullptr : &found->second;
}

Reactor::Registration* Reactor::findByKey(int key)
{
    const auto found = m_registrations.find(key);
    return found == m_registrations.end() ? nullptr : &found->second;
}

Reactor::Registration* Reactor::findByToken(uint64_t token)
{
    Registration* registration = findByKey(static_cast<int>(token));
    return registration && registration->token() == token ? registration : nullptr;
}

Reactor::Registration& Reactor::insert(const Registration& registration)
{
    registration.owner->keys.insert(registration.key);
    return m_registrations.emplace(registration.key, registration).first->second;
}

uint32_t Reactor::nextSerial()
{
    // Never 0, because descriptor 0 would then have the one token that the poller keeps for itself.
    m_lastSerial = std::max(m_lastSerial + 1, 1U);
    return m_lastSerial;
}

int Reactor::removeOwned(int handlerId, int key)
{
    Registration* registration = findByKey(key);
    if (!registration || registration->owner->id != handlerId)
        return -1;
    remove(*registration);
    return 0;
}

void Reactor::remove(Registration& registration)
{
    if (registration.isTimer())
        m_ids.free_id(registration.key);
    else
        m_poller.remove(registration.key);
    forget(registration);
}

void Reactor::forget(Registration& registration)
{
    const int key = registration.key;
    cancelTimeout(registration);
    registration.owner->keys.erase(key);
    m_registrations.erase(key);
}

/// Watches a socket with its present mask, or forgets it if it has been closed while registered.
void Reactor::rearm(Registration& registration)
{
    if (!registration.busy &&
        !m_poller.rearm(registration.key, registration.mask & kSocketEvents, registration.token()))
        forget(registration);
}

void Reactor::restartTimeout(Registration& registration)
{
    cancelTimeout(registration);
    if (registration.busy || registration.timeoutUs <= 0)
        return;
    const auto now = static_cast<int64_t>(Infra::CTime::elapsedUs());
    if (registration.timeoutUs >= kNever - now)
        return;
    registration.deadline = now + registration.timeoutUs;
    m_deadlines.emplace(registration.deadline, registration.key);
    if (registration.deadline < m_leaderWakesAt)
        wakeLeader();
}

void Reactor::cancelTimeout(Registration& registration)
{
    if (registration.deadline != kNever)
        m_deadlines.erase({std::exchange(registration.deadline, kNever), registration.key});
}

/// Counts a thread out of the handler. The last one out of a closed handler lets its handle_close go ahead.
void Reactor::leave(Owner& owner)
{
    if (--owner.inProcess == 0 && owner.closed)
        post(kNetLane, {.kind = Job::Kind::Close, .handlerId = owner.id});
}

} // namespace Zarvo::NetFramework
