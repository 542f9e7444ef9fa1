#pragma once

#include "infra/component/Client.h"

#include <utility>

namespace Zarvo::Component {

/// Holds a reference to a component and one to the client that it came through, if any. Copies may live on
/// different threads; one pointer is not synchronised.
template <class I>
class TComPtr {
public:
    TComPtr() = default;
    TComPtr(std::nullptr_t) {}
    /// Takes over one reference to each.
    explicit TComPtr(I* object, IClient* client = nullptr) : m_object(object), m_client(client) {}

    TComPtr(const TComPtr& other) : m_object(other.m_object), m_client(other.m_client)
    {
        addRefComponent(m_object);
        addRefComponent(m_client);
    }

    TComPtr(TComPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_client(std::exchange(other.m_client, nullptr))
    {
    }

    TComPtr& operator=(TComPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_client, other.m_client);
        return *this;
    }

    ~TComPtr()
    {
        releaseComponent(m_object);
        releaseComponent(m_client);
    }

    /// Makes the client current, so that the component can tell whom it serves.
    I* operator->() const
    {
        setCurrentClient(m_client);
        return m_object;
    }

    explicit operator bool() const { return m_object != nullptr; }
    I* get() const { return m_object; }
    IClient* client() const { return m_client; }
    void reset() { *this = nullptr; }

private:
    I* m_object = nullptr;
    IClient* m_client = nullptr;
};

} // namespace Zarvo::Component
