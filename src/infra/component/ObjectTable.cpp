/*
 * Keeps shared components in a list under one lock, so that entering, finding and releasing an
 * object cannot overlap.
 */
#include "infra/component/ObjectTable.h"

#include "infra/Assert.h"

namespace Zarvo::Component::Detail {

void CObjectTable::insert(IUnknown* object)
{
    INFRA_ASSERT(object);
    const Infra::CLockGuard guard(m_lock);
    object->m_table = this;
    // This takes over the reference from the object's birth for the caller; the list itself counts
    // for none.
    object->handOut();
    m_objects.push_back(object);
}

IUnknown* CObjectTable::find(const key_base& key)
{
    const Infra::CLockGuard guard(m_lock);
    for (IUnknown* object : m_objects) {
        if (key.match(object)) {
            object->handOut();
            return object;
        }
    }
    return nullptr;
}

int CObjectTable::release(IUnknown* object)
{
    const Infra::CLockGuard guard(m_lock);
    const int count = object->decreaseRefCount();
    // The entry goes under the same lock as the count; IUnknown::release destroys the object after
    // the lock is free.
    if (count == 0)
        std::erase(m_objects, object);
    return count;
}

} // namespace Zarvo::Component::Detail
