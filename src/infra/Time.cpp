#include "infra/Time.h"

#include "platform/Clock.h"
#include "platform/Host.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <tuple>

namespace Zarvo::Infra {
namespace {

namespace chrono = std::chrono;

constexpr int kFirstYear = 1970;
constexpr int kLastYear = 2038;
/// The end of the year 9999, which keeps the calendar's arithmetic from overflowing.
constexpr int64_t kMaxSeconds = 253'402'300'799;

chrono::year_month_day calendarDate(int year, int month, int day)
{
    return chrono::year(year) / month / day;
}

int weekdayOf(chrono::sys_days date)
{
    return static_cast<int>(chrono::weekday(date).c_encoding());
}

chrono::microseconds loadInstant()
{
    static const auto instant = Platform::monotonicTime();
    return instant;
}

[[maybe_unused]] const auto kStartsTheClockAtLoad = loadInstant();

} // namespace

CTime::CTime() : CTime(0) {}

CTime::CTime(int year, int month, int day, int hour, int minute, int second)
    : year(year), month(month), day(day), hour(hour), minute(minute), second(second)
{
    normalize();
}

CTime::CTime(uint64_t utcSeconds)
{
    const auto seconds = static_cast<int64_t>(std::min<uint64_t>(utcSeconds, kMaxSeconds));
    setFieldSeconds(seconds - Platform::standardZoneOffset());
}

CTime CTime::now()
{
    const time_t instant = chrono::floor<chrono::seconds>(Platform::wallTime()).count();
    tm local{};
    localtime_r(&instant, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

uint64_t CTime::elapsedMs()
{
    return elapsedUs() / 1000;
}

uint64_t CTime::elapsedUs()
{
    const auto start = loadInstant();
    return static_cast<uint64_t>((Platform::monotonicTime() - start).count());
}

uint64_t CTime::makeTime() const
{
    // West of UTC the epoch lies before 1970, so "no time" was clamped to the first second of that year.
    const int64_t seconds = fieldSeconds();
    if (seconds == 0)
        return 0;
    return static_cast<uint64_t>(std::max<int64_t>(0, seconds + Platform::standardZoneOffset()));
}

CTime CTime::operator+(int64_t seconds) const
{
    CTime sum = *this;
    sum.setFieldSeconds(fieldSeconds() + std::min(seconds, kMaxSeconds));
    return sum;
}

int64_t CTime::operator-(const CTime& other) const
{
    return fieldSeconds() - other.fieldSeconds();
}

std::strong_ordering CTime::operator<=>(const CTime& other) const
{
    return std::tie(year, month, day, hour, minute, second) <=>
           std::tie(other.year, other.month, other.day, other.hour, other.minute, other.second);
}

void CTime::normalize()
{
    year = std::clamp(year, kFirstYear, kLastYear);
    month = std::clamp(month, 1, 12);
    const bool isLeapDay = month == 2 && day == 29 && chrono::year(year).is_leap();
    if (!isLeapDay) {
        const chrono::day lastInCommonYear = (chrono::year(kFirstYear) / month / chrono::last).day();
        day = std::clamp(day, 1, static_cast<int>(static_cast<unsigned>(lastInCommonYear)));
    }
    weekday = weekdayOf(calendarDate(year, month, day));

    if (hour > 23)
        minute = second = 59;
    hour = std::clamp(hour, 0, 23);
    minute = std::clamp(minute, 0, 59);
    second = std::clamp(second, 0, 59);
}

int64_t CTime::fieldSeconds() const
{
    CTime time = *this;
    time.normalize();
    const chrono::sys_seconds instant = chrono::sys_days(calendarDate(time.year, time.month, time.day)) +
                                        chrono::hours(time.hour) + chrono::minutes(time.minute) +
                                        chrono::seconds(time.second);
    return instant.time_since_epoch().count();
}

void CTime::setFieldSeconds(int64_t seconds)
{
    const chrono::sys_seconds instant{chrono::seconds(std::clamp<int64_t>(seconds, 0, kMaxSeconds))};
    const auto midnight = chrono::floor<chrono::days>(instant);
    const chrono::year_month_day date(midnight);
    const chrono::hh_mm_ss timeOfDay(instant - midnight);
    year = static_cast<int>(date.year());
    month = static_cast<int>(static_cast<unsigned>(date.month()));
    day = static_cast<int>(static_cast<unsigned>(date.day()));
    weekday = weekdayOf(midnight);
    hour = static_cast<int>(timeOfDay.hours().count());
    minute = static_cast<int>(timeOfDay.minutes().count());
    second = static_cast<int>(timeOfDay.seconds().count());
}

} // namespace Zarvo::Infra
