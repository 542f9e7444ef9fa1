#include "netframework/NetHandler.h"

#include "infra/Assert.h"
#include "netframework/Reactor.h"
#include "netframework/Sock.h"

namespace Zarvo::NetFramework {

CNetHandler::CNetHandler() : m_id(Reactor::instance().AddHandler(*this)) {}

CNetHandler::~CNetHandler()
{
    if (!m_closed)
        Infra::assertionFailed("__m_magic == 0x8012", __PRETTY_FUNCTION__, __FILE_NAME__, __LINE__);
}

void CNetHandler::Close()
{
    if (!m_closed.exchange(true))
        Reactor::instance().RemoveHandler(m_id);
}

int CNetHandler::AddSock(const CSock& sock, int mask, int64_t timeoutUs)
{
    return sock.GetHandle() < 0 ? -1 : Reactor::instance().RegisterSock(m_id, sock.GetHandle(), mask, timeoutUs);
}

int CNetHandler::RemoveSockEvent(const CSock& sock, int mask)
{
    Reactor::instance().RemoveSockEvent(sock.GetHandle(), mask);
    return 0;
}

int CNetHandler::RemoveSock(const CSock& sock)
{
    return Reactor::instance().RemoveSock(m_id, sock.GetHandle());
}

int CNetHandler::CreateTimer(int64_t periodUs)
{
    return Reactor::instance().SetTimer(m_id, periodUs);
}

void CNetHandler::DestroyTimer(int timerId)
{
    Reactor::instance().DestroyTimer(m_id, timerId);
}

int CNetHandler::Notify(int targetId, int message, int attach)
{
    return Reactor::instance().Notify(Reactor::kNetLane, targetId, {m_id, message, attach});
}

int CNetHandler::NotifyByFileThread(int targetId, int message, int attach)
{
    Reactor::instance().Notify(Reactor::kFileLane, targetId, {m_id, message, attach});
    return 0;
}

bool CNetHandler::InProcess() const
{
    return Reactor::instance().InProcess(m_id);
}

void CNetHandler::MarkProcessing(bool entering)
{
    Reactor::instance().MarkProcessing(m_id, entering);
}

} // namespace Zarvo::NetFramework
