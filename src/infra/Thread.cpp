#include "infra/Thread.h"

#include "infra/Immortal.h"
#include "infra/Print.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <pthread.h>
#include <thread>

namespace Zarvo::Infra {

struct CThread::State : std::enable_shared_from_this<State> {
    State(CThread& owner, const char* name, Platform::ThreadPriority level, int priority, Policy policy,
          size_t stackSize)
        : owner(owner), level(level), priority(priority), policy(policy), stackSize(stackSize), name(boundedName(name))
    {
    }

    bool onOwnThread() const { return running && handle && pthread_equal(*handle, pthread_self()); }

    /// Returns when the current run has ended, even if another has begun since. The body cannot wait for itself.
    void awaitEnd(std::unique_lock<std::mutex>& lock)
    {
        if (!onOwnThread())
            ended.wait(lock, [this, run = runs] { return !running || runs != run; });
        if (!running)
            closeHandle();
    }

    /// A body that has ended has let its thread go already; one that runs on is let go here.
    void closeHandle()
    {
        if (handle)
            pthread_detach(*handle);
        handle.reset();
    }

    CThread& owner;
    const Platform::ThreadPriority level;
    const int priority;
    const Policy policy;
    const size_t stackSize;

    std::mutex mutex;
    std::condition_variable ended;
    std::string name;
    std::optional<pthread_t> handle;
    uint64_t runs = 0;
    int id = -1;
    bool running = false;
    bool destroyed = false;
    std::atomic<bool> looping = false; ///< Written under the mutex; the body reads it without.
};

CThread::CThread(const char* name, int priority, Policy policy, size_t stackSize)
    : m_state(std::make_shared<State>(*this, name, systemPriority(priority, policy), priority, policy, stackSize))
{
}

CThread::~CThread()
{
    std::unique_lock lock(m_state->mutex);
    m_state->looping = false;
    // A body that hangs would otherwise hang its owner without a trace.
    constexpr unsigned long long kReportEveryMs = 100;
    const auto isOver = [this] { return !m_state->running || m_state->onOwnThread(); };
    for (auto waitedMs = kReportEveryMs;
         !m_state->ended.wait_for(lock, std::chrono::milliseconds(kReportEveryMs), isOver);
         waitedMs += kReportEveryMs) {
        const std::string name = m_state->name;
        lock.unlock();
        INFRA_DEBUG("CThread::~CThread %s wait for thread over, times : %llu\n", name.c_str(), waitedMs);
        lock.lock();
    }
    m_state->closeHandle();
}

std::string CThread::boundedName(const char* name)
{
    constexpr size_t kMaxNameLength = 31;
    return std::string(std::string_view(name ? name : "Nonamed").substr(0, kMaxNameLength));
}

Platform::ThreadPriority CThread::systemPriority(int priority, Policy policy)
{
    using enum Platform::ThreadPriority;
    constexpr std::array<std::pair<int, Platform::ThreadPriority>, 6> kUpperBounds{
        {{5, TimeCritical}, {59, Highest}, {63, AboveNormal}, {68, Normal}, {72, BelowNormal}, {126, Lowest}}};
    if (policy == Policy::RealTime)
        return TimeCritical;
    for (const auto& [bound, level] : kUpperBounds) {
        if (priority <= bound)
            return level;
    }
    return Idle;
}

bool CThread::CreateThread()
{
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    state.ended.wait(lock, [&] { return !state.running || state.looping || state.onOwnThread(); });
    if (state.running) {
        lock.unlock();
        INFRA_WARN("CThread::CreateThread() thread '%s' is still running!\n", getThreadName().c_str());
        return false;
    }
    state.closeHandle();
    const int error = startSystemThread();
    state.running = state.looping = error == 0;
    state.destroyed = false;
    state.id = -1;
    ++state.runs;
    state.ended.notify_all();
    lock.unlock();
    if (error != 0)
        INFRA_ERROR("create thread failed,errno=%d\n", error);
    return error == 0;
}

int CThread::startSystemThread()
{
    // Thread-local data and the log's line buffers come off the stack too, so a small one would overflow.
    constexpr size_t kMinStackSize = size_t{1} << 20;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (m_state->stackSize != 0)
        pthread_attr_setstacksize(&attributes, std::max(m_state->stackSize, kMinStackSize));
    pthread_t handle{};
    const int error = pthread_create(&handle, &attributes, &threadBody, m_state.get());
    pthread_attr_destroy(&attributes);
    if (error == 0)
        m_state->handle = handle;
    return error;
}

void* CThread::threadBody(void* argument)
{
    const std::shared_ptr<State> state = static_cast<State*>(argument)->shared_from_this();
    const int id = Platform::currentThreadId();
    {
        // The copy ends before the body runs. Memory that only a long-running thread's stack refers to is reported
        // as lost by a leak checker that cannot find that stack, which happens once thread ids come round again.
        std::unique_lock lock(state->mutex);
        state->id = id;
        const std::string name = state->name;
        Platform::setThreadName(id, name);
        lock.unlock();
        ThreadManagerInternal::instance().add({id, name});
        printDebug("ThreadBody Enter name = %s, id = %d, prior = %s%d, stack = %p \n", name.c_str(), id,
                   state->policy == Policy::RealTime ? "R" : "N", state->priority, static_cast<const void*>(&id));
    }
    Platform::setCurrentThreadPriority(state->level);
    // A thread starts out bound like its creator, which may be a receive loop tied to one processor.
    Platform::clearCurrentThreadAffinity();
    state->owner.threadProc();
    printDebug("ThreadBody leave name = %s, id = %d \n", ThreadManagerInternal::instance().nameOf(id).c_str(), id);
    ThreadManagerInternal::instance().remove(id);

    const std::lock_guard lock(state->mutex);
    state->running = state->looping = false;
    // A body that ends of itself may have nobody to join it before the process exits, as when its owner lives on.
    if (state->handle) {
        pthread_detach(*state->handle);
        state->handle.reset();
    }
    state->ended.notify_all();
    return nullptr;
}

bool CThread::DestroyThread()
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->destroyed || !m_state->running) {
        const char* reason = m_state->destroyed ? "has been destroyed" : "has exited";
        lock.unlock();
        INFRA_WARN("CThread::DestroyThread() thread '%s' %s!\n", getThreadName().c_str(), reason);
        return false;
    }
    m_state->looping = false;
    m_state->destroyed = true;
    m_state->awaitEnd(lock);
    return true;
}

