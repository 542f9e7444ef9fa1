/*
 * Keeps one error code per thread and one table of error texts per process. The code needs no
 * lock; the table is used under its mutex.
 */
#include "infra/LastError.h"

#include "infra/Immortal.h"

#include <map>
#include <mutex>

namespace Zarvo::Infra {
namespace {

thread_local int lastErrorCode = 0;

struct CErrorMessageManager {
    std::mutex mutex;
    std::map<int, std::string> texts;
};

} // namespace

void setLastErrorCode(int code)
{
    lastErrorCode = code;
}

int getLastErrorCode()
{
    return lastErrorCode;
}

void registerErrorText(int code, const char* text)
{
    // The explicit string selects the other overload; a bare pointer would call this one again.
    registerErrorText(code, std::string(text ? text : ""));
}

void registerErrorText(int code, std::string text)
{
    auto& manager = immortal<CErrorMessageManager>();
    const std::lock_guard lock(manager.mutex);
    manager.texts[code] = std::move(text);
}

std::string errorText(int code)
{
    auto& manager = immortal<CErrorMessageManager>();
    const std::lock_guard lock(manager.mutex);
    const auto entry = manager.texts.find(code);
    // The text is copied before the lock is released, so a later replacement cannot affect it.
    return entry == manager.texts.end() ? std::string() : entry->second;
}

} // namespace Zarvo::Infra
