#pragma once

#include "playercomponent/obtainer/ObtainerListener.h"
#include "playercomponent/player/Player.h"

#include <chrono>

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
    /// Whether the stream fails when what it sends plays as nothing. A recording may hold no picture.
    virtual bool mustPlaySomething() const { return false; }

    void onData(ByteView data) override;
    /// Drops the block unless the player is playing or paused.
    virtual void inputData(ByteView data);

    std::weak_ptr<CObtainerListener> asListener();
    void reportResult(int code, int source = 0) const;

private:
    using Clock = std::chrono::steady_clock;

    void onPlayed() override { m_playedAt = Clock::now(); }
    /// Tells the failure of a stream that keeps sending what never plays.
    void judgeWhatPlays();

    std::atomic<Clock::time_point> m_playedAt{};
    std::atomic<bool> m_gaveUp = false;
};

} // namespace Zarvo::QMCommon
