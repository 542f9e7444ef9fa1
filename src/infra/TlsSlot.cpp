#include "infra/TlsSlot.h"

namespace Zarvo::Infra {

CTlsSlot::CTlsSlot()
{
    if (pthread_key_t key{}; pthread_key_create(&key, nullptr) == 0)
        m_key = key;
}

CTlsSlot::~CTlsSlot()
{
    if (m_key)
        pthread_key_delete(*m_key);
}

bool CTlsSlot::set(void* value)
{
    return m_key && pthread_setspecific(*m_key, value) == 0;
}

bool CTlsSlot::get(void*& value) const
{
    if (!m_key)
        return false;
    value = pthread_getspecific(*m_key);
    return true;
}

} // namespace Zarvo::Infra
