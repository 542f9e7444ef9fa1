#pragma once

#include "playercomponent/lifetime/ListenerGate.h"

#include <atomic>

namespace Zarvo::Sdk {

/// Holds one listener of the application, which may be replaced and deleted at any time. Any thread may call it, with
/// no lock held.
template <class Listener>
class TListenerSlot {
public:
    Listener* get() const { return m_listener; }

    /// When this returns, no other thread is in the earlier listener.
    void set(Listener* listener)
    {
        if (m_listener.exchange(listener))
            waitForRunningCall();
    }

    void waitForRunningCall() { m_gate.waitForRunningCall(); }

    /// Runs `event` with the listener, if there is one. The event may destroy the slot.
    template <class Event>
    void notify(Event event)
    {
        m_gate.post([this, event = std::move(event)] {
            if (Listener* listener = m_listener)
                event(*listener);
        });
    }

private:
    std::atomic<Listener*> m_listener = nullptr;
    QMCommon::CListenerGate m_gate;
};

} // namespace Zarvo::Sdk
