/*
 * Holds documents and their defaults by name, and tells a name's observers when its document is
 * set. One mutex guards the maps and is released before observers run, so they may read the
 * configuration. The other is held for a whole change with its notifications, and is recursive
 * because `merge` calls `setConfig` and an observer may make a change itself.
 */
#include "camera/ConfigStore.h"

#include "http/Json.h"

#include <stdexcept>

namespace Zarvo::Sim {
namespace {

constexpr int kMaxObservers = 256;

void mergeInto(Json::Value& target, const Json::Value& changes)
{
    // Arrays are replaced whole: [1] over [1, 2] leaves [1]. A name that the target lacks starts
    // as null and so takes the change as it is.
    if (!target.isObject() || !changes.isObject()) {
        target = changes;
        return;
    }
    for (const std::string& name : changes.getMemberNames())
        mergeInto(target[name], changes[name]);
}

} // namespace

void ConfigStore::setConfig(const std::string& name, const Json::Value& document)
{
    const std::lock_guard changeLock(m_changeMutex);
    std::unique_lock lock(m_mutex);
    m_documents[name] = document;
    lock.unlock();
    int verdict = 0;
    observersOf(name).notify(document, verdict);
}

void ConfigStore::merge(std::string_view json)
{
    const Json::Value changes = Http::parseJsonObject(json);
    if (!changes.isObject())
        throw std::runtime_error("the configuration is not a JSON object");
    const std::lock_guard changeLock(m_changeMutex);
    // Documents are changed one by one, so observers of the first run before the second is
    // changed.
    for (const std::string& name : changes.getMemberNames()) {
        Json::Value document;
        // Starts from the default if nothing was set, so the members not mentioned keep their
        // default values.
        getConfig(name, document);
        mergeInto(document, changes[name]);
        setConfig(name, document);
    }
}

bool ConfigStore::getConfig(const std::string& name, Json::Value& document)
{
    return find(m_documents, name, document) || getDefault(name, document);
}

bool ConfigStore::getDefault(const std::string& name, Json::Value& document)
{
    return find(m_defaults, name, document);
}

bool ConfigStore::setDefault(const std::string& name, const Json::Value& document)
{
    const std::lock_guard lock(m_mutex);
    m_defaults[name] = document;
    return true;
}

bool ConfigStore::attach(const std::string& name, const Manager::ConfigManagerProc& proc)
{
    return observersOf(name).attach(proc) >= 0;
}

bool ConfigStore::detach(const std::string& name, const Manager::ConfigManagerProc& proc, bool wait)
{
    return observersOf(name).detach(proc, wait) >= 0;
}

bool ConfigStore::find(const Documents& documents, const std::string& name, Json::Value& document)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = documents.find(name);
    if (entry != documents.end())
        document = entry->second;
    return entry != documents.end();
}

ConfigStore::Observers& ConfigStore::observersOf(const std::string& name)
{
    const std::lock_guard lock(m_mutex);
    // The reference stays valid without the lock, since map entries do not move and none is
    // erased.
    return m_observers.try_emplace(name, kMaxObservers).first->second;
}

} // namespace Zarvo::Sim
