#pragma once

#include "netframework/IdAllocator.h"
#include "netframework/NetHandler.h"
#include "platform/Poller.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Zarvo::NetFramework {

/// The engine behind CNetHandler, which is how the rest of the kit reaches it. Any thread may call it.
///
/// Its threads take jobs from one queue. One job is to lead: to wait for sockets and deadlines, queue a job for each,
/// and queue the lead again behind them. One mutex guards everything, and is let go only to wait and to call a slot.
/// Jobs name their target by id and serial number, so what has been removed meanwhile is simply not found.
class Reactor {
public:
    /// The threads that a job is for.
    enum Lane { kNetLane, kFileLane, kLaneCount };

    struct Message {
        int fromId;
        int message;
        int attach;
    };

    /// Never destroyed, because its threads outlive `main`.
    static Reactor& instance();

    /// Must have succeeded before a thread calls run().
    bool open();
    /// Serves `lane` on the calling thread until the process ends.
    [[noreturn]] void run(Lane lane);

    int AddHandler(CNetHandler& handler);
    void RemoveHandler(int handlerId);
    bool InProcess(int handlerId);
    void MarkProcessing(int handlerId, bool entering);

    int RegisterSock(int handlerId, int fd, int mask, int64_t timeoutUs);
    int RemoveSock(int handlerId, int fd);
    void RemoveSockEvent(int fd, int mask);
    int SetTimer(int handlerId, int64_t periodUs);
    void DestroyTimer(int handlerId, int timerId);
    /// How many messages now wait for the target; 1 when it is gone.
    int Notify(Lane lane, int targetId, const Message& message);

private:
    using Lock = std::unique_lock<std::mutex>;

    static constexpr int64_t kNever = INT64_MAX;

    struct Mailbox {
        std::deque<Message> messages;
        bool scheduled = false; ///< a delivery is queued or running
    };

    /// A handler, from its construction until its handle_close.
    struct Owner {
        CNetHandler* handler = nullptr;
        int id = 0;
        int inProcess = 0;
        bool closed = false;
        std::unordered_set<int> keys;
        std::array<Mailbox, kLaneCount> mailboxes;
    };

    /// A socket, whose key is its descriptor, or a timer, whose key is its negative id.
    struct Registration {
        bool isTimer() const { return key < 0; }
        bool readsOrWrites() const { return (mask & (kReadEvent | kWriteEvent)) != 0; }
        /// Unlike the key, this is not used again for another registration.
        uint64_t token() const { return uint64_t{serial} << 32 | static_cast<uint32_t>(key); }

        int key;
        uint32_t serial;
        Owner* owner;
        int mask = 0;
        int64_t timeoutUs = 0;
        int64_t deadline = kNever;
        bool busy = false; ///< a job for it is queued or running; it is armed again when that ends
    };

    struct Job {
        enum class Kind { Lead, Ready, Timeout, Deliver, Close };

        Kind kind;
        int handlerId = 0;  ///< for Deliver and Close
        uint64_t token = 0; ///< for Ready and Timeout
        int events = 0;     ///< for Ready
    };

    struct JobQueue {
        std::deque<Job> jobs;
        std::condition_variable filled;
        int idleThreads = 0;
    };

    Reactor();

    // Reactor.cpp: handlers and registrations.
    Owner* findOpenOwner(int handlerId);
    Registration* findByKey(int key);
    Registration* findByToken(uint64_t token);
    Registration& insert(const Registration& registration);
    uint32_t nextSerial();
    int removeOwned(int handlerId, int key);
    void remove(Registration& registration);
    void forget(Registration& registration);
    void rearm(Registration& registration);
    void restartTimeout(Registration& registration);
    void cancelTimeout(Registration& registration);
    void leave(Owner& owner);

    // ReactorLoop.cpp: the threads.
    void post(Lane lane, const Job& job);
    void rouse(Lane lane);
    void wakeLeader();
    Job takeJob(Lane lane, Lock& lock);
    void lead(Lock& lock);
    void enqueue(Registration& registration, Job::Kind kind, int events);
    void dispatch(const Job& job, Lock& lock);
    int64_t callReadySlots(const Job& job, int rested, Lock& lock);
    int64_t callTimeoutSlot(Registration expired, Lock& lock);
    void applyResult(Registration& registration, int64_t result);
    void deliver(Lane lane, int handlerId, Lock& lock);
    void finishClose(int handlerId, Lock& lock);

    std::mutex m_mutex;
    Platform::Poller m_poller;
    IdAllocator m_ids;
    std::unordered_map<int, Owner> m_owners;
    std::unordered_map<int, Registration> m_registrations;
    uint32_t m_lastSerial = 0;
    std::set<std::pair<int64_t, int>> m_deadlines; ///< with their keys, the nearest first
    std::array<JobQueue, kLaneCount> m_queues;
    bool m_leaderAsleep = false;
    int64_t m_leaderWakesAt = kNever;

    std::vector<Platform::Poller::Event> m_polled; ///< the leader's own
};

} // namespace Zarvo::NetFramework
