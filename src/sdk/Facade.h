// What all of the facade's files share.
#pragma once

#include "playercomponent/log/Log.h"

#include <cstdint>
#include <functional>

/// The facade logs everything at one level, under one tag.
#define SDK_LOG(format, ...) KIT_LOG(Debug, "win32_ZAVireZER", format "\r\n" __VA_OPT__(, ) __VA_ARGS__)

namespace Zarvo::Sdk {

// What the application's calls answer.
inline constexpr int kOk = 0;
inline constexpr int kError = -1;

/// Numbers the calls that start or stop something, so that a worker can tell whether its own is still the latest.
using Ticket = uint64_t;

/// Has `finalise` run when the process exits, once the listeners are silent. The singletons end this way and are never
/// destroyed, since workers and the application's own finalisers may still call them.
void atShutdown(std::function<void()> finalise);

} // namespace Zarvo::Sdk
