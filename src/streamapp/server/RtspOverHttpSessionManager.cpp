#include "streamapp/server/RtspOverHttpSessionManager.h"

#include "streamapp/server/HttpParser.h"
#include "streamapp/server/ServerClock.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

constexpr std::string_view kGetReply =
    "HTTP/1.0 200 OK\r\nServer: Rtsp Server/3.0\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n";
constexpr size_t kDiscardSize = 8192;

} // namespace

std::shared_ptr<CRtspOverHttpSessionManager> CRtspOverHttpSessionManager::create()
{
    std::shared_ptr<CRtspOverHttpSessionManager> manager(new CRtspOverHttpSessionManager);
    manager->m_self = manager;
    manager->CreateTimer(ServerClock::cleanupTickUs);
    return manager;
}

int CRtspOverHttpSessionManager::handle_http_request(std::string_view data, const SockPtr& sock)
{
    HttpParser request;
    const MutableByteView room = request.getBuffer();
    if (data.size() > room.size()) {
        STREAM_LOG(Error, "insufficient buffer, data len=%zu, buf len=%zu\n", data.size(), room.size());
        return -1;
    }
    std::ranges::copy(data, room.begin());
    request.commit(data.size());
    if (request.parse() != HttpParser::Result::Read) {
        STREAM_LOG(Error, "http parse failed, req:%s\n", requestLineForLog(data).c_str());
        return -1;
    }
    if (!sock) {
        STREAM_LOG(Error, "handle http request failed, invalid parameter.\n");
        return -1;
    }
    return request.method() == HttpParser::kGet ? acceptGet(request.sessionCookie(), sock)
                                                : acceptPost(request.sessionCookie(), sock, request.held());
}

int CRtspOverHttpSessionManager::acceptGet(const std::string& cookie, const SockPtr& sock)
{
    const std::lock_guard lock(m_mutex);
    if (m_pairings.contains(cookie)) {
        STREAM_LOG(Error, "multicast GET with same cookie not supported, cookie:%s\n", cookie.c_str());
        return -1;
    }
    // A new connection has room for this much, so one that has not is not waited for.
    for (std::string_view rest = kGetReply; !rest.empty();) {
        const int sent = sock->Send(rest);
        if (sent <= 0) {
            STREAM_LOG(Error, "new_sock->Send failed ret<0, errno=%d\n", errno);
            return -1;
        }
        rest.remove_prefix(static_cast<size_t>(sent));
    }
    if (m_stopping || AddSock(*sock, NetFramework::kReadEvent, ServerClock::acceptTimeoutUs) < 0)
        return -1;
    m_pairings[cookie].waitingGet = sock;
    return 0;
}

int CRtspOverHttpSessionManager::acceptPost(const std::string& cookie, const SockPtr& sock, std::string_view body)
{
    std::unique_lock lock(m_mutex);
    const auto entry = m_pairings.find(cookie);
    if (entry == m_pairings.end() || m_stopping) {
        STREAM_LOG(Error, "POST Request,no cookie match, cookie:%s\n", cookie.c_str());
        return -1;
    }
    const SockPtr get = std::exchange(entry->second.waitingGet, nullptr);
    if (get) {
        RemoveSock(*get);
        entry->second.session = std::make_shared<CRtspOverHttpSession>(static_cast<IRtspSessionManager&>(*this));
    }
    const SessionPtr session = entry->second.session;
    lock.unlock();

    // A session that fails to start has ended, and comes back through `collect` like any other.
    if ((get ? session->attachConnections(sock, get, body) : session->SetPostStream(sock, body)) == 0)
        return 0;
    if (get)
        STREAM_LOG(Error, "init failed for mesg(len:%zu): *** \n", body.size());
    else
        STREAM_LOG(Error, "SetPostStream failed\n");
    return -1;
}

int CRtspOverHttpSessionManager::handle_input(int fd)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = findWaiting(fd);
    std::array<uint8_t, kDiscardSize> discarded{};
    if (entry == m_pairings.end() || entry->second.waitingGet->Recv(discarded) >= 0)
        return 0;
    STREAM_LOG(Error, "http GET connection disconnected\n");
    dropWaiting(entry);
    return -1;
}

int CRtspOverHttpSessionManager::handle_input_timeout(int fd)
{
    const std::lock_guard lock(m_mutex);
    if (const auto entry = findWaiting(fd); entry != m_pairings.end()) {
        STREAM_LOG(Error, "http GET Request Timeout\n");
        dropWaiting(entry);
    }
    return -1;
}

CRtspOverHttpSessionManager::Pairings::iterator CRtspOverHttpSessionManager::findWaiting(int fd)
{
    return std::ranges::find_if(m_pairings, [fd](const auto& entry) {
        return entry.second.waitingGet && entry.second.waitingGet->GetHandle() == fd;
    });
}

void CRtspOverHttpSessionManager::dropWaiting(Pairings::iterator entry)
{
    RemoveSock(*entry->second.waitingGet);
    m_pairings.erase(entry);
}

void CRtspOverHttpSessionManager::forEachSession(void (CSvrSessionBase::*operation)())
{
    for (const auto& [cookie, pairing] : m_pairings) {
        if (pairing.session)
            std::invoke(operation, *pairing.session);
    }
}

void CRtspOverHttpSessionManager::updateSvcConfig(const RtspSvrConfig& previous, const RtspSvrConfig& next)
{
    if (previous.enableSvc == next.enableSvc)
        return;
    STREAM_LOG(Info, "Update svc Config, enableSvc=%d \n", next.enableSvc);
    const std::lock_guard lock(m_mutex);
    forEachSession(&CSvrSessionBase::updateAlgorithm);
}

void CRtspOverHttpSessionManager::stop(bool kill)
{
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    if (kill)
        forEachSession(&CSvrSessionBase::kill);
}

int CRtspOverHttpSessionManager::collect(CSvrSessionBase* session)
{
    const std::lock_guard lock(m_mutex);
    m_collected.add(session->shared_from_this());
    std::erase_if(m_pairings, [session](const auto& entry) { return entry.second.session.get() == session; });
    STREAM_LOG(Info, "collect, session=%p \n", static_cast<void*>(session));
    return 0;
}

int64_t CRtspOverHttpSessionManager::handle_timeout(int /*timerId*/)
{
    std::unique_lock lock(m_mutex);
    const auto due = m_collected.tick();
    const bool drained = m_stopping && m_pairings.empty() && m_collected.empty();
    lock.unlock();
    if (drained)
        Close();
    return 0;
}

int CRtspOverHttpSessionManager::handle_close(CNetHandler* /*self*/)
{
    const auto last = std::move(m_self);
    return -1;
}

} // namespace Zarvo::StreamApp
