#include "infra/Time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace Zarvo::Infra {
namespace {

struct Time : testing::Test {
    ~Time() override
    {
        CTime::setFormatString("yyyy-MM-dd HH:mm:ss");
        unsetenv("TZ");
        tzset();
    }

    static void setZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
};

TEST_F(Time, ClampsFieldsThatAreOutOfRange)
{
    EXPECT_EQ(CTime(2016, 2, 30, 25, 70, -1).format(), "2016-02-28 23:59:59");
    EXPECT_EQ(CTime(2016, 2, 29, -1, 70, -1).format(), "2016-02-29 00:59:00");
    EXPECT_EQ(CTime(2015, 2, 29, 1, 2, 3).format(), "2015-02-28 01:02:03");
    EXPECT_EQ(CTime(1969, 0, 0, 0, 0, 0).format(), "1970-01-01 00:00:00");
    EXPECT_EQ(CTime(2040, 13, 32, 0, 0, 0).format(), "2038-12-31 00:00:00");
    EXPECT_EQ(CTime(2000, 1, 1, 0, 0, 0).weekday, 6);
}

TEST_F(Time, AgreesWithTheCLibraryOnStandardTime)
{
    // One of the last two zones is on daylight saving whenever this runs, and it must not count.
    const std::pair<const char*, int> zones[] = {
        {"UTC0", 0}, {"IST-5:30", 19800}, {"EST5EDT,M3.2.0,M11.1.0", -18000}, {"AEST-10AEDT,M10.1.0,M4.1.0", 36000}};
    for (const auto& [zone, eastSeconds] : zones) {
        setZone(zone);
        for (time_t utc = 86'400; utc < 2'170'000'000; utc += 2'000'003) {
            const time_t shifted = utc + eastSeconds;
            tm expected{};
            gmtime_r(&shifted, &expected);
            const CTime time(static_cast<uint64_t>(utc));
            ASSERT_EQ(time, CTime(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday, expected.tm_hour,
                                  expected.tm_min, expected.tm_sec))
                << zone << utc;
            ASSERT_EQ(time.weekday, expected.tm_wday);
            ASSERT_EQ(time.makeTime(), static_cast<uint64_t>(utc));
        }
        EXPECT_EQ(CTime(0).year, 1970) << zone;
        EXPECT_EQ(CTime(0).makeTime(), 0u) << zone;
    }
}

TEST_F(Time, CalculatesAcrossALeapDay)
{
    const CTime before(2016, 2, 28, 23, 59, 59);
    const CTime after(2016, 3, 1, 0, 0, 0);
    EXPECT_EQ(before + 86'401, after);
    EXPECT_EQ(after + -86'401, before);
    EXPECT_EQ(before - after, -86'401);
    EXPECT_LT(before, after);
}

TEST_F(Time, FormatsByPatternFlagsAndSettings)
{
    const CTime time(2016, 4, 6, 13, 5, 7);
    const std::tuple<const char*, int, const char*> cases[] = {{"yy/M/d H:m:s", 0, "16-4-6 13:5:7"},
                                                               {"dd.MM.yyyy", 0, "2016-04-06"},
                                                               {"dd.MM.yyyy", 1 | 2, "06.04.2016"},
                                                               {"MM/dd", 2, "04-06"},
                                                               {"h:mm t", 4, "1:05 PM"},
                                                               {"h:mm tt", 4, "1:05 PMPM"},
                                                               {"h:mm  t", 0, "13:05"},
                                                               {"yyyyMMddTHHmmssZ", 0, "20160406T130507Z"}};
    for (const auto& [pattern, flags, text] : cases)
        EXPECT_EQ(time.format(pattern, flags), text) << pattern;

    CTime::setFormatString("MM/dd/yyyy hh t");
    EXPECT_EQ(CTime(2016, 4, 6, 0, 0, 0).format(), "04/06/2016 12 AM");
    EXPECT_EQ(time.format("yyyy-MM-dd HH"), "04/06/2016 01");
}

} // namespace
} // namespace Zarvo::Infra
