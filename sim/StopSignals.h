#pragma once

#include <csignal>

namespace Zarvo::Sim {

/// Lets a program wait for SIGINT or SIGTERM. Make it before any thread exists, so that all inherit the blocked
/// signals and only `wait` sees them.
class StopSignals {
public:
    StopSignals()
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    }

    void wait() const
    {
        int received = 0;
        sigwait(&m_signals, &received);
    }

private:
    sigset_t m_signals{};
};

} // namespace Zarvo::Sim
