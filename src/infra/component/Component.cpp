#include "infra/component/Component.h"

#include "infra/Immortal.h"
#include "infra/Print.h"
#include "infra/component/ClientInstanceList.h"

#include <map>

namespace Zarvo::Component {
namespace {

/// The factories by interface name and class.
class Registry {
public:
    void set(std::string_view interfaceName, ClassID classId, IFactoryUnknown* factory)
    {
        const std::lock_guard lock(m_mutex);
        m_interfaces[std::string(interfaceName)][std::string(classId)] = factory;
    }

    /// An entry that was unregistered gives null without a last error.
    IFactoryUnknown* find(std::string_view interfaceName, ClassID classId)
    {
        const std::lock_guard lock(m_mutex);
        const auto classes = m_interfaces.find(interfaceName);
        if (classes == m_interfaces.end()) {
            Infra::setLastErrorCode(kErrorInterfaceNotFound);
            return nullptr;
        }
        const auto entry = classes->second.find(classId);
        if (entry == classes->second.end()) {
            Infra::setLastErrorCode(kErrorClassNotFound);
            return nullptr;
        }
        return entry->second;
    }

private:
    template <class Value>
    using ByName = std::map<std::string, Value, std::less<>>;

    std::mutex m_mutex;
    ByName<ByName<IFactoryUnknown*>> m_interfaces;
};

Registry& registry()
{
    return Infra::immortal<Registry>();
}

IClientFactoryWrap* findClientFactory(ClassID classId)
{
    IFactoryUnknown* factory = registry().find(IClient::kInterfaceName, classId);
    return factory ? &IClientFactoryWrap::of(*factory) : nullptr;
}

TComPtr<IClient> createClient(ClassID classId, const ServerInfo& server)
{
    IClientFactoryWrap* factory = findClientFactory(clientClassOf(classId));
    TComPtr<IClient> client(factory ? factory->createForLookup(server) : nullptr);
    if (!client)
        Infra::setLastErrorCode(factory ? kErrorClientNotExist : kErrorClientNotFound);
    return client;
}

TComPtr<IClient> loggedInClient(std::string_view interfaceName, ClassID classId, const ServerInfo& server)
{
    auto& pool = CClientInstanceList::instance();
    TComPtr<IClient> client = pool.find(classId, server);
    const bool isNew = !client;
    if (isNew)
        client = createClient(classId, server);
    if (!client) {
        INFRA_STATIC_ERROR("iid (%s) could not been got because clientInstance could not be created.\n",
                           std::string(interfaceName).c_str());
        return {};
    }
    if (!pool.ensureLogin(*client.get(), interfaceName, isNew))
        return {};
    return client;
}

} // namespace

bool IFactoryUnknown::registerInterface(std::string_view interfaceName)
{
    registerErrorTexts();
    registry().set(interfaceName, classId(), this);
    return true;
}

bool IFactoryUnknown::unregisterInterface(std::string_view interfaceName)
{
    registry().set(interfaceName, classId(), nullptr);
    return true;
}

IFactoryUnknown* getComponentFactory(std::string_view interfaceName, ClassID classId, const ServerInfo& server,
                                     TComPtr<IClient>& client)
{
    client.reset();
    if (interfaceName == IClient::kInterfaceName)
        return findClientFactory(classId);
    if (server.isLocal())
        return registry().find(interfaceName, classId);

    TComPtr<IClient> loggedIn = loggedInClient(interfaceName, classId, server);
    IFactoryUnknown* factory = loggedIn ? registry().find(interfaceName, classId) : nullptr;
    if (factory) {
        setCurrentClient(loggedIn.get());
        client = std::move(loggedIn);
    }
    return factory;
}

TComPtr<IClient> findClient(ClassID classId, int id)
{
    TComPtr<IClient> client = CClientInstanceList::instance().find(classId, id);
    if (!client)
        Infra::setLastErrorCode(kErrorClientNotExist);
    return client;
}

} // namespace Zarvo::Component
