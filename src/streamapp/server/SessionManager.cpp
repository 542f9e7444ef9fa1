#include "streamapp/server/SessionManager.h"

#include "infra/Time.h"
#include "infra/component/Component.h"
#include "streamapp/device/ConfigManager.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/server/RtspSvrSession.h"
#include "streamapp/server/ServerClock.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

#include <algorithm>
#include <array>
#include <cinttypes>

namespace Zarvo::StreamApp {

namespace {

constexpr size_t kMaxHeadLength = 2048;
/// So many connections beyond the limit are still taken, to be told 503.
constexpr int kLimitMargin = 10;

/// Those whose first request has not come yet count too, or connections that never finish one would take any number.
bool isOverLimit(int maxConns, size_t pending)
{
    return maxConns >= 0 && CSvrSessionBase::count() + static_cast<int64_t>(pending) - maxConns > kLimitMargin;
}

/// A lone LF ends a line too (RFC 2326 section 4).
bool hasWholeHead(std::string_view received)
{
    return contains(received, kHeadEnd) || contains(received, "\n\n");
}

bool isHttp(std::string_view head)
{
    return containsNoCase(head, "GET /") || containsNoCase(head, "POST /");
}

} // namespace

void checkQosConfig()
{
    const auto manager = Component::getComponentInstance<Manager::IConfigManager>();
    Json::Value qos;
    if (!manager)
        STREAM_LOG_STATIC(Warn, "get config manager fail, errno=%d \n", Infra::getLastErrorCode());
    else if (!manager->getConfig(CQosConfig::kName, qos))
        STREAM_LOG_STATIC(Warn, "get Qos config failed \n");
    else if (!qos.isObject() || !qos["LiveVideo"].isInt())
        STREAM_LOG_STATIC(Warn, "Set Qos Failed. config LiveVideo error \n");
}

std::shared_ptr<CSessionManager> CSessionManager::create()
{
    std::shared_ptr<CSessionManager> manager(new CSessionManager);
    STREAM_LOG_STATIC(Info, "create session manager\n");
    manager->m_self = manager;
    manager->CreateTimer(ServerClock::cleanupTickUs);
    return manager;
}

void CSessionManager::setConfig(const RtspSvrConfig& config)
{
    const auto previous = publishSessionConfig(config);
    const bool groupsChanged = previous->multicast.m_rtp_multicast != config.multicast.m_rtp_multicast ||
                               previous->multicast.m_rtp_multicast_audio != config.multicast.m_rtp_multicast_audio;
    for (const SessionPtr& session : sessions()) {
        if (previous->enableSvc != config.enableSvc)
            session->updateAlgorithm();
        if (groupsChanged)
            session->checkMulticastGroups();
    }
    m_tunnels->updateSvcConfig(*previous, config);
}

size_t CSessionManager::pendingCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_pending.size();
}

int CSessionManager::addNewConnect(const SockPtr& accepted)
{
    if (const int limit = sessionConfig()->maxConns; isOverLimit(limit, pendingCount())) {
        STREAM_LOG(Error, "addNewConnect failed! maxConns:%d \n", limit);
        return -1;
    }
    return awaitRequest({accepted, {}, {}}, ServerClock::acceptTimeoutUs);
}

int CSessionManager::addNewConnect(const SockPtr& handedOver, std::string_view data, const ConnectAttr& attributes)
{
    data = data.substr(0, data.find('\0'));
    if (const int limit = sessionConfig()->maxConns;
        data.size() > kMaxHeadLength || isOverLimit(limit, pendingCount())) {
        STREAM_LOG(Error, "addNewConnect failed! sock:%d, maxConns:%d \n", handedOver->GetHandle(), limit);
        return -1;
    }
    ConnectInfo connection{handedOver, std::string(data), attributes};
    if (!hasWholeHead(data))
        return awaitRequest(std::move(connection), ServerClock::handOverTimeoutUs);
    STREAM_LOG(Info, "%s Add New Connect!\n", isHttp(data) ? "HTTP" : "RTSP");
    return serve(connection);
}

int CSessionManager::awaitRequest(ConnectInfo connection, int64_t timeoutUs)
{
    const std::lock_guard lock(m_mutex);
    if (m_stopped || AddSock(*connection.sock, NetFramework::kReadEvent, timeoutUs) < 0)
        return -1;
    const int fd = connection.sock->GetHandle();
    connection.deadlineMs = Infra::CTime::elapsedMs() + static_cast<uint64_t>(timeoutUs / 1000);
    m_pending.insert_or_assign(fd, std::move(connection));
    return 0;
}

int CSessionManager::handle_input(int fd)
{
    if (const auto connection = receiveHead(fd))
        serve(*connection);
    // The read timeout would start again with every byte.
    const std::lock_guard lock(m_mutex);
    const auto entry = m_pending.find(fd);
    if (entry == m_pending.end())
        return 0;
    const uint64_t now = Infra::CTime::elapsedMs();
    constexpr int kSoonUs = 1000;
    return entry->second.deadlineMs > now ? static_cast<int>(entry->second.deadlineMs - now) * 1000 : kSoonUs;
}

