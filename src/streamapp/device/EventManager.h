#pragma once

#include "infra/component/Unknown.h"

#include <json/forwards.h>

#include <string>

namespace Zarvo::Manager {

enum class EventAction { Start = 0, Stop = 1, State = 4 };

/// Takes the device's events. The device implements it, for calls from any thread.
class IEventManager : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "EventManager";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IEventManager* create() = 0;
    };

    /// `index` is the channel, from 0.
    virtual void notify(const std::string& code, int index, EventAction action, const Json::Value& data) = 0;
};

} // namespace Zarvo::Manager
