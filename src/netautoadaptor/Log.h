// The library's log lines, and the switches that the "naastat" command sets. Any thread may use both.
#pragma once

#include "infra/Print.h"

#include <atomic>
#include <span>
#include <string>

namespace Zarvo::NetAutoAdaptor {

constexpr const char* kRevision = "1";
constexpr const char* kBuildDate = __DATE__;

struct Switches {
    static constexpr int kDefaultDumpSlotMs = 5000;

    std::atomic<bool> opened = false; ///< Policies print their statistics once in a dump slot.
    std::atomic<bool> debug = false;  ///< And their delay level.
    std::atomic<bool> detail = false; ///< Every decision is logged.
    std::atomic<int> dumpSlotMs = kDefaultDumpSlotMs;
};

inline Switches switches;

struct FlagName {
    int flag;
    const char* name;
};

/// The names of the flags that are set, joined; `none` for 0.
std::string flagNames(int flags, const char* none, std::span<const FlagName> names);
std::string algorithmNames(int flags);

/// A line of dashes.
void printRule();
/// A line between two of those.
void printHeading(const char* line);

} // namespace Zarvo::NetAutoAdaptor

#define NAA_LOG(level, ...)                                                                                            \
    void(::Zarvo::Infra::printLog(::Zarvo::Infra::PrintLevel::level, "Unknown", __FILE_NAME__, __PRETTY_FUNCTION__,    \
                                  __LINE__, "Unknown", __VA_ARGS__))

// For classes with a UserInfo `m_user`, whose channel and stream type are the format's first two values.
#define NAA_USER_LOG(level, format, ...)                                                                               \
    NAA_LOG(level, format, m_user.channelId, m_user.streamType __VA_OPT__(, ) __VA_ARGS__)
#define NAA_USER_DETAIL(...) (::Zarvo::NetAutoAdaptor::switches.detail ? NAA_USER_LOG(__VA_ARGS__) : void())

// The same, with the usual beginning supplied.
#define NAA_STREAM_LOG(level, ...) NAA_USER_LOG(level, "chn:%d,stream:%d, " __VA_ARGS__)
#define NAA_STREAM_DETAIL(level, ...) NAA_USER_DETAIL(level, "chn:%d,stream:%d, " __VA_ARGS__)