std::optional<CSessionManager::ConnectInfo> CSessionManager::receiveHead(int fd)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_pending.find(fd);
    if (entry == m_pending.end())
        return std::nullopt;

    std::string& received = entry->second.received;
    std::array<uint8_t, kMaxHeadLength> buffer{};
    if (received.size() == kMaxHeadLength) {
        STREAM_LOG(Error, "request buffer is overflow, fd:%d \n", fd);
    } else if (const int count = entry->second.sock->Recv(std::span(buffer).subspan(received.size())); count < 0) {
        STREAM_LOG(Error, "sock recv failed, fd:%d \n", fd);
    } else {
        received.append(buffer.begin() + static_cast<ptrdiff_t>(received.size()),
                        buffer.begin() + static_cast<ptrdiff_t>(received.size()) + count);
        return hasWholeHead(received) ? std::optional(takePending(fd)) : std::nullopt;
    }
    takePending(fd);
    return std::nullopt;
}

int CSessionManager::handle_input_timeout(int fd)
{
    dropPending(fd, "handle_input_timeout");
    return -1;
}

int CSessionManager::handle_exception(int fd)
{
    dropPending(fd, "handle_exception");
    return -1;
}

void CSessionManager::dropPending(int fd, const char* event)
{
    const int error = errno;
    const std::lock_guard lock(m_mutex);
    if (!m_pending.contains(fd))
        return;
    STREAM_LOG(Error, "%s error, socket(fd:%d) status:%d(%s)\n \n", event, fd, error,
               Platform::errorText(error).c_str());
    takePending(fd);
}

CSessionManager::ConnectInfo CSessionManager::takePending(int fd)
{
    ConnectInfo connection = std::move(m_pending.extract(fd).mapped());
    RemoveSock(*connection.sock);
    return connection;
}

int CSessionManager::serve(const ConnectInfo& connection)
{
    checkQosConfig();
    if (isHttp(connection.received)) {
        if (m_tunnels->handle_http_request(connection.received, connection.sock) == 0)
            return 0;
        STREAM_LOG(Error, "adding http connect failed !\n");
        return -1;
    }
    const auto session = std::make_shared<CRtspSvrSession>(static_cast<IRtspSessionManager&>(*this));
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped)
            return -1;
        m_sessions.push_back(session);
    }
    // A session that fails here has ended, and comes back through `collect` like any other.
    if (session->init(connection.sock, connection.received, connection.attributes) == 0)
        return 0;
    STREAM_LOG(Error, "init rtsp session failed\n");
    return -1;
}

int CSessionManager::collect(CSvrSessionBase* session)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = std::ranges::find(m_sessions, session, &SessionPtr::get);
    if (entry == m_sessions.end()) {
        STREAM_LOG(Error, "collect session[%p] to queue\n", static_cast<void*>(session));
        return -1;
    }
    m_collected.add(std::move(*entry));
    m_sessions.erase(entry);
    STREAM_LOG(Info, "SessionManager::collect, session=%p\n", static_cast<void*>(session));
    return 0;
}

int64_t CSessionManager::handle_timeout(int /*timerId*/)
{
    std::vector<SessionPtr> due;
    {
        const std::lock_guard lock(m_mutex);
        due = m_collected.tick();
    }
    due.clear();
    closeIfDrained();
    return 0;
}

void CSessionManager::stop(bool force)
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        while (!m_pending.empty())
            takePending(m_pending.begin()->first);
    }
    m_tunnels->stop(force);
    if (force)
        std::ranges::for_each(sessions(), &CSvrSessionBase::kill);
    closeIfDrained();
}

void CSessionManager::closeIfDrained()
{
    std::unique_lock lock(m_mutex);
    const bool drained = m_stopped && m_sessions.empty() && m_collected.empty();
    lock.unlock();
    if (drained)
        Close();
}

int CSessionManager::handle_close(CNetHandler* /*self*/)
{
    const auto last = std::move(m_self);
    return -1;
}

std::vector<CSessionManager::SessionPtr> CSessionManager::sessions() const
{
    const std::lock_guard lock(m_mutex);
    return m_sessions;
}

void CSessionManager::getStatistics(Json::Value& out)
{
    struct Total {
        SessionKind kind;
        std::string name;
        int count = 0;
        uint64_t bytes = 0;
    };
    std::array<Total, 3> totals{{{kTalkSession, "Talk"}, {kLiveSession, "Live"}, {kVodSession, "Vod"}}};
    const auto add = [&](const SessionPtr& session) {
        const auto [kind, bytesSent] = session->takeStatistics();
        Total& total = *std::ranges::find(totals, kind, &Total::kind);
        ++total.count;
        total.bytes += bytesSent;
    };
    {
        const std::lock_guard lock(m_mutex);
        std::ranges::for_each(m_sessions, add);
        std::ranges::for_each(m_collected.entries(), add, &EndedSessions::Entry::session);
    }

    out["SessionCount"] = CSvrSessionBase::count();
    for (const Total& total : totals) {
        out[total.name + "SessionCount"] = total.count;
        if (sessionConfig()->mediaFlow[0] & total.kind)
            out[total.name + "Flow"] = static_cast<Json::UInt>(total.bytes / 1024);
    }
}

bool CSessionManager::closeSession(SessionId id)
{
    const std::lock_guard lock(m_mutex);
    const auto session = std::ranges::find(m_sessions, id, &CSvrSessionBase::id);
    if (session == m_sessions.end()) {
        STREAM_LOG(Error, "not find close session, valuse:%#" PRIxPTR " \n", id);
        return false;
    }
    STREAM_LOG(Info, "close session, value:%#" PRIxPTR " \n", id);
    (*session)->kill();
    return true;
}

} // namespace Zarvo::StreamApp
