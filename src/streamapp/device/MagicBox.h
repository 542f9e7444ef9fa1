#pragma once

#include "infra/component/Unknown.h"

#include <json/forwards.h>

#include <string>

namespace Zarvo::Manager {

/// What the device says about itself. The device implements it, for calls from any thread.
class IMagicBox : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "MagicBox";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IMagicBox* create() = 0;
    };

    /// One item of the product definition, or all of it for an empty name. The server reads "VideoInputChannels",
    /// "Device" (the model) and "HasTalk".
    virtual bool getProductDefinition(const std::string& name, Json::Value& definition) = 0;
    /// Such as "IPC" or "NVR".
    virtual std::string getDeviceClass() = 0;
    /// Names the device in the realm of a login.
    virtual std::string getSerialNo() = 0;
};

} // namespace Zarvo::Manager
