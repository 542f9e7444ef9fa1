#include "streamapp/rtsp/ServerStateMachine.h"

#include "streamapp/rtsp/RtspStatus.h"
#include "streamsvr/util/LogPrinter.h"

#include <chrono>

namespace Zarvo::StreamApp {

namespace {

constexpr std::chrono::milliseconds kStopTimeout{2000};
constexpr int kProcessMessage = 0;
/// Requests pile up behind one that waits for its source.
constexpr size_t kMaxWaitingRequests = 256;

/// Holds off handle_close during a call from outside the reactor, in which the session may end and close its machine.
class ProcessingScope {
public:
    explicit ProcessingScope(NetFramework::CNetHandler& handler) : m_handler(handler)
    {
        m_handler.MarkProcessing(true);
    }
    ProcessingScope(const ProcessingScope&) = delete;
    ProcessingScope& operator=(const ProcessingScope&) = delete;
    ~ProcessingScope() { m_handler.MarkProcessing(false); }

private:
    NetFramework::CNetHandler& m_handler;
};

} // namespace

int CServerStateMachine::pushRequest(RtspMethod method, uint32_t cseq, std::string_view text)
{
    const ProcessingScope scope(*this);
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed || m_state.state() == RtspState::Finished)
            return 0;
        if (m_queue.size() >= kMaxWaitingRequests) {
            STREAM_LOG(Error, "too many requests are waiting!\n");
            return -1;
        }
        // A TEARDOWN may be for one track only, so it is for the session to stop the machine. A request that the
        // state refuses leaves it as it was, and the session says whether the client may go on.
        const RtspState before = m_state.state();
        const bool allowed = method == RtspMethod::Teardown || m_state.tryTransit(method);
        m_queue.push({.cseq = cseq,
                      .status = allowed ? RtspStatus::kOk : RtspStatus::kMethodNotValidInThisState,
                      .method = method,
                      .text = std::string(text),
                      .stateBefore = before});
    }
    return process();
}

void CServerStateMachine::finishRequest(uint32_t cseq, RtspMethod method, int status, bool closeOnError)
{
    const ProcessingScope scope(*this);
    const auto request = m_queue.front();
    if (!request || request->method != method)
        return;
    m_session.sendResponse(cseq, method, status);

    const std::lock_guard lock(m_mutex);
    if (closeOnError && status != RtspStatus::kOk && status != RtspStatus::kUnauthorized) {
        // The request stays at the front, where it holds back those behind it.
        m_state.apply(RtspMethod::Teardown);
        m_frontHandled = true;
        return;
    }
    // Nothing is recorded, so a RECORD that is refused leaves the session where it was, and the client may play.
    if (method == RtspMethod::Record && status != RtspStatus::kOk)
        m_state.restore(request->stateBefore);
    m_queue.popFront();
    m_frontHandled = false;
    scheduleNext();
}

void CServerStateMachine::stop()
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_queue.clear();
    const auto idle = [this] { return m_workerThread == std::thread::id(); };
    if (m_workerThread != std::this_thread::get_id() && !m_handlerReturned.wait_for(lock, kStopTimeout, idle))
        STREAM_LOG(Warn, "spend too many time on handling msg !\n");
}

int CServerStateMachine::handle_message(int /*fromId*/, int /*message*/, int /*attach*/)
{
    process();
    return 0;
}

int CServerStateMachine::handle_close(NetFramework::CNetHandler* /*self*/)
{
    delete this;
    return 0;
}

int CServerStateMachine::process()
{
    std::unique_lock lock(m_mutex);
    const auto request = canProcess() ? m_queue.front() : std::nullopt;
    if (!request)
        return 0;
    m_frontHandled = true;
    m_workerThread = std::this_thread::get_id();

    lock.unlock();
    const int result = m_session.handleRequest(request->cseq, request->status, request->method, request->text);
    lock.lock();

    m_workerThread = {};
    m_handlerReturned.notify_all();
    scheduleNext();
    return result;
}

bool CServerStateMachine::canProcess() const
{
    return !m_frontHandled && m_workerThread == std::thread::id() && !m_queue.empty();
}

// The next request waits for both the answer to the last and the return of its handler; whichever is later posts it.
void CServerStateMachine::scheduleNext()
{
    if (canProcess())
        Notify(GetID(), kProcessMessage);
}

} // namespace Zarvo::StreamApp
