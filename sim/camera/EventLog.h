#pragma once

#include "camera/LocalComponent.h"
#include "infra/CallbackList.h"
#include "streamapp/device/EventManager.h"

namespace Zarvo::Sim {

/// The component "EventManager", which passes each event on to its listeners. Any thread may call it.
class EventLog : public TLocalComponent<Manager::IEventManager> {
public:
    using Listener = Infra::TFunction4<void, const std::string&, int, Manager::EventAction, const Json::Value&>;

    void attach(const Listener& listener) { m_listeners.attach(listener); }

    void notify(const std::string& code, int index, Manager::EventAction action, const Json::Value& data) override
    {
        m_listeners.notify(code, index, action, data);
    }

private:
    static constexpr int kMaxListeners = 4;

    Infra::CallbackList<Listener> m_listeners{kMaxListeners};
    TSingleFactory<Manager::IEventManager> m_factory{*this};
};

} // namespace Zarvo::Sim
