/*
 * Keeps one replaceable clock function in an atomic pointer, so that swaps and readings need no
 * lock.
 */
#include "netautoadaptor/Clock.h"

#include "infra/Time.h"

#include <atomic>

namespace Zarvo::NetAutoAdaptor {

namespace {
std::atomic<Clock> currentClock = &Infra::CTime::elapsedMs;
}

uint64_t nowMs()
{
    return currentClock.load()();
}

Clock setClock(Clock clock)
{
    return currentClock.exchange(clock);
}

} // namespace Zarvo::NetAutoAdaptor
