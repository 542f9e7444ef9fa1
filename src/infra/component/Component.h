// Finding components by interface and class. Any thread may look one up; a failure gives an empty pointer and
// leaves the reason as the thread's last error.
//
//     class IConverter : public IUnknown {
//     public:
//         static constexpr std::string_view kInterfaceName = "Converter";
//         class IFactory : public IFactoryUnknown {
//         public:
//             virtual IConverter* create(std::string_view from, std::string_view to) = 0;
//         };
//     };
//
//     factory.registerInterface(IConverter::kInterfaceName);
//     TComPtr<IConverter> converter = createComponentObject<IConverter>(kLocalClass, {}, "ZVAV", "MP4");
#pragma once

#include "infra/component/ComPtr.h"

namespace Zarvo::Component {

/// The registered factory, or null. For a server other than the local one it first gets a client logged in there,
/// makes that current and hands it out in `client`.
IFactoryUnknown* getComponentFactory(std::string_view interfaceName, ClassID classId, const ServerInfo& server,
                                     TComPtr<IClient>& client);

/// The living client of that class and id. A factory finds its caller with `getCurrentClientId()` as the id.
TComPtr<IClient> findClient(ClassID classId, int id);

namespace Detail {

template <class I, class... Args>
TComPtr<I> obtainComponent(IUnknown* (*adopt)(IUnknown*), ClassID classId, const ServerInfo& server, Args&&... args)
{
    TComPtr<IClient> client;
    auto* factory =
        dynamic_cast<typename I::IFactory*>(getComponentFactory(I::kInterfaceName, classId, server, client));
    if (!factory)
        return {};
    I* object = factory->create(std::forward<Args>(args)...);
    if (!adopt(object))
        return {};
    addRefComponent(client.get());
    return TComPtr<I>(object, client.get());
}

} // namespace Detail

/// An instance that the factory may share between callers. `args` go to the factory's `create`.
template <class I, class... Args>
TComPtr<I> getComponentInstance(ClassID classId = kLocalClass, const ServerInfo& server = {}, Args&&... args)
{
    // The pool has already counted the caller of a client that it shares.
    const auto adopt = std::is_same_v<I, IClient> ? adoptCreatedObject : adoptInstance;
    return Detail::obtainComponent<I>(adopt, classId, server, std::forward<Args>(args)...);
}

/// A new object for this caller alone. `args` go to the factory's `create`.
template <class I, class... Args>
TComPtr<I> createComponentObject(ClassID classId = kLocalClass, const ServerInfo& server = {}, Args&&... args)
{
    return Detail::obtainComponent<I>(adoptCreatedObject, classId, server, std::forward<Args>(args)...);
}

} // namespace Zarvo::Component
