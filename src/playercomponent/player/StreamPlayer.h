#pragma once

#include "playercomponent/obtainer/ObtainerListener.h"
#include "playercomponent/player/Player.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace Zarvo::QMCommon {

/// A player that a stream client feeds. Threads: as for Player.
class StreamPlayer : public Player, public CObtainerListener {
public:
    using Player::Player;

    /// A failure is reported as the stream's own would be.
    int play() override;
    int stop() override { return closeStream(); }
    int pause() override;
    int resume() override;

protected:
    virtual int getStream() = 0;
    virtual int closeStream() = 0;
    /// The notice with which this kind of stream fails.
    virtual int failureCode() const = 0;
    /// Whether the stream fails when what it sends plays as nothing. A transfer of the kit's own ends with its
    /// recording.
    virtual bool mustPlaySomething() const { return false; }
    /// While the stream is held back nothing is asked of it, and that time does not count as time without playing. A
    /// restart counts afresh, as from a start.
    void holdPlayClock();
    void releasePlayClock(bool restart = false);

    void onData(ByteView data) override;
    /// Drops the block unless the player is playing or paused.
    virtual void inputData(ByteView data);

    std::weak_ptr<CObtainerListener> asListener();
    void reportResult(int code, int source = 0) const;

private:
    using Clock = std::chrono::steady_clock;

    void onPlayed() override;
    void restartPlayClock();
    /// Tells the failure of a stream that keeps sending what never plays.
    void judgeWhatPlays();

    /// Since when the player has wanted data and nothing has played, and since when the stream is held back.
    std::mutex m_clockLock;
    Clock::time_point m_playedAt;
    std::optional<Clock::time_point> m_heldSince;
    std::atomic<bool> m_gaveUp = false;
};

} // namespace Zarvo::QMCommon
