#pragma once

namespace Zarvo::Infra {

/// The process's one `T`, made on first use from any thread. It is never destroyed, because pool threads and the
/// destructors of static objects may still use it while the process exits.
template <class T>
T& immortal()
{
    static T* const instance = new T;
    return *instance;
}

} // namespace Zarvo::Infra
