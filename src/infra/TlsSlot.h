#pragma once

#include <optional>
#include <pthread.h>

namespace Zarvo::Infra {

/// One pointer per thread, owned by an object rather than by the program as a `thread_local` is.
/// Both operations fail when the system had no slot left.
class CTlsSlot {
public:
    CTlsSlot();
    ~CTlsSlot();
    CTlsSlot(const CTlsSlot&) = delete;
    CTlsSlot& operator=(const CTlsSlot&) = delete;

    bool set(void* value);
    /// Gives null on a thread that never set the slot.
    bool get(void*& value) const;

private:
    std::optional<pthread_key_t> m_key;
};

} // namespace Zarvo::Infra
