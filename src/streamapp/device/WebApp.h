#pragma once

#include "infra/Function.h"
#include "infra/component/Unknown.h"

namespace Zarvo::Manager {

/// The device's web server, if it is to pass on the connections that are for the streaming server.
class IWebApp : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "WebApp";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IWebApp* create() = 0;
    };

    /// These are `IStreamApp::addNewConnect` and `checkStream`. Any thread may call them, for as long as it likes.
    using HandOverProc = Infra::TFunction2<int, int /*fd*/, std::string_view /*data*/>;
    using CheckProc = Infra::TFunction1<int, std::string_view /*data*/>;

    virtual void registerStreamService(const HandOverProc& handOver, const CheckProc& check) = 0;
};

} // namespace Zarvo::Manager
