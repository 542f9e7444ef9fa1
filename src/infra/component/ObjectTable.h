#pragma once

#include "infra/Lock.h"
#include "infra/component/Unknown.h"

#include <utility>
#include <vector>

namespace Zarvo::Component::Detail {

/// What an object table is searched with.
class key_base {
public:
    virtual ~key_base() = default;
    virtual bool match(IUnknown* object) const = 0;
};

/// Matches the objects of class `Object` whose `key()` equals the given one.
template <class Object, class Key>
class key_wrapper : public key_base {
public:
    explicit key_wrapper(Key key) : m_key(std::move(key)) {}

    bool match(IUnknown* object) const override
    {
        const auto* candidate = dynamic_cast<const Object*>(object);
        return candidate && candidate->key() == m_key;
    }

private:
    Key m_key;
};

/// Components that are shared by key. One stays in the table until its last reference goes, so the table must
/// outlive them. Any thread may use it; hold a std::lock_guard on it from a failed `find` to the `insert`.
class CObjectTable {
public:
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

    /// Both leave the caller with a reference, which the lookups take over from a factory as it is.
    void insert(IUnknown* object);
    IUnknown* find(const key_base& key);

private:
    friend class Component::IUnknown;

    /// Drops a reference, and with the last one the entry, so that `find` cannot revive a dying object.
    int release(IUnknown* object);

    Infra::CLock m_lock;
    std::vector<IUnknown*> m_objects;
};

} // namespace Zarvo::Component::Detail
