#pragma once

#include "platform/FileDescriptor.h"

#include <cstdint>
#include <vector>

namespace Zarvo::Platform {

/// Waits for any number of descriptors at once. A descriptor is reported once and then rests until rearm().
/// One thread at a time may wait(); any thread may call the rest meanwhile.
class Poller {
public:
    enum Readiness : unsigned {
        kReadable = 1,
        kWritable = 2,
        kUrgent = 4,
        kFailed = 8, ///< reported without being asked for
        kHungUp = 16 ///< reported without being asked for
    };

    struct Event {
        uint64_t token;
        unsigned readiness;
    };

    enum class AddResult { Added, AlreadyWatched, Failed };

    /// Must have succeeded before anything else is called. Does nothing once it has.
    bool open();

    /// `token` (not 0) names the descriptor in events. Closing a descriptor ends its watch, so a later one with the
    /// same number is Added, not AlreadyWatched.
    AddResult add(int descriptor, unsigned interest, uint64_t token);
    /// False when the descriptor is not watched any more.
    bool rearm(int descriptor, unsigned interest, uint64_t token);
    void remove(int descriptor);

    /// Ends the current wait, or the next one.
    void wake();
    /// Replaces `events` by what became ready within `timeoutMs` (-1: no limit). False on failure.
    bool wait(int timeoutMs, std::vector<Event>& events);

private:
    FileDescriptor m_epoll;
    FileDescriptor m_wakeUp;
};

} // namespace Zarvo::Platform
