#include "streamapp/config/TimeCovert.h"

#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <array>

namespace Zarvo::StreamApp {
namespace {

using Infra::CTime;
using StreamSvr::ClockTime;

/// In seconds.
constexpr std::array<int, 33> kZoneOffsets = {
    0,      3600,   7200,   10800,  12600,  14400,  16200,  18000,  19800,  20700,  21600,
    23400,  25200,  28800,  32400,  34200,  36000,  39600,  43200,  46800,  -3600,  -7200,
    -10800, -12600, -14400, -18000, -21600, -25200, -28800, -32400, -36000, -39600, -43200,
};

std::optional<int> offsetOf(int zone)
{
    if (zone >= 0 && zone < std::ssize(kZoneOffsets))
        return kZoneOffsets[zone];
    STREAM_LOG_STATIC(Error, "Time Zone Error!\n");
    return std::nullopt;
}

CTime toTime(const ClockTime& at)
{
    return at.year == 0 ? CTime() : CTime(at.year, at.month, at.day, at.hour, at.minute, at.second);
}

ClockTime toRecord(const CTime& at)
{
    return {at.year, at.month, at.day, at.hour, at.minute, at.second};
}

/// Stops at the epoch.
CTime shifted(const CTime& time, int seconds)
{
    return CTime(static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(time.makeTime()) + seconds, 0)));
}

} // namespace

std::optional<CTime> convertUtcToLocal(int zone, const ClockTime& utc)
{
    const auto offset = offsetOf(zone);
    if (!offset)
        return std::nullopt;
    return utc.year == 0 ? CTime() : shifted(toTime(utc), *offset);
}

std::optional<ClockTime> convertLocalToUtc(const CTime& local, int zone)
{
    const auto offset = offsetOf(zone);
    if (!offset)
        return std::nullopt;
    return toRecord(local.makeTime() == 0 ? CTime() : shifted(local, -*offset));
}

std::optional<ClockTime> utcToLocalTime(int zone, const ClockTime& utc)
{
    const auto local = convertUtcToLocal(zone, utc);
    return local ? std::optional(toRecord(*local)) : std::nullopt;
}

std::optional<ClockTime> localToUtcTime(int zone, const ClockTime& local)
{
    return convertLocalToUtc(toTime(local), zone);
}

} // namespace Zarvo::StreamApp
