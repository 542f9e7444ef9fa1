/*
 * Converts dates between a packed header word, seconds since 1970 and broken-down fields, and
 * steps a broken-down date forward. The conversions from and to seconds go through a local
 * std::tm, whose year offset and zero-based month are undone in dateTimeOf and applied again in
 * makeTime. No state is kept between calls.
 */
#include "streamparser/core/DateTime.h"

#include "mediabase/Zvav.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

namespace Zarvo::StreamParser {

namespace {

constexpr int kTmFirstYear = 1900;

int32_t daysInMonth(const ParserDateTime& date)
{
    using namespace std::chrono;
    // A month outside 1 to 12, as in an all-zero date, is not ok() and counts as 31 days; February
    // 2024 gives 29.
    const year_month_day_last end = year(date.year) / month(unsigned(date.month)) / last;
    return end.ok() ? int32_t(unsigned(end.day())) : 31;
}

ParserDateTime dateTimeOf(const std::tm& fields)
{
    return {
        fields.tm_year + kTmFirstYear, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

} // namespace

ParserDateTime decodePackedDateTime(uint32_t packed)
{
    const auto time = MediaBase::ZVAVDateTime::unpack(packed);
    return {time.year, time.month, time.day, time.hour, time.minute, time.second};
}

ParserDateTime localDateTime(int64_t seconds)
{
    constexpr int64_t kYear3000 = 32503680000;

    const std::time_t time = seconds;
    std::tm fields{};
    if (seconds < 0 || seconds > kYear3000 || !localtime_r(&time, &fields))
        return {};
    return dateTimeOf(fields);
}

ParserDateTime utcDateTime(uint32_t seconds)
{
    const std::time_t time = seconds;
    std::tm fields{};
    return gmtime_r(&time, &fields) ? dateTimeOf(fields) : ParserDateTime();
}

int64_t makeTime(const ParserDateTime& local)
{
    // The -1 in tm_isdst leaves open whether daylight saving applies, since the fields do not say.
    std::tm fields{.tm_sec = local.second,
                   .tm_min = local.minute,
                   .tm_hour = local.hour,
                   .tm_mday = local.day,
                   .tm_mon = local.month - 1,
                   .tm_year = local.year - kTmFirstYear,
                   .tm_isdst = -1};
    return std::max<int64_t>(Platform::makeLocalTime(fields), -1);
}

void advance(ParserDateTime& time, int32_t milliseconds)
{
    // Leaves the remainder in the field and returns the whole units: 1500 ms become 500 and carry
    // 1 second.
    const auto carry = [](int32_t& field, int32_t limit) { return std::exchange(field, field % limit) / limit; };

    time.millisecond += milliseconds;
    time.second += carry(time.millisecond, 1000);
    time.minute += carry(time.second, 60);
    time.hour += carry(time.minute, 60);
    time.day += carry(time.hour, 24);
    // Less than a day crosses at most one midnight, so the day can restart at 1. From 31 December
    // 23:59:59.500, 600 ms make day 32, then month 13, then 1 January at 00:00:00.100.
    if (time.day > daysInMonth(time)) {
        time.day = 1;
        ++time.month;
    }
    if (time.month > 12) {
        time.month = 1;
        ++time.year;
    }
}

} // namespace Zarvo::StreamParser
