#pragma once

#include "infra/component/Unknown.h"

namespace Zarvo::StreamApp {

/// A factory of the interface `I`, which is registered for as long as it lives. `make` answers its `create`.
template <class I, class... Args>
class TComponentFactory final : public I::IFactory {
public:
    using Make = I* (*)(Args...);

    TComponentFactory(Component::ClassID classId, Make make) : m_classId(classId), m_make(make)
    {
        this->registerInterface(I::kInterfaceName);
    }
    ~TComponentFactory() override { this->unregisterInterface(I::kInterfaceName); }

    Component::ClassID classId() const override { return m_classId; }
    I* create(Args... args) override { return m_make(args...); }

private:
    const Component::ClassID m_classId;
    const Make m_make;
};

} // namespace Zarvo::StreamApp
