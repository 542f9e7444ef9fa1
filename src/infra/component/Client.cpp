#include "infra/component/Client.h"

#include "infra/Print.h"

namespace Zarvo::Component {
namespace {

thread_local int currentClientId = 0;

} // namespace

bool IClient::getServerInfo(ServerInfo& server) const
{
    if (m_server.userName.empty())
        INFRA_WARN("userName of client is a null string!\n");
    server = m_server;
    return true;
}

void IClient::clientCreateInternal(ClassID classId, const ServerInfo& server, bool remote)
{
    m_classId = classId;
    m_server = server;
    m_remote = remote;
    m_lastUseMs = Infra::CTime::elapsedMs();
}

bool IClient::clientLogin()
{
    m_lastUseMs = Infra::CTime::elapsedMs();
    if (!login())
        return false;
    m_loginTime = Infra::CTime::now();
    m_status = Status::LoggedIn;
    return true;
}

void IClient::clientUpdateBroken()
{
    m_lastUseMs = Infra::CTime::elapsedMs();
    if (checkBroken())
        m_status = Status::Broken;
}

bool IClient::clientIsIdle(uint64_t nowMs) const
{
    return clientIsCreated() && !m_remote && nowMs > m_lastUseMs + kIdleLimitMs;
}

bool IClient::clientIsSameAs(ClassID classId, int id) const
{
    int ownId = -1;
    return m_classId == classId && getClientId(ownId) && ownId == id;
}

bool IClient::clientIsSameAs(ClassID classId, const ServerInfo& server) const
{
    return m_classId.starts_with(clientClassOf(classId)) && m_server == server;
}

ClassID clientClassOf(ClassID classId)
{
    return classId.substr(0, classId.find('.'));
}

bool setCurrentClient(IClient* client)
{
    if (!client)
        return false;
    int id = -1;
    client->getClientId(id);
    currentClientId = id;
    return true;
}

int getCurrentClientId()
{
    return currentClientId;
}

} // namespace Zarvo::Component
