#pragma once

#include "infra/Lock.h"
#include "infra/Timer.h"
#include "infra/component/ComPtr.h"

#include <vector>

namespace Zarvo::Component {

/// The pool of all living clients, behind the lookups of Component.h. Any thread may use it.
///
/// A client ends with its last reference. Until its first successful login the pool holds one too, so that a
/// lookup that is tried again meets the same client; that one is dropped after five idle minutes.
class CClientInstanceList {
public:
    CClientInstanceList();

    static CClientInstanceList& instance();

    /// A new or shared client with a reference for the caller. `remote`: asked for as such, not made for a lookup.
    IClient* create(IClient::IFactory& factory, const ServerInfo& server, bool remote);
    /// Logs a client in unless it is and its link holds. `interfaceName` is for the log.
    bool ensureLogin(IClient& client, std::string_view interfaceName, bool isNew);

    TComPtr<IClient> find(ClassID classId, const ServerInfo& server);
    TComPtr<IClient> find(ClassID classId, int id);

    /// Answers the new count; at 0 the client is logged out and destroyed.
    int releaseClientInstance(IClient* client);
    /// Drops the clients that never logged in and that, at the given time, nobody has used for five minutes.
    void removeIdleClientInstance(uint64_t nowMs);

private:
    /// Adds a reference under the lock, so that the client cannot end in between.
    template <class Predicate>
    IClient* share(const Predicate& accepts);

    Infra::CReentrantLock m_creationLock;
    Infra::CReentrantLock m_lock;
    std::vector<IClient*> m_clients;
    Infra::CTimer m_checkTimer{"ClientCheck"};
};

/// What the registry hands out in place of a client factory, so that every client is made through the pool.
class IClientFactoryWrap : public IClient::IFactory {
public:
    /// The one wrapper of a client factory.
    static IClientFactoryWrap& of(IFactoryUnknown& factory);

    explicit IClientFactoryWrap(IClient::IFactory* original);

    ClassID classId() const override { return m_original->classId(); }
    IClient* create(const ServerInfo& server) override;
    IClient* createForLookup(const ServerInfo& server);

private:
    IClient::IFactory* m_original;
};

} // namespace Zarvo::Component
