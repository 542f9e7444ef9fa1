#pragma once

#include "streamapp/rtsp/RtspMsgQueue.h"
#include "streamapp/rtsp/RtspState.h"

#include <string_view>

namespace Zarvo::StreamApp {

/// What the client's state machine asks of its session.
class IRtspClientDialogue {
public:
    /// Builds and sends the request. Runs under the machine's lock, which keeps requests in order: a session lock that
    /// is taken here must either be held around every call of the machine or around none.
    virtual void SendRequest(uint32_t cseq, RtspMethod method) = 0;

    /// Runs without the machine's lock, before the reply moves the state. May push requests and reset the machine.
    virtual void handleReply(uint32_t cseq, int status, RtspMethod method, std::string_view reply) = 0;

    /// A waiting request that can no longer follow, because one before it was refused. Runs under the machine's lock.
    virtual void dropRequest(uint32_t cseq, RtspMethod method) = 0;

protected:
    ~IRtspClientDialogue() = default;
};

/// Paces a client's requests: each waits, in order, until the replies so far allow it. Any thread may call it.
class CClientStateMachine {
public:
    explicit CClientStateMachine(IRtspClientDialogue& session) : m_session(session) {}

    /// False when the method cannot follow the requests accepted so far.
    bool pushRequest(uint32_t cseq, RtspMethod method);

    /// False when no unanswered request has that CSeq. Older unanswered requests count as done. A status of 300 or
    /// more leaves the state where the answers have led, as if the request had never been made: the waiting requests
    /// that cannot follow from there are dropped.
    bool onReply(uint32_t cseq, int status, std::string_view reply);

    /// The method of the unanswered request with that CSeq.
    std::optional<RtspMethod> sentMethod(uint32_t cseq) const;

    /// Sends an unanswered request again under a new CSeq, ahead of those that wait: the way to answer a 401, since
    /// pushRequest would put a SETUP behind PLAY and refuse a second PAUSE. False when there is no such request.
    bool repeatRequest(uint32_t cseq, uint32_t newCSeq);

    /// Forgets every request. Returns the request state that it left.
    RtspState reset();

    /// Where the accepted requests lead.
    RtspState requestState() const { return m_requestState.state(); }

    /// Where the answered requests have led.
    RtspState replyState() const { return m_replyState.state(); }

private:
    void pump();
    void forgetRefused();
    void send(const RtspMessage& request);

    IRtspClientDialogue& m_session;

    std::recursive_mutex m_mutex; ///< Makes each step over the members below one; SendRequest may call back.
    RtspMsgQueue m_waiting;
    RtspMsgQueue m_sent;
    CRtspState m_requestState;
    CRtspState m_replyState;
    int m_openSetups = 0; ///< Sent, and their replies not yet handled to the end.
    unsigned m_resetCount = 0;
};

} // namespace Zarvo::StreamApp
