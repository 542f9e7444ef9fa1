#pragma once

#include "infra/Function.h"
#include "platform/Thread.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zarvo::Infra {

/// The base of every named worker thread. Any thread may call any operation.
///
/// A subclass calls `stopAndWait` (or `DestroyThread`) in its own destructor: by the time this class's destructor
/// runs, the members that `threadProc` uses are gone.
class CThread {
public:
    static constexpr int kPriorityHighest = 1;
    static constexpr int kPriorityNormal = 64;
    static constexpr int kPriorityLowest = 127;

    enum class Policy { Normal, RealTime };

    /// Starts nothing. The name is cut to 31 characters; a stack size of 0 is the system's default.
    /// Priority and policy are wishes: the thread runs even when the system refuses them.
    explicit CThread(const char* name, int priority = kPriorityNormal, Policy policy = Policy::Normal,
                     size_t stackSize = 0);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    /// Runs `threadProc` on a new thread, once an earlier run has ended. False while it is still looping.
    bool CreateThread();
    /// Asks the body to stop and, from another thread, waits for it. Warns and fails when there is nothing to stop.
    bool DestroyThread();
    /// Asks the body to stop, without waiting.
    bool cancelThread();
    /// Like `DestroyThread`, but in any state and without a warning.
    void stopAndWait();

    /// True while the body is to go on.
    bool looping() const;
    bool isThreadOver() const;
    /// The system's id of the thread, -1 until the body has started.
    int getThreadID() const;
    std::string getThreadName() const;
    void setThreadName(const char* name);

    static void sleep(unsigned milliseconds);
    /// The name as a thread keeps it: at most 31 characters, and "Nonamed" for null.
    static std::string boundedName(const char* name);
    /// The level that the system is asked for.
    static Platform::ThreadPriority systemPriority(int priority, Policy policy);

protected:
    /// The body; usually `while (looping()) { ... }`.
    virtual void threadProc() = 0;

private:
    struct State;

    static void* threadBody(void* argument);
    /// 0, or the error number.
    int startSystemThread();

    /// Shared with the running body, which may let go of the last reference to this object.
    std::shared_ptr<State> m_state;
};

/// A thread whose body is a functor.
class CThreadLite : public CThread {
public:
    using Proc = TFunction1<void, CThread*>;

    CThreadLite(const Proc& proc, const char* name, int priority = kPriorityNormal, Policy policy = Policy::Normal,
                size_t stackSize = 0);
    ~CThreadLite() override;

private:
    void threadProc() override;

    const Proc m_proc;
};

/// The list of the threads whose body is running. Any thread may read it.
class ThreadManagerInternal {
public:
    struct Entry {
        int id;
        std::string name; ///< As it was when the thread started.
    };

    static ThreadManagerInternal& instance();

    /// The youngest comes first.
    std::vector<Entry> runningThreads() const;

private:
    friend class CThread;

    /// The name that the thread started with; empty for one that is not running.
    std::string nameOf(int id) const;
    void add(Entry entry);
    void remove(int id);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_threads;
};

} // namespace Zarvo::Infra
