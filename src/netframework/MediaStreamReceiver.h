#pragma once

#include "netframework/TickList.h"

namespace Zarvo::NetFramework {

/// Something that reads media on a tick of 20 ms while it is started, always on the same reactor thread. Any thread may
/// start, stop or close it.
class CMediaStreamReceiver : public CTickedHandler {
public:
    static constexpr uint64_t kTickPeriodMs = 20;

    /// Reads what has arrived. The result is not used.
    virtual int handle_receive() { return -1; }
    virtual int64_t handle_read_frame() { return -1; }
    virtual int handle_receive_file() { return -1; }

    // In the wrong state these log, change nothing and return -1.
    int StartReceive(int64_t startTime = 0, float speed = 1.0F);
    int StopReceive();

protected:
    /// As given to StartReceive; 0 at any speed but 1.
    int64_t startTime() const { return m_startTime; }
    float speed() const { return m_speed; }

    /// From the next tick on, handle_receive() is called only at the ticks that something asks for: wantTick(), or
    /// input on a socket that awaitInput() watches. A receiver that is started again is called at the next tick.
    using CTickedHandler::tickOnDemand;
    using CTickedHandler::wantTick;
    /// For a receiver that ticks on demand, after a pass that found nothing: the first tick after `sock` becomes
    /// readable calls it again. False when the reactor cannot watch the socket for this receiver, which must then ask
    /// for its ticks itself.
    bool awaitInput(const CSock& sock);

private:
    void onTick() final { handle_receive(); }
    /// The socket that awaitInput() watches has something; it now rests until awaitInput() is called again.
    int handle_input(int fd) final;

    std::atomic<int64_t> m_startTime = 0;
    std::atomic<float> m_speed = 1.0F;
};

} // namespace Zarvo::NetFramework
