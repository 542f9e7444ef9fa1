// The boilerplate of a device's components: they are its members, and registered for as long as it lives.
#pragma once

#include "infra/component/Unknown.h"

namespace Zarvo::Sim {

/// A component of the interface `I` that its owner keeps alive, whatever its reference count.
template <class I>
class TLocalComponent : public I {
public:
    void destroy() override {}
    Component::ComponentVersion getVersion() const override { return {I::kInterfaceName, 1, 0, 0, "", __DATE__}; }
};

/// The factory of `I` for the class "Local". Make it before the server starts, and end it after the server has stopped.
template <class I>
class TLocalFactory : public I::IFactory {
public:
    TLocalFactory() { this->registerInterface(I::kInterfaceName); }
    ~TLocalFactory() override { this->unregisterInterface(I::kInterfaceName); }
    TLocalFactory(const TLocalFactory&) = delete;
    TLocalFactory& operator=(const TLocalFactory&) = delete;

    Component::ClassID classId() const final { return Component::kLocalClass; }
};

/// Hands out one component, to any thread.
template <class I>
class TSingleFactory final : public TLocalFactory<I> {
public:
    explicit TSingleFactory(I& component) : m_component(component) {}

    I* create() override { return &m_component; }

private:
    I& m_component;
};

} // namespace Zarvo::Sim
