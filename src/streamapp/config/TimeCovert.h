// Between UTC, in which requests name times, and the device's local time, by which it keeps recordings.
//
// A zone is the "TimeZone" of the device's "NTP" document: 0 to 19 run from GMT to GMT+13, 20 to 32 from GMT-1 to
// GMT-12, without daylight saving. Any other gives nothing. The year 0 and `CTime(0)` stand for "no time" and come out
// as `CTime(0)`. Any thread may call these.
#pragma once

#include "infra/Time.h"
#include "streamsvr/media/MediaTypes.h"

#include <optional>

namespace Zarvo::StreamApp {

std::optional<Infra::CTime> convertUtcToLocal(int zone, const StreamSvr::ClockTime& utc);
std::optional<StreamSvr::ClockTime> convertLocalToUtc(const Infra::CTime& local, int zone);

std::optional<StreamSvr::ClockTime> utcToLocalTime(int zone, const StreamSvr::ClockTime& utc);
std::optional<StreamSvr::ClockTime> localToUtcTime(int zone, const StreamSvr::ClockTime& local);

} // namespace Zarvo::StreamApp
