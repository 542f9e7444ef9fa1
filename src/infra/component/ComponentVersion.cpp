/*
 * Builds a version value whose source revision and build date are picked out of two texts and
 * whose other parts are passed in.
 */
#include "infra/component/ComponentVersion.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace Zarvo::Component {

ComponentVersion::ComponentVersion(std::string_view name, int major, int minor, int revision, const char* revisionText,
                                   const char* buildDate)
    : major(major), minor(minor), revision(revision)
{
    constexpr size_t kMaxNameLength = 31;
    constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    this->name = name.substr(0, kMaxNameLength);

    const bool isBareNumber = *revisionText >= '0' && *revisionText <= '9';
    // The scan set must match at least one character, so a bare number takes the plain format. In
    // "$Rev: 23572 $" the set stops at the blank, which %d skips.
    std::sscanf(revisionText, isBareNumber ? "%d" : "%*[$a-zA-Z:]%d", &sourceRevision);

    const std::string_view monthName = std::string_view(buildDate).substr(0, 3);
    // "Apr" is at index 3 and gives 4; an unknown name gives the end, 12, and so 13.
    month = 1 + static_cast<int>(std::ranges::find(kMonths, monthName) - kMonths.begin());
    std::sscanf(buildDate + monthName.size(), "%d %d", &day, &year);
}

} // namespace Zarvo::Component
