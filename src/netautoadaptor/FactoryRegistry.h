// Making the library's exchangeable pieces by class name. Any thread may do so.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Zarvo::NetAutoAdaptor {

class ISimpleFactory {
public:
    virtual ~ISimpleFactory() = default;
};

/// The process's factories, which stay their owners'.
class CFactoryRegistry {
public:
    static CFactoryRegistry& instance();

    /// False when the name is taken.
    bool registerFactory(std::string_view name, ISimpleFactory& factory);
    bool unregisterFactory(std::string_view name);
    ISimpleFactory* find(std::string_view name) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, ISimpleFactory*, std::less<>> m_factories;
};

/// Makes objects of `T`, under the name `T::kClassName`.
template <class T>
class TFactory final : public ISimpleFactory {
public:
    static void ensureRegistered() { static TFactory factory; }

    std::unique_ptr<T> create() const { return std::make_unique<T>(); }

private:
    TFactory() { CFactoryRegistry::instance().registerFactory(T::kClassName, *this); }
    ~TFactory() override { CFactoryRegistry::instance().unregisterFactory(T::kClassName); }
};

/// Null when no factory has that name, or it makes something else.
template <class T>
std::unique_ptr<T> createByName(std::string_view name = T::kClassName)
{
    T::CFactory::ensureRegistered();
    const auto* factory = dynamic_cast<typename T::CFactory*>(CFactoryRegistry::instance().find(name));
    return factory ? factory->create() : nullptr;
}

} // namespace Zarvo::NetAutoAdaptor
