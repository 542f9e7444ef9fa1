#pragma once

#include "netframework/SockStream.h"
#include "streamapp/server/ConnectAttr.h"
#include "streamapp/server/RtspOverHttpSessionManager.h"

#include <json/forwards.h>

#include <deque>
#include <map>
#include <mutex>

namespace Zarvo::StreamApp {

/// Turns new connections into sessions once their first request's head has come, and deletes the sessions a few
/// seconds after their end. Any thread may call it. It lives on after `stop` until its last session has gone.
class CSessionManager final : public NetFramework::CNetHandler, private IRtspSessionManager {
public:
    using SockPtr = std::shared_ptr<NetFramework::CSockStream>;

    static std::shared_ptr<CSessionManager> create();

    /// Publishes the settings to all sessions, and tells the running ones what concerns them.
    void setConfig(const RtspSvrConfig& config);
    // 0, or -1 when the connection is refused. It closes with its last holder.
    int addNewConnect(const SockPtr& accepted);
    /// `data` is what the application has read from it already.
    int addNewConnect(const SockPtr& handedOver, std::string_view data, const ConnectAttr& attributes);
    /// With `force` it ends the sessions; without, they go on until they end by themselves.
    void stop(bool force);
    void getStatistics(Json::Value& out);
    bool closeSession(SessionId id);

private:
    using SessionPtr = std::shared_ptr<CSvrSessionBase>;

    struct ConnectInfo {
        SockPtr sock;
        std::string received;
        ConnectAttr attributes;
        uint64_t deadlineMs = 0; ///< By when its first request must be whole, however often it sends a little.
    };

    CSessionManager() = default;

    int handle_input(int fd) override;
    int handle_input_timeout(int fd) override;
    int handle_exception(int fd) override;
    int64_t handle_timeout(int timerId) override;
    int handle_close(CNetHandler* self) override;
    int collect(CSvrSessionBase* session) override;

    int awaitRequest(ConnectInfo connection, int64_t timeoutUs);
    size_t pendingCount() const;
    /// The connection, once its head is whole.
    std::optional<ConnectInfo> receiveHead(int fd);
    void dropPending(int fd, const char* event);
    /// Needs the mutex.
    ConnectInfo takePending(int fd);
    int serve(const ConnectInfo& connection);
    std::vector<SessionPtr> sessions() const;
    void closeIfDrained();

    const std::shared_ptr<CRtspOverHttpSessionManager> m_tunnels = CRtspOverHttpSessionManager::create();

    /// Never held while a session starts or is deleted.
    mutable std::mutex m_mutex;
    std::shared_ptr<CSessionManager> m_self; ///< Until the reactor has let go.
    bool m_stopped = false;
    std::map<int, ConnectInfo> m_pending;
    std::vector<SessionPtr> m_sessions;
    EndedSessions m_collected;
};

/// Logs what is wrong with the "LiveVideo" value of the device's "Qos" document. The value is not applied.
void checkQosConfig();

} // namespace Zarvo::StreamApp
