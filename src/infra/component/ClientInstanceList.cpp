#include "infra/component/ClientInstanceList.h"

#include "infra/Assert.h"
#include "infra/Immortal.h"
#include "infra/Print.h"

#include <map>

namespace Zarvo::Component {
namespace {

constexpr unsigned kCheckPeriodMs = 60;
constexpr unsigned kCheckTimeoutMs = 60'000;

struct Wrappers {
    std::mutex mutex;
    std::map<IClient::IFactory*, IClientFactoryWrap> byFactory;
};

void endClient(IClient* client)
{
    client->logout();
    client->destroy();
}

} // namespace

CClientInstanceList::CClientInstanceList()
{
    const auto check = [this](unsigned long) { removeIdleClientInstance(Infra::CTime::elapsedMs()); };
    m_checkTimer.Start(check, 0, kCheckPeriodMs, 0, kCheckTimeoutMs);
}

CClientInstanceList& CClientInstanceList::instance()
{
    return Infra::immortal<CClientInstanceList>();
}

template <class Predicate>
IClient* CClientInstanceList::share(const Predicate& accepts)
{
    const Infra::CLockGuard guard(m_lock);
    const auto found = std::ranges::find_if(m_clients, accepts);
    if (found == m_clients.end())
        return nullptr;
    (*found)->addRef();
    return *found;
}

IClient* CClientInstanceList::create(IClient::IFactory& factory, const ServerInfo& server, bool remote)
{
    const Infra::CLockGuard creating(m_creationLock);
    const ClassID classId = factory.classId();
    const auto isSame = [&](const IClient* other) {
        return classId != kLocalClass && other->clientIsSameAs(classId, server);
    };
    if (IClient* pooled = share([&](const IClient* other) { return isSame(other) && !other->clientIsBroken(); }))
        return pooled;

    IClient* client = factory.create(server);
    if (!client)
        return nullptr;
    client->clientCreateInternal(classId, server, remote);
    if (remote)
        client->clientGetAndMarkUsing();
    else
        client->addRef();
    setCurrentClient(client);

    std::unique_lock lock(m_lock);
    const bool isSecond = std::ranges::any_of(m_clients, isSame);
    m_clients.push_back(client);
    lock.unlock();
    if (isSecond)
        INFRA_ERROR("remote client instance %p has been in CClientInstanceList already.\n", static_cast<void*>(client));
    return client;
}

bool CClientInstanceList::ensureLogin(IClient& client, std::string_view interfaceName, bool isNew)
{
    std::unique_lock lock(client.m_loginMutex);
    const bool wasLoggedIn = client.clientIsLogined();
    if (wasLoggedIn)
        client.clientUpdateBroken();
    const bool loggedIn = client.clientIsLogined() || client.clientLogin();
    lock.unlock();

    if (!loggedIn) {
        INFRA_STATIC_DEBUG("iid=%s could not been %s because %s failed.\n", std::string(interfaceName).c_str(),
                           isNew ? "generated" : "got", wasLoggedIn ? "re-log" : "log");
        return false;
    }
    if (!client.clientGetAndMarkUsing())
        releaseClientInstance(&client); // The pool's own reference; the caller holds another.
    return true;
}

TComPtr<IClient> CClientInstanceList::find(ClassID classId, const ServerInfo& server)
{
    return TComPtr<IClient>(share([&](const IClient* client) { return client->clientIsSameAs(classId, server); }));
}

TComPtr<IClient> CClientInstanceList::find(ClassID classId, int id)
{
    return TComPtr<IClient>(share([&](const IClient* client) { return client->clientIsSameAs(classId, id); }));
}

int CClientInstanceList::releaseClientInstance(IClient* client)
{
    INFRA_ASSERT(client != NULL);
    {
        const Infra::CLockGuard guard(m_lock);
        if (const int count = client->decreaseRefCount(); count != 0)
            return count;
        std::erase(m_clients, client);
    }
    endClient(client);
    return 0;
}

void CClientInstanceList::removeIdleClientInstance(uint64_t nowMs)
{
    std::vector<IClient*> idle;
    {
        const Infra::CLockGuard guard(m_lock);
        std::erase_if(m_clients, [&](IClient* client) {
            const bool isIdle = client->clientIsIdle(nowMs) && client->m_references <= 1;
            if (isIdle)
                idle.push_back(client);
            return isIdle;
        });
    }
    for (IClient* client : idle) {
        if (client->decreaseRefCount() == 0)
            endClient(client);
    }
}

IClientFactoryWrap& IClientFactoryWrap::of(IFactoryUnknown& factory)
{
    auto* original = dynamic_cast<IClient::IFactory*>(&factory);
    auto& wrappers = Infra::immortal<Wrappers>();
    const std::lock_guard lock(wrappers.mutex);
    return wrappers.byFactory.try_emplace(original, original).first->second;
}

IClientFactoryWrap::IClientFactoryWrap(IClient::IFactory* original) : m_original(original)
{
    INFRA_ASSERT(m_original != NULL);
}

IClient* IClientFactoryWrap::create(const ServerInfo& server)
{
    return CClientInstanceList::instance().create(*m_original, server, true);
}

IClient* IClientFactoryWrap::createForLookup(const ServerInfo& server)
{
    return CClientInstanceList::instance().create(*m_original, server, false);
}

} // namespace Zarvo::Component
