/*
 * Counts the references to components and routes each release through the object's table or the
 * client's pool where there is one.
 */
#include "infra/component/Unknown.h"

#include "infra/component/ClientInstanceList.h"
#include "infra/component/ObjectTable.h"

namespace Zarvo::Component {

int IUnknown::addRef()
{
    m_handedOut = true;
    return ++m_references;
}

int IUnknown::release()
{
    // A table must lower the count under its own lock, or find could hand out the object between
    // its fall to 0 and its removal.
    const int count = m_table ? m_table->release(this) : decreaseRefCount();
    if (count == 0)
        destroy();
    return count;
}

void IUnknown::handOut()
{
    // A new object has count 1 and no holder: the first call only sets the flag, the second makes
    // the count 2.
    if (m_handedOut.exchange(true))
        ++m_references;
}

IUnknown* adoptCreatedObject(IUnknown* object)
{
    if (!object)
        Infra::setLastErrorCode(kErrorCreateObjectFailed);
    else
        object->m_handedOut = true;
    return object;
}

IUnknown* adoptInstance(IUnknown* object)
{
    if (!object)
        Infra::setLastErrorCode(kErrorGetInstanceFailed);
    else if (!object->m_table) // A table has counted the caller already.
        object->handOut();
    return object;
}

int addRefComponent(IUnknown* object)
{
    return object ? object->addRef() : 0;
}

int releaseComponent(IUnknown* object)
{
    if (auto* client = dynamic_cast<IClient*>(object))
        return CClientInstanceList::instance().releaseClientInstance(client);
    return object ? object->release() : 0;
}

} // namespace Zarvo::Component
