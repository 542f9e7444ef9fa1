#pragma once

#include "netframework/SockAcceptor.h"
#include "streamapp/server/SessionManager.h"

#include <mutex>

namespace Zarvo::StreamApp {

/// Accepts connections on the RTSP port, for a session manager of its own. Any thread may call it.
class CRtspSvr final : private NetFramework::CNetHandler {
public:
    /// Null when it cannot listen there.
    static CRtspSvr* create(const NetFramework::CSockAddrStorage& address);

    /// Frees the port and stops the manager. The listener then deletes itself.
    void stop(bool force);

    const std::shared_ptr<CSessionManager>& manager() const { return m_manager; }
    /// 1 for IPv4, 2 for IPv6.
    int ipType() const { return m_ipType; }

private:
    explicit CRtspSvr(int ipType) : m_ipType(ipType) {}

    int handle_input(int fd) override;
    int handle_close(CNetHandler* self) override;

    const int m_ipType;
    const std::shared_ptr<CSessionManager> m_manager = CSessionManager::create();

    std::mutex m_mutex;
    NetFramework::CSockAcceptor m_acceptor;
};

} // namespace Zarvo::StreamApp
