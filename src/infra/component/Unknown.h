#pragma once

#include "infra/component/ComponentVersion.h"

#include <atomic>
#include <string_view>

namespace Zarvo::Component {

namespace Detail {
class CObjectTable;
}

/// Names one implementation of an interface, such as "Rtsp.MediaRealStream". The part before the first dot names the
/// class of client that reaches it on another server.
using ClassID = std::string_view;

inline constexpr ClassID kLocalClass = "Local";

/// The base of every component: an object that counts its references, from 1, and ends itself at 0.
/// References may be added and released on any threads; `TComPtr` does it for you.
class IUnknown {
public:
    IUnknown() = default;
    virtual ~IUnknown() = default;
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

    /// Called when the last reference is gone: `delete this`, or nothing for an object that lives on.
    virtual void destroy() = 0;
    virtual ComponentVersion getVersion() const = 0;

    /// These answer the new count.
    virtual int addRef();
    virtual int release();

private:
    friend class CClientInstanceList;
    friend class Detail::CObjectTable;
    friend IUnknown* adoptCreatedObject(IUnknown* object);
    friend IUnknown* adoptInstance(IUnknown* object);

    /// The first holder takes over the reference that the object was born with; later ones get a new one.
    void handOut();
    int decreaseRefCount() { return --m_references; }

    std::atomic<int> m_references = 1;
    std::atomic<bool> m_handedOut = false;
    Detail::CObjectTable* m_table = nullptr;
};

/// The base of every factory. An interface `I` declares `I::kInterfaceName` and an `I::IFactory`, derived from this
/// class, whose `create` takes whatever arguments it needs and answers an `I*`.
class IFactoryUnknown {
public:
    virtual ~IFactoryUnknown() = default;

    virtual ClassID classId() const = 0;

    /// Makes this the factory of the interface for its class, in place of any other. It must outlive every lookup
    /// that may find it. Any thread may call these two, also while the process exits.
    bool registerInterface(std::string_view interfaceName);
    bool unregisterInterface(std::string_view interfaceName);
};

/// Takes the caller's reference to an object that a factory made for it alone. Null sets the last error.
IUnknown* adoptCreatedObject(IUnknown* object);
/// Takes a reference to an object that a factory may have handed out before. Null sets the last error.
IUnknown* adoptInstance(IUnknown* object);

/// These accept null and answer the new count. A client is released through its pool.
int addRefComponent(IUnknown* object);
int releaseComponent(IUnknown* object);

} // namespace Zarvo::Component
