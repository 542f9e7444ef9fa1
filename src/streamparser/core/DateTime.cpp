#include "streamparser/core/DateTime.h"

#include "mediabase/Zvav.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <ctime>

namespace Zarvo::StreamParser {

namespace {

constexpr int kTmFirstYear = 1900;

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
    return {
        fields.tm_year + kTmFirstYear, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

int64_t makeTime(const ParserDateTime& local)
{
    std::tm fields{.tm_sec = local.second,
                   .tm_min = local.minute,
                   .tm_hour = local.hour,
                   .tm_mday = local.day,
                   .tm_mon = local.month - 1,
                   .tm_year = local.year - kTmFirstYear,
                   .tm_isdst = -1};
    return std::max<int64_t>(Platform::makeLocalTime(fields), -1);
}

} // namespace Zarvo::StreamParser
