#pragma once

#include "infra/component/Unknown.h"
#include "netframework/SockStream.h"

#include <memory>

namespace Zarvo::StreamApp {

struct ConnectAttr;
struct RtspSvrConfig;

/// An RTSP server behind TLS. The kit has none: a device that wants one implements this, for calls from any thread.
class ISslSvr : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "ISslSvr";

    class IFactory : public Component::IFactoryUnknown {
    public:
        /// `sslParam` is what the application gave to `StartSSLSvr`. Null when it cannot listen there.
        virtual ISslSvr* create(const void* sslParam, const NetFramework::CSockAddrStorage& address) = 0;
    };

    virtual void setConfig(const RtspSvrConfig& config) = 0;
    virtual void stop(bool force) = 0;
    /// `data` has been read from the connection already. 0 or -1.
    virtual int addNewConnect(const std::shared_ptr<NetFramework::CSslStream>& stream, std::string_view data,
                              const ConnectAttr& attributes) = 0;
};

} // namespace Zarvo::StreamApp
