#include "streamapp/server/RtspSvr.h"

#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

CRtspSvr* CRtspSvr::create(const NetFramework::CSockAddrStorage& address)
{
    if (!address.IsValid()) {
        STREAM_LOG_STATIC(Error, "listen_addr is invalid \n");
        return nullptr;
    }
    auto* server = new CRtspSvr(static_cast<int>(address.GetIpType()));
    STREAM_LOG_STATIC(Info, "create rtspsvr\n");
    if (server->m_acceptor.Open(address) < 0 || server->AddSock(server->m_acceptor, NetFramework::kReadEvent) < 0) {
        STREAM_LOG_STATIC(Error, "open listen failed, port:%d\n", address.GetPort());
        server->stop(true);
        return nullptr;
    }
    STREAM_LOG_STATIC(Info, "Start RTSP Server success! listen port: %d\n", address.GetPort());
    return server;
}

void CRtspSvr::stop(bool force)
{
    {
        const std::lock_guard lock(m_mutex);
        RemoveSock(m_acceptor);
        m_acceptor.Close();
    }
    m_manager->stop(force);
    Close();
}

int CRtspSvr::handle_input(int /*fd*/)
{
    std::unique_lock lock(m_mutex);
    const CSessionManager::SockPtr connection = m_acceptor.IsValid() ? m_acceptor.AcceptNew() : nullptr;
    lock.unlock();
    if (connection)
        m_manager->addNewConnect(connection);
    return 0;
}

int CRtspSvr::handle_close(CNetHandler* /*self*/)
{
    delete this;
    return -1;
}

} // namespace Zarvo::StreamApp
