#pragma once

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace Zarvo::HLS {

enum class State {
    DownloadInit,
    DownloadIndex,  ///< Fetching the playlist.
    Downloading,    ///< Fetching segments.
    DownloadPause,  ///< Requested or in force.
    DownloadResume, ///< Requested.
    DownloadAbort,  ///< Requested; never left.
    DownloadSeek,   ///< Requested.
    DownloadOver,   ///< Everything was delivered, or a live playlist was given up.
};

/// Where the owner's requests and the transfer thread meet. A change names the states it may start from, so neither
/// side can overwrite what the other has just done. Any thread may call it.
class CTransferState {
public:
    using Clock = std::chrono::steady_clock;

    State get() const;

    /// Enters `to` if the state is one of `from`.
    bool change(std::initializer_list<State> from, State to);

    void abort();

    /// Enters DownloadSeek, replacing an earlier seek that has not been taken.
    bool requestSeek(float time);

    /// Enters Downloading and gives the time, if a seek is waiting.
    std::optional<float> takeSeek();

    void waitForAbort() const;
    void waitWhile(State state) const;

    /// False when the deadline passed and the state is still `state`.
    bool waitWhile(State state, Clock::time_point deadline) const;

private:
    bool isOneOf(std::initializer_list<State> states) const;
    void enter(State state);

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    State m_state = State::DownloadInit;
    float m_seekTime = 0;
};

} // namespace Zarvo::HLS
