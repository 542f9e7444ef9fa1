#pragma once

#include "streamapp/rtsp/RtspMethod.h"
#include "streamapp/rtsp/RtspState.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace Zarvo::StreamApp {

struct RtspMessage {
    uint32_t cseq = 0;
    int status = 0;
    RtspMethod method = RtspMethod::Response;
    std::string text{};
    RtspState stateBefore = RtspState::Initial; ///< What the request found.
};

/// Requests in the order in which they are dealt with. Any thread may call it.
class RtspMsgQueue {
public:
    bool empty() const;
    size_t size() const;
    std::optional<RtspMessage> front() const;
    std::optional<RtspMessage> find(uint32_t cseq) const;

    void push(RtspMessage message);

    /// Returns the message that it took.
    std::optional<RtspMessage> popFront();

    void erase(uint32_t cseq);
    void clear();

private:
    mutable std::mutex m_mutex;
    std::deque<RtspMessage> m_messages;
};

} // namespace Zarvo::StreamApp
