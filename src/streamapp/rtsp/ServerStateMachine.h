#pragma once

#include "netframework/NetHandler.h"
#include "streamapp/rtsp/RtspMsgQueue.h"
#include "streamapp/rtsp/RtspState.h"

#include <condition_variable>
#include <string_view>
#include <thread>

namespace Zarvo::StreamApp {

/// What the server's state machine asks of its session. Both run without the machine's lock.
class IRtspServerDialogue {
public:
    /// `status` is 200, or 455 for a request that the state does not allow. The session calls finishRequest when it
    /// has the answer, now or later.
    virtual int handleRequest(uint32_t cseq, int status, RtspMethod method, std::string_view text) = 0;

    virtual void sendResponse(uint32_t cseq, RtspMethod method, int status) = 0;

protected:
    ~IRtspServerDialogue() = default;
};

/// Hands a server session its requests one at a time and in order, each after the answer to the one before.
/// Any thread may call it. Its owner makes it with `new` and ends it with stop() and Close();
/// it then deletes itself.
class CServerStateMachine : public NetFramework::CNetHandler {
public:
    explicit CServerStateMachine(IRtspServerDialogue& session) : m_session(session) {}

    /// Moves the state and queues the request; if it is the only one, handles it here and returns the handler's result,
    /// else 0. A request that the state refuses leaves it as it was; those after the end are dropped.
    /// -1 also when too many are waiting already.
    int pushRequest(RtspMethod method, uint32_t cseq, std::string_view text);

    /// Has the session answer the first request, if that is of this method; the next one follows on a reactor thread.
    /// With `closeOnError`, a status other than 200 and 401 finishes the session and nothing more is handled.
    void finishRequest(uint32_t cseq, RtspMethod method, int status, bool closeOnError);

    /// No request is handled after this. Waits up to two seconds for a handler that runs on another thread.
    void stop();

    /// The request that is to be answered next.
    std::optional<RtspMessage> front() const { return m_queue.front(); }

    RtspState state() const { return m_state.state(); }

private:
    int handle_message(int fromId, int message, int attach) override;
    int handle_close(NetFramework::CNetHandler* self) override;

    int process();
    bool canProcess() const;
    void scheduleNext();

    IRtspServerDialogue& m_session;

    std::mutex m_mutex; ///< Makes each step over the members below one.
    std::condition_variable m_handlerReturned;
    CRtspState m_state;
    RtspMsgQueue m_queue;
    bool m_frontHandled = false; ///< The first request has been given to the session and waits for its answer.
    bool m_closed = false;
    std::thread::id m_workerThread; ///< The thread that is inside handleRequest, if any.
};

} // namespace Zarvo::StreamApp
