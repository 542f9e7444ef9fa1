/*
 * Guards a deque with one mutex that each method holds for its whole body, so single calls are
 * atomic but sequences of them are not. Readers return copies, which stay valid when another
 * thread pops or erases the entry.
 */
#include "streamapp/rtsp/RtspMsgQueue.h"

#include <algorithm>

namespace Zarvo::StreamApp {

bool RtspMsgQueue::empty() const
{
    const std::lock_guard lock(m_mutex);
    return m_messages.empty();
}

size_t RtspMsgQueue::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_messages.size();
}

std::optional<RtspMessage> RtspMsgQueue::front() const
{
    const std::lock_guard lock(m_mutex);
    if (m_messages.empty())
        return std::nullopt;
    return m_messages.front();
}

std::optional<RtspMessage> RtspMsgQueue::find(uint32_t cseq) const
{
    const std::lock_guard lock(m_mutex);
    // Searches from the front, so the message pushed first wins when several share a CSeq.
    const auto found = std::ranges::find(m_messages, cseq, &RtspMessage::cseq);
    if (found == m_messages.end())
        return std::nullopt;
    return *found;
}

void RtspMsgQueue::push(RtspMessage message)
{
    const std::lock_guard lock(m_mutex);
    m_messages.push_back(std::move(message));
}

std::optional<RtspMessage> RtspMsgQueue::popFront()
{
    const std::lock_guard lock(m_mutex);
    // Test and removal share one lock; calling empty() first would let another thread take the
    // last message in between.
    if (m_messages.empty())
        return std::nullopt;
    RtspMessage message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

void RtspMsgQueue::erase(uint32_t cseq)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_messages, [&](const RtspMessage& message) { return message.cseq == cseq; });
}

void RtspMsgQueue::clear()
{
    const std::lock_guard lock(m_mutex);
    m_messages.clear();
}

} // namespace Zarvo::StreamApp
