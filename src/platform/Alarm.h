#pragma once

#include "platform/FileDescriptor.h"

#include <chrono>

namespace Zarvo::Platform {

/// What one thread sleeps on until another sets it to ring, so that a thread woken for work that is due later wakes
/// once, when it is due. Any thread may set it; one at a time may wait.
class Alarm {
public:
    /// Must have succeeded before anything else is called. Does nothing once it has.
    bool open();

    /// Rings once `delay` has passed (at once when it is not positive), in place of any setting not yet rung.
    void ringIn(std::chrono::microseconds delay);
    /// Sleeps until it rings; a ring that came meanwhile is taken at once. False when it cannot wait.
    bool wait();

private:
    FileDescriptor m_timer;
};

} // namespace Zarvo::Platform
