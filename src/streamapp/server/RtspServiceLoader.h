#pragma once

#include "infra/CallbackList.h"
#include "infra/component/ComPtr.h"
#include "streamapp/config/ConfigSupplier.h"
#include "streamapp/device/SslSvr.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/server/RtspSvr.h"
#include "streamapp/server/ServerSettings.h"
#include "streamapp/server/UrlFilter.h"

#include <mutex>

namespace Zarvo::StreamApp {

/// Owns the server behind `IStreamApp`, which documents most of its operations: the listeners, and the settings, which
/// it keeps in step with the device's configuration. It lasts until the process ends. Any thread may call it.
class CRtspServiceLoader {
public:
    using EncryptObserver = Infra::TFunction1<void, const StreamClientEncryptInfo&>;

    static CRtspServiceLoader& instance();

    /// Reads the device's configuration, the first time, and starts as that says.
    int startConfigured(int port);
    void stop(bool force);
    int startSSLSvr(const void* sslParam, int port);
    void stopSSLSvr(bool force);

    int checkStream(std::string_view data) const;
    int addNewConnect(int fd, std::string_view data, const ConnectAttr& attributes);
    int addNewConnect(const std::shared_ptr<NetFramework::CSock>& sock, std::string_view data,
                      const ConnectAttr& attributes);

    int setConfig(RtspSvrConfigType type, const std::any& value);
    int getConfig(RtspSvrConfigType type, std::any& value) const;
    /// A copy. It waits for no other operation, so a source may ask under its own lock.
    ServerSettings settings() const;
    /// For changes of `RtspSvrConfigKRVBEncrypt`, with the results of `CallbackList`. Detaching waits for a call.
    int attachConfig(const EncryptObserver& observer) { return m_encryptObservers.attach(observer); }
    int detachConfig(const EncryptObserver& observer) { return m_encryptObservers.detach(observer); }

    UrlFilter& urlFilter() { return m_urlFilter; }
    /// Null while the listener is stopped.
    std::shared_ptr<CSessionManager> sessionManager() const;

private:
    static constexpr int kMaxEncryptObservers = 256;

    CRtspServiceLoader();

    // The device's configuration: RtspServiceConfig.cpp.
    int initConfig();
    bool readDeviceConfig();
    void installDefaultProcs();
    std::optional<std::string> mapUrl(std::string_view requestUrl) const;
    void onConfigChanged(const std::string& name, const ConfigItemPtr& item);
    void onRtspConfig(const CRtspConfig& item);
    // These two tell the multicast services with no lock of the loader's held, since those open sources.
    void onMulticastConfig(const CMulticastConfig* item);
    void onRemoteChannelConfig(const CRemoteChannelsConfig* item);
    /// Whether that changed it.
    template <typename Value>
    bool follow(Value RtspSvrConfig::*setting, const Value& value);

    // These need m_mutex.
    int start(int port);
    int restart(int port);
    void stopListener(bool force);
    void pushSettings();

    void logAuthTypes(const char* operation) const;

    UrlFilter m_urlFilter;
    Infra::CallbackList<EncryptObserver> m_encryptObservers{kMaxEncryptObservers};

    // The locks are taken in this order, with the supplier's between the first two.
    std::mutex m_initMutex;
    bool m_configInitialised = false;
    const std::unique_ptr<CConfigSupplier> m_supplier = CConfigSupplier::create();

    mutable std::mutex m_mutex;
    int m_port = kRtspDefaultPort;
    CRtspConfig m_rtspItem;
    CRemoteChannelsConfig m_remoteChannelItem;
    CRtspSvr* m_listener = nullptr;
    Component::TComPtr<ISslSvr> m_sslServer;

    mutable std::mutex m_settingsMutex;
    ServerSettings m_settings;
};

} // namespace Zarvo::StreamApp
