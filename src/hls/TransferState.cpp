/*
 * Guards one state and the pending seek time with a mutex, and wakes waiting threads at each
 * change. Requests test the current state and enter the new one under a single lock, so no other
 * change can slip in between.
 */
#include "hls/TransferState.h"

#include <algorithm>

namespace Zarvo::HLS {

State CTransferState::get() const
{
    const std::lock_guard lock(m_lock);
    return m_state;
}

bool CTransferState::change(std::initializer_list<State> from, State to)
{
    const std::lock_guard lock(m_lock);
    if (!isOneOf(from))
        return false;
    enter(to);
    return true;
}

// Needs no starting state, so it takes effect from any of them.
void CTransferState::abort()
{
    const std::lock_guard lock(m_lock);
    enter(State::DownloadAbort);
}

bool CTransferState::requestSeek(float time)
{
    const std::lock_guard lock(m_lock);
    if (!isOneOf({State::Downloading, State::DownloadResume, State::DownloadSeek, State::DownloadOver}))
        return false;
    // Time and state change under one lock; a seek to 50 before one to 30 is taken simply replaces
    // it.
    m_seekTime = time;
    enter(State::DownloadSeek);
    return true;
}

std::optional<float> CTransferState::takeSeek()
{
    const std::lock_guard lock(m_lock);
    if (m_state != State::DownloadSeek)
        return std::nullopt;
    enter(State::Downloading);
    return m_seekTime;
}

void CTransferState::waitForAbort() const
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_state == State::DownloadAbort; });
}

void CTransferState::waitWhile(State state) const
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_state != state; });
}

bool CTransferState::waitWhile(State state, Clock::time_point deadline) const
{
    std::unique_lock lock(m_lock);
    // Gives the condition's final value, so a change seen right at the deadline still returns
    // true.
    return m_changed.wait_until(lock, deadline, [&] { return m_state != state; });
}

// The caller must already hold the lock, which is not recursive.
bool CTransferState::isOneOf(std::initializer_list<State> states) const
{
    return std::ranges::find(states, m_state) != states.end();
}

void CTransferState::enter(State state)
{
    m_state = state;
    // Still under the lock: once the thread has seen an abort, this object may be destroyed.
    m_changed.notify_all();
}

} // namespace Zarvo::HLS
