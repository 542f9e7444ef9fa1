/*
 * Ticks media receivers on a time grid, spread over a pool of handlers that each run a loop.
 * StartReceive() gives a new receiver to the handler with the fewest, whose loop ticks its list
 * and then sleeps until its next grid point. A socket event only asks for a tick through
 * handle_input() and does no other work there.
 */
#include "netframework/MediaStreamReceiver.h"

#include "infra/Immortal.h"
#include "infra/Thread.h"
#include "infra/Time.h"
#include "netframework/NetLog.h"
#include "netframework/NetThread.h"
#include "platform/Host.h"
#include "platform/Thread.h"

#include <algorithm>

namespace Zarvo::NetFramework {

namespace {

/// Ticks its share of the receivers. It holds one reactor thread for as long as it has any.
class CMediaRecvHandler final : public CNetHandler {
public:
    // Multiplying before dividing keeps the share from rounding down to 0: of four handlers, the
    // third runs half a period after the first. poolSize must not be 0.
    CMediaRecvHandler(int index, int poolSize) : m_index(index), m_offsetUs(index * kPeriodUs / poolSize) {}

    size_t receiverCount() const { return m_receivers.size(); }

    void add(CMediaStreamReceiver& receiver)
    {
        // The loop is started by a message, so this call returns without running it.
        if (m_receivers.add(receiver))
            Notify(GetID(), kStartLoop);
    }

private:
    static constexpr int kStartLoop = 10;
    static constexpr auto kPeriodUs = static_cast<int64_t>(CMediaStreamReceiver::kTickPeriodMs * 1000);
    static constexpr int64_t kAlignmentUs = 100'000;

    int handle_message(int /*fromId*/, int /*message*/, int /*attach*/) override
    {
        Platform::setCurrentThreadAffinity(m_index);
        TickGrid grid(gridStart(static_cast<int64_t>(Infra::CTime::elapsedUs())), kPeriodUs);
        while (m_receivers.tick()) {
            // Read after the tick, since the time the tick took must count against the delay.
            auto now = static_cast<int64_t>(Infra::CTime::elapsedUs());
            int64_t delayUs = grid.advance(now, gridStart(now));
            if (m_receivers.waitForWork()) {
                // Whatever woke the thread is served on the grid's next tick, as it would have been without the rest.
                now = static_cast<int64_t>(Infra::CTime::elapsedUs());
                delayUs = grid.skipPast(now);
            }
            // Rounded down to whole milliseconds: 1999 us sleeps for 1 ms, and below 1000 us the
            // next tick follows at once.
            if (const int64_t delayMs = delayUs / 1000; delayMs > 0)
                Infra::CThread::sleep(static_cast<unsigned>(delayMs));
        }
        // The thread goes back to other work on return, so the affinity must not outlast the loop.
        Platform::clearCurrentThreadAffinity();
        return 0;
    }

    /// The handlers share one grid and take turns within its period.
    int64_t gridStart(int64_t now) const { return now - now % kAlignmentUs + m_offsetUs; }

    const int m_index;
    const int64_t m_offsetUs;
    TickList m_receivers{true};
};

/// Lasts as long as the process, and so do its handlers.
class RecvHandlerPool {
public:
    RecvHandlerPool()
    {
        const auto size = static_cast<int>(CNetThread::RecvHandlerCount(Platform::processorCount()));
        for (int index = 0; index < size; ++index)
            m_handlers.push_back(new CMediaRecvHandler(index, size));
    }

    void add(CMediaStreamReceiver& receiver)
    {
        const std::lock_guard lock(m_mutex);
        // The lock covers both the choice and the adding, so two callers cannot choose by the same
        // counts. On a tie the first handler wins.
        std::ranges::min(m_handlers, {}, &CMediaRecvHandler::receiverCount)->add(receiver);
    }

private:
    std::mutex m_mutex;
    std::vector<CMediaRecvHandler*> m_handlers;
};

} // namespace

int CMediaStreamReceiver::StartReceive(int64_t startTime, float speed)
{
    // These are set before the state turns to Running, so that the first tick finds them. A start
    // time is kept only at speed 1; any other speed makes it 0.
    if (const State before = state(); before == State::Created || before == State::Stopped) {
        m_startTime = speed == 1.0F ? startTime : 0;
        m_speed = speed;
    }
    // A stopped receiver was given to a handler at its first start, so it only asks for a tick and
    // is not added again.
    if (changeState(State::Stopped, State::Running)) {
        wantTick();
        return 0;
    }
    if (changeState(State::Created, State::Running)) {
        Infra::immortal<RecvHandlerPool>().add(*this);
        return 0;
    }
    NET_ERROR("this receiver already started!");
    return -1;
}

bool CMediaStreamReceiver::awaitInput(const CSock& sock)
{
    return AddSock(sock, kReadEvent | kRestAfterEvent) == 0;
}

int CMediaStreamReceiver::handle_input(int /*fd*/)
{
    wantTick();
    return 0;
}

int CMediaStreamReceiver::StopReceive()
{
    if (changeState(State::Running, State::Stopped))
        return 0;
    NET_ERROR("Can't stop a receiver not in running state!");
    return -1;
}

} // namespace Zarvo::NetFramework
