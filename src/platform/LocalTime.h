#pragma once

#include <ctime>
#include <mutex>

namespace Zarvo::Platform {

/// std::mktime for any thread. The C library reloads the time zone on every call, under a lock that a thread sanitizer
/// cannot see.
inline std::time_t makeLocalTime(std::tm& fields)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    return std::mktime(&fields);
}

} // namespace Zarvo::Platform
