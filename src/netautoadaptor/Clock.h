#pragma once

#include <cstdint>

namespace Zarvo::NetAutoAdaptor {

using Clock = uint64_t (*)();

/// The time by which frames are stamped and policies decide: at first the process clock. Any thread may ask.
uint64_t nowMs();
/// Replaces that clock for the whole process and returns the one before. The workers' rounds keep to real time.
Clock setClock(Clock clock);

/// 0 when `then` is the later one, as it may be when several threads stamp frames.
constexpr uint64_t msSince(uint64_t then, uint64_t now)
{
    return now > then ? now - then : 0;
}

} // namespace Zarvo::NetAutoAdaptor
