#include "streamapp/rtsp/ClientStateMachine.h"

#include "streamapp/rtsp/RtspStatus.h"

#include <vector>

namespace Zarvo::StreamApp {

bool CClientStateMachine::pushRequest(uint32_t cseq, RtspMethod method)
{
    const std::lock_guard lock(m_mutex);
    const bool accepted = m_requestState.tryTransit(method);
    if (accepted)
        m_waiting.push({.cseq = cseq, .method = method});
    pump();
    return accepted;
}

bool CClientStateMachine::onReply(uint32_t cseq, int status, std::string_view reply)
{
    std::unique_lock lock(m_mutex);
    const auto method = sentMethod(cseq);
    if (!method)
        return false;
    for (auto older = m_sent.popFront(); older && older->cseq != cseq; older = m_sent.popFront()) {
        m_replyState.apply(older->method);
        m_openSetups -= older->method == RtspMethod::Setup;
    }

    const unsigned resetCount = m_resetCount;
    lock.unlock();
    m_session.handleReply(cseq, status, *method, reply);
    lock.lock();

    // After a reset the reply belongs to a dialogue that is over.
    if (resetCount != m_resetCount)
        return true;
    m_openSetups -= *method == RtspMethod::Setup;
    if (status > 0 && status < RtspStatus::kMultipleChoices)
        m_replyState.apply(*method);
    else
        forgetRefused();
    pump();
    return true;
}

void CClientStateMachine::forgetRefused()
{
    m_requestState.restore(m_replyState.state());
    // Requests sent after the refused one keep their transitions, in order.
    std::vector<RtspMessage> sent;
    while (auto request = m_sent.popFront())
        sent.push_back(std::move(*request));
    for (RtspMessage& request : sent) {
        m_requestState.tryTransit(request.method);
        m_sent.push(std::move(request));
    }
    std::vector<RtspMessage> waiting;
    while (auto request = m_waiting.popFront())
        waiting.push_back(std::move(*request));
    for (RtspMessage& request : waiting) {
        if (m_requestState.tryTransit(request.method))
            m_waiting.push(std::move(request));
        else
            m_session.dropRequest(request.cseq, request.method);
    }
}

std::optional<RtspMethod> CClientStateMachine::sentMethod(uint32_t cseq) const
{
    const auto request = m_sent.find(cseq);
    return request ? std::optional(request->method) : std::nullopt;
}

bool CClientStateMachine::repeatRequest(uint32_t cseq, uint32_t newCSeq)
{
    const std::lock_guard lock(m_mutex);
    const auto method = sentMethod(cseq);
    if (!method)
        return false;
    m_sent.erase(cseq);
    send({.cseq = newCSeq, .method = *method});
    return true;
}

RtspState CClientStateMachine::reset()
{
    const std::lock_guard lock(m_mutex);
    ++m_resetCount;
    m_waiting.clear();
    m_sent.clear();
    m_openSetups = 0;
    m_replyState.reset();
    return m_requestState.reset();
}

void CClientStateMachine::pump()
{
    const auto request = m_waiting.front();
    if (!request || !m_replyState.isAllowed(request->method))
        return;
    // PLAY starts the tracks that are set up at that moment, and would leave a later one silent (RFC 2326, 10.5).
    if (request->method == RtspMethod::Play && m_openSetups > 0)
        return;
    m_waiting.popFront();
    m_openSetups += request->method == RtspMethod::Setup;
    send(*request);
}

void CClientStateMachine::send(const RtspMessage& request)
{
    m_sent.push(request);
    m_session.SendRequest(request.cseq, request.method);
}

} // namespace Zarvo::StreamApp
