#pragma once

#include <functional>
#include <memory>

namespace Zarvo::QMCommon {

/// The way into one listener of the application. Calls pass one at a time, in order and with no lock held, so the
/// listener may call back into the kit. Any thread may use a gate, and a call may close or destroy it.
class CListenerGate {
public:
    CListenerGate();
    ~CListenerGate();
    CListenerGate(const CListenerGate&) = delete;
    CListenerGate& operator=(const CListenerGate&) = delete;

    /// Makes the call now, or leaves it to the thread that is in the listener already: it never waits for its turn.
    /// The caller holds no lock.
    void post(std::function<void()> call);

    /// Waits for the call that is running, unless that is the caller's own or is itself waiting for the caller's.
    void waitForRunningCall();

    /// No call begins once this has returned. Waits like `waitForRunningCall`.
    void close();

    /// Closes every gate for good. Waits a little for running calls.
    static void closeAll();

private:
    struct State;
    struct Shared;

    const std::shared_ptr<State> m_state;
};

} // namespace Zarvo::QMCommon
