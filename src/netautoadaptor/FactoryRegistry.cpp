/*
 * Maps class names to factories that it does not own, with each look-up and change under one lock.
 */
#include "netautoadaptor/FactoryRegistry.h"

#include "infra/Immortal.h"

namespace Zarvo::NetAutoAdaptor {

CFactoryRegistry& CFactoryRegistry::instance()
{
    return Infra::immortal<CFactoryRegistry>();
}

bool CFactoryRegistry::registerFactory(std::string_view name, ISimpleFactory& factory)
{
    const std::lock_guard lock(m_mutex);
    // An entry that is already there stays as it is, so the first factory under a name wins until
    // it is unregistered.
    return m_factories.emplace(name, &factory).second;
}

bool CFactoryRegistry::unregisterFactory(std::string_view name)
{
    const std::lock_guard lock(m_mutex);
    return m_factories.erase(std::string(name)) > 0;
}

ISimpleFactory* CFactoryRegistry::find(std::string_view name) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_factories.find(name);
    return found == m_factories.end() ? nullptr : found->second;
}

} // namespace Zarvo::NetAutoAdaptor
