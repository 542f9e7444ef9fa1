#pragma once

#include "infra/component/Unknown.h"

namespace Zarvo::Manager {

/// The device's accounts. The server looks it up with a user's credentials as the server description, so the registry
/// first logs in through the device's "Client" component of the class "Local". That client refuses a wrong login and
/// answers for the user's rights. The device implements both, for calls from any thread.
class IUserManager : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "UserManager";
    /// The class of the accounts for ONVIF requests. The others are "Local".
    static constexpr Component::ClassID kOnvifClass = "Local.SHA-1";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IUserManager* create() = 0;
    };
};

} // namespace Zarvo::Manager
