#pragma once

#include "infra/Immortal.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Zarvo::QMCommon {

/// The user value of a flat API's callbacks. It is a number that is never used twice, so a late callback finds its
/// object, and holds it for the call, or finds nothing. Any thread may use it.
template <class Target>
class TCallbackToken {
public:
    TCallbackToken() = default;
    TCallbackToken(const TCallbackToken&) = delete;
    TCallbackToken& operator=(const TCallbackToken&) = delete;

    ~TCallbackToken()
    {
        const std::lock_guard lock(table().mutex);
        table().targets.erase(m_number);
    }

    /// Answers the user value, which leads to `target` while both it and this token exist.
    void* bind(std::weak_ptr<Target> target)
    {
        const std::lock_guard lock(table().mutex);
        table().targets[m_number] = std::move(target);
        return reinterpret_cast<void*>(m_number);
    }

    static std::shared_ptr<Target> find(void* user)
    {
        const std::lock_guard lock(table().mutex);
        const auto entry = table().targets.find(reinterpret_cast<uintptr_t>(user));
        return entry == table().targets.end() ? nullptr : entry->second.lock();
    }

private:
    struct Table {
        std::atomic<uintptr_t> lastNumber = 0;
        std::mutex mutex;
        std::map<uintptr_t, std::weak_ptr<Target>> targets;
    };

    static Table& table() { return Infra::immortal<Table>(); }

    const uintptr_t m_number = ++table().lastNumber;
};

} // namespace Zarvo::QMCommon
