#pragma once

#include "camera/LocalComponent.h"
#include "infra/CallbackList.h"
#include "streamapp/device/ConfigManager.h"

#include <json/value.h>

#include <map>
#include <mutex>

namespace Zarvo::Sim {

/// The component "ConfigManager": JSON documents in memory. Any thread may call it. Observers run on the thread that
/// makes a change, one change at a time.
class ConfigStore : public TLocalComponent<Manager::IConfigManager> {
public:
    /// Replaces a document and tells its observers.
    void setConfig(const std::string& name, const Json::Value& document);

    /// Changes the documents that are members of this JSON object, e.g. `{"RTSP": {"MaxConnections": 2}}`. Objects are
    /// merged member by member; anything else replaces what was there. Throws std::runtime_error for other text.
    void merge(std::string_view json);

    /// A document that was never set reads as its default.
    bool getConfig(const std::string& name, Json::Value& document) override;
    bool getDefault(const std::string& name, Json::Value& document) override;
    bool setDefault(const std::string& name, const Json::Value& document) override;
    bool attach(const std::string& name, const Manager::ConfigManagerProc& proc) override;
    bool detach(const std::string& name, const Manager::ConfigManagerProc& proc, bool wait) override;

private:
    using Documents = std::map<std::string, Json::Value>;
    using Observers = Infra::CallbackList<Manager::ConfigManagerProc>;

    bool find(const Documents& documents, const std::string& name, Json::Value& document);
    Observers& observersOf(const std::string& name);

    std::recursive_mutex m_changeMutex; ///< So that the last version is the last to be told.
    std::mutex m_mutex;
    Documents m_documents;
    Documents m_defaults;
    std::map<std::string, Observers> m_observers;

    TSingleFactory<Manager::IConfigManager> m_factory{*this};
};

} // namespace Zarvo::Sim
