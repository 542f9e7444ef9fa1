#include "playercomponent/lifetime/ListenerGate.h"

#include "infra/Immortal.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace Zarvo::QMCommon {

struct CListenerGate::State {
    std::deque<std::function<void()>> calls;
    std::thread::id caller; ///< The thread that is in the listener, if any.
    uint64_t finished = 0;
    bool closed = false;
};

/// All gates share one lock, so that a thread can see who is waiting for whom.
struct CListenerGate::Shared {
    struct Wait {
        const State* gate;
        uint64_t finished;

        bool isOver() const { return gate->caller == std::thread::id() || gate->finished != finished; }
    };

    /// Two listeners may close each other's gates at the same time; the second must not wait.
    bool wouldWaitForItself(Wait wait) const
    {
        while (!wait.isOver()) {
            if (wait.gate->caller == std::this_thread::get_id())
                return true;
            const auto next = waits.find(wait.gate->caller);
            if (next == waits.end())
                break;
            wait = next->second;
        }
        return false;
    }

    std::mutex mutex;
    std::condition_variable callFinished;
    std::map<std::thread::id, Wait> waits;
    std::multiset<std::thread::id> callers;
    bool allClosed = false;
};

CListenerGate::CListenerGate() : m_state(std::make_shared<State>()) {}

CListenerGate::~CListenerGate()
{
    close();
}

void CListenerGate::post(std::function<void()> call)
{
    Shared& shared = Infra::immortal<Shared>();
    const std::shared_ptr<State> state = m_state;
    const auto isOpen = [&] { return !state->closed && !shared.allClosed; };

    std::unique_lock lock(shared.mutex);
    if (!isOpen())
        return;
    state->calls.push_back(std::move(call));
    if (state->caller != std::thread::id())
        return;

    state->caller = std::this_thread::get_id();
    const auto entry = shared.callers.insert(state->caller);
    while (!state->calls.empty()) {
        std::function<void()> next = std::move(state->calls.front());
        state->calls.pop_front();
        const bool wanted = isOpen();
        lock.unlock();
        if (wanted)
            next();
        next = nullptr; // What it holds may own a gate.
        lock.lock();
        ++state->finished;
        shared.callFinished.notify_all();
    }
    state->caller = {};
    shared.callers.erase(entry);
}

void CListenerGate::waitForRunningCall()
{
    Shared& shared = Infra::immortal<Shared>();
    const std::shared_ptr<State> state = m_state;
    std::unique_lock lock(shared.mutex);
    const Shared::Wait wait = {state.get(), state->finished};
    if (wait.isOver() || shared.allClosed || shared.wouldWaitForItself(wait))
        return;
    const auto entry = shared.waits.emplace(std::this_thread::get_id(), wait).first;
    shared.callFinished.wait(lock, [&] { return wait.isOver(); });
    shared.waits.erase(entry);
}

void CListenerGate::close()
{
    {
        const std::lock_guard lock(Infra::immortal<Shared>().mutex);
        m_state->closed = true;
    }
    waitForRunningCall();
}

void CListenerGate::closeAll()
{
    // Bounded, because a listener may be waiting for something that the exiting thread will never do.
    constexpr std::chrono::seconds kPatience(3);
    Shared& shared = Infra::immortal<Shared>();
    std::unique_lock lock(shared.mutex);
    shared.allClosed = true;
    shared.callFinished.wait_for(
        lock, kPatience, [&] { return shared.callers.size() == shared.callers.count(std::this_thread::get_id()); });
}

} // namespace Zarvo::QMCommon
