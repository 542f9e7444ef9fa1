#pragma once

#include "infra/Function.h"
#include "infra/Time.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace Zarvo::Infra {

/// Why `CallbackList::attach` or `detach` refused. On success they answer the new count instead.
enum CallbackError : int {
    kCallbackNotFound = -1,
    kCallbackAlreadyAttached = -2,
    kCallbackListFull = -3,
    kCallbackEmpty = -4,
    kCallbackReservedKind = -5,
};

enum class AttachPosition { FirstFree, Back, Front };

/// A fixed number of listeners of one `TFunction` type. Every operation may be called from any thread, and from
/// inside a callback: no lock is held during one.
template <class Proc>
class CallbackList {
public:
    explicit CallbackList(int capacity) : m_slots(static_cast<size_t>(capacity)) {}

    /// The new count, or a `CallbackError`.
    int attach(const Proc& proc, AttachPosition position = AttachPosition::FirstFree)
    {
        if (proc.empty())
            return kCallbackEmpty;
        if (proc.kind() == FunctionKind::AnyCallType)
            return kCallbackReservedKind;
        const std::lock_guard lock(m_mutex);
        if (holds(proc))
            return kCallbackAlreadyAttached;
        Slot* slot = takeFreeSlot(position);
        if (!slot)
            return kCallbackListFull;
        *slot = {proc, ++m_lastSerial, 0};
        return ++m_count;
    }

    /// The new count, or a `CallbackError`. With `wait` the callback has returned on every thread by then, unless
    /// the caller is itself inside a callback of this list: two of those could wait for each other.
    int detach(const Proc& proc, bool wait = true)
    {
        if (proc.empty())
            return kCallbackEmpty;
        std::vector<Slot> removed; // Outlives the lock, since freeing a lambda's captures may call back.
        std::unique_lock lock(m_mutex);
        for (Slot& slot : m_slots) {
            if (slot.proc == proc)
                removed.push_back(std::exchange(slot, {}));
        }
        if (removed.empty())
            return kCallbackNotFound;
        const int count = m_count -= static_cast<int>(removed.size());
        if (wait && !anyCall(&Call::thread, std::this_thread::get_id())) {
            for (const Slot& slot : removed)
                m_callEnded.wait(lock, [&] { return !anyCall(&Call::serial, slot.serial); });
        }
        return count;
    }

    bool isAttached(const Proc& proc) const
    {
        const std::lock_guard lock(m_mutex);
        return !proc.empty() && holds(proc);
    }

    int count() const
    {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }

    /// Calls every listener in slot order, on the calling thread.
    template <class... Args>
    void notify(Args&&... args)
    {
        std::unique_lock lock(m_mutex);
        for (Slot& slot : m_slots) {
            if (!slot.proc.empty())
                deliver(lock, slot, args...);
        }
    }

    /// Turns the measuring of each call's duration on or off.
    void setTiming(bool on)
    {
        const std::lock_guard lock(m_mutex);
        m_timing = on;
    }

    /// Prints each listener with the duration of its last call on the standard output.
    void printTimings() const
    {
        const std::lock_guard lock(m_mutex);
        for (const Slot& slot : m_slots) {
            const char* type = slot.proc.typeName();
            if (!slot.proc.empty())
                std::printf("\t%8d us, %p, %s\n", slot.lastCallUs, slot.proc.object(), type ? type : "");
        }
    }

private:
    struct Slot {
        Proc proc;
        uint64_t serial = 0; ///< Tells this attachment from later ones in the same slot.
        int lastCallUs = 0;
    };

    struct Call {
        const Slot* slot;
        uint64_t serial;
        std::thread::id thread;

        bool operator==(const Call&) const = default;
    };

    template <class... Args>
    void deliver(std::unique_lock<std::mutex>& lock, Slot& slot, Args&... args)
    {
        const Call call{&slot, slot.serial, std::this_thread::get_id()};
        const bool timing = m_timing;
        const uint64_t startUs = timing ? CTime::elapsedUs() : 0;
        m_calls.push_back(call);
        {
            const Proc proc = slot.proc;
            lock.unlock();
            proc(args...);
        }
        lock.lock();
        if (timing && slot.serial == call.serial)
            slot.lastCallUs = static_cast<int>(CTime::elapsedUs() - startUs);
        m_calls.erase(std::ranges::find(m_calls, call));
        m_callEnded.notify_all();
    }

    Slot* takeFreeSlot(AttachPosition position)
    {
        // A slot on which a delivery stands must not move, or that delivery would skip or repeat listeners.
        const auto isFree = [](const Slot& slot) { return slot.proc.empty(); };
        const auto canMove = [&](const Slot& slot) { return isFree(slot) && !anyCall(&Call::slot, &slot); };
        switch (position) {
        case AttachPosition::FirstFree:
            if (const auto slot = std::ranges::find_if(m_slots, isFree); slot != m_slots.end())
                return &*slot;
            break;
        case AttachPosition::Back:
            if (const auto slot = std::find_if(m_slots.rbegin(), m_slots.rend(), canMove); slot != m_slots.rend()) {
                m_slots.splice(m_slots.end(), m_slots, std::prev(slot.base()));
                return &m_slots.back();
            }
            break;
        case AttachPosition::Front:
            if (const auto slot = std::ranges::find_if(m_slots, canMove); slot != m_slots.end()) {
                m_slots.splice(m_slots.begin(), m_slots, slot);
                return &m_slots.front();
            }
            break;
        }
        return nullptr;
    }

    bool holds(const Proc& proc) const { return std::ranges::find(m_slots, proc, &Slot::proc) != m_slots.end(); }

    template <class Field>
    bool anyCall(Field Call::*field, const std::type_identity_t<Field>& value) const
    {
        return std::ranges::find(m_calls, value, field) != m_calls.end();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_callEnded;
    std::list<Slot> m_slots;
    std::vector<Call> m_calls; ///< The calls in progress, on all threads.
    uint64_t m_lastSerial = 0;
    int m_count = 0;
    bool m_timing = false;
};

} // namespace Zarvo::Infra
