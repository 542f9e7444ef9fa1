#pragma once

#include "streamapp/config/ConfigItems.h"
#include "streamapp/device/ConfigManager.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace Zarvo::StreamApp {

using ConfigItemPtr = std::shared_ptr<IConfigItems>;
using ConfigObserverProc = Infra::TFunction2<void, const std::string& /*name*/, const ConfigItemPtr&>;

/// Brings one client the device's configuration as typed items, now and after each change: `attach` an observer for a
/// name of ConfigItems.h, then `getConfig` it. Results are 0 or -1.
///
/// Any thread may call it. Observers run one at a time, with the supplier's lock held, and may call the supplier.
/// `detach` and the destructor wait for a running observer, so call them without a lock that the observer takes.
class CConfigSupplier {
public:
    static constexpr int kEveryChannel = -1;

    /// The first call in a process registers the default documents, and answers null if it cannot.
    static std::unique_ptr<CConfigSupplier> create();
    ~CConfigSupplier();

    /// Replaces an earlier observer of that name. Reads nothing.
    int attach(const std::string& name, const ConfigObserverProc& proc);
    /// Delivers the current item on this thread, and later ones on the device's. An unknown name does nothing.
    int getConfig(const std::string& name);
    /// `proc` need not be the attached one. Either of "RemoteChannel" and "RemoteDevice" ends the changes of both.
    int detach(const std::string& name, const ConfigObserverProc& proc);

    /// "Encode" comes as one item for each channel, or for this channel alone.
    std::atomic<int> m_channel = kEveryChannel;

private:
    struct Document;

    CConfigSupplier() = default;

    static const Document* findDocument(const std::string& name);
    void subscribe(Manager::IConfigManager& manager, const Document& document);
    void unsubscribe(const std::string& name);
    void deliver(const Document& document, const Json::Value& content);
    void deliverEncodeItems(const Json::Value& content);
    void notify(const std::string& name, const ConfigItemPtr& item);

    std::recursive_mutex m_mutex;
    std::map<std::string, ConfigObserverProc> m_observers;
    std::map<std::string, Manager::ConfigManagerProc> m_subscriptions;
};

} // namespace Zarvo::StreamApp