bool CThread::cancelThread()
{
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->looping.exchange(false))
            return true;
    }
    INFRA_WARN("CThread::cancelThread() thread '%s' not exist!\n", getThreadName().c_str());
    return false;
}

void CThread::stopAndWait()
{
    std::unique_lock lock(m_state->mutex);
    m_state->looping = false;
    m_state->awaitEnd(lock);
}

bool CThread::looping() const
{
    return m_state->looping;
}

bool CThread::isThreadOver() const
{
    const std::lock_guard lock(m_state->mutex);
    return !m_state->running;
}

int CThread::getThreadID() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->id;
}

std::string CThread::getThreadName() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->name;
}

void CThread::setThreadName(const char* name)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->name = boundedName(name);
    if (m_state->running && m_state->id != -1)
        Platform::setThreadName(m_state->id, m_state->name);
}

void CThread::sleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CThreadLite::CThreadLite(const Proc& proc, const char* name, int priority, Policy policy, size_t stackSize)
    : CThread(name, priority, policy, stackSize), m_proc(proc)
{
}

CThreadLite::~CThreadLite()
{
    stopAndWait();
}

void CThreadLite::threadProc()
{
    // The copy keeps a lambda's captures alive if it destroys this object.
    const Proc proc = m_proc;
    proc(this);
}

ThreadManagerInternal& ThreadManagerInternal::instance()
{
    return immortal<ThreadManagerInternal>();
}

std::vector<ThreadManagerInternal::Entry> ThreadManagerInternal::runningThreads() const
{
    const std::lock_guard lock(m_mutex);
    return m_threads;
}

std::string ThreadManagerInternal::nameOf(int id) const
{
    const std::lock_guard lock(m_mutex);
    const auto entry = std::ranges::find(m_threads, id, &Entry::id);
    return entry == m_threads.end() ? std::string() : entry->name;
}

void ThreadManagerInternal::add(Entry entry)
{
    const std::lock_guard lock(m_mutex);
    m_threads.insert(m_threads.begin(), std::move(entry));
}

void ThreadManagerInternal::remove(int id)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_threads, [id](const Entry& entry) { return entry.id == id; });
}

} // namespace Zarvo::Infra
