#pragma once

#include "infra/Function.h"
#include "infra/component/Unknown.h"

#include <json/forwards.h>

#include <string>

namespace Zarvo::Manager {

/// Receives each new version of a document. The number is for the observer's verdict, which nobody has to give.
using ConfigManagerProc = Infra::TFunction2<void, const Json::Value& /*document*/, int& /*verdict*/>;

/// The device's store of named JSON documents. The device implements it, for calls from any thread.
class IConfigManager : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "ConfigManager";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IConfigManager* create() = 0;
    };

    /// False when there is no such document.
    virtual bool getConfig(const std::string& name, Json::Value& document) = 0;
    /// A version that takes precedence over that of `getConfig`, on devices that keep one.
    virtual bool getAlternateConfig(const std::string& /*name*/, Json::Value& /*document*/) { return false; }

    virtual bool getDefault(const std::string& name, Json::Value& document) = 0;
    virtual bool setDefault(const std::string& name, const Json::Value& document) = 0;

    virtual bool attach(const std::string& name, const ConfigManagerProc& proc) = 0;
    /// With `wait`, `proc` is not running on another thread when this returns.
    virtual bool detach(const std::string& name, const ConfigManagerProc& proc, bool wait) = 0;
};

} // namespace Zarvo::Manager
