#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace Zarvo::Infra {

/// A local date and time between 1970 and 2038, and the process's monotonic clocks.
/// A plain value; the static operations may be called from any thread.
class CTime {
public:
    /// What `format` takes from its pattern rather than from the settings of `setFormatString`.
    enum FormatFlag : int { kPatternSeparator = 1, kPatternDateOrder = 2, kPatternHourMode = 4 };

    /// The same as `CTime(0)`.
    CTime();
    /// Fields out of range are clamped, not carried over.
    CTime(int year, int month, int day, int hour, int minute, int second);
    /// From seconds since 1970 UTC, without daylight saving. `CTime(0)` stands for "no time".
    explicit CTime(uint64_t utcSeconds);

    static CTime now();
    /// Time since the library was loaded. It never goes back.
    static uint64_t elapsedMs();
    static uint64_t elapsedUs();

    /// Seconds since 1970 UTC; 0 for `CTime(0)` in every zone.
    uint64_t makeTime() const;

    CTime operator+(int64_t seconds) const;
    /// The difference in seconds.
    int64_t operator-(const CTime& other) const;
    /// The weekday takes no part in comparisons.
    std::strong_ordering operator<=>(const CTime& other) const;
    bool operator==(const CTime& other) const { return std::is_eq(*this <=> other); }

    /// Replaces the runs of y, M, d, H or h, m, s and t (AM or PM) in the pattern.
    std::string format(std::string_view pattern, int flags = 0) const;
    /// With the default pattern, at first "yyyy-MM-dd HH:mm:ss".
    std::string format() const;
    /// Sets the default pattern, and from it the process's date separator, date order and hour mode.
    static void setFormatString(std::string_view pattern);

    int year = 1970;
    int month = 1;   ///< 1 to 12
    int day = 1;     ///< 1 to 31
    int weekday = 4; ///< 0 is Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;

private:
    void normalize();
    /// The fields as seconds since 1970-01-01 00:00:00, whatever the zone.
    int64_t fieldSeconds() const;
    void setFieldSeconds(int64_t seconds);
};

} // namespace Zarvo::Infra
