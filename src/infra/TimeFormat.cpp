#include "infra/Time.h"

#include "infra/Assert.h"
#include "infra/Immortal.h"
#include "infra/Text.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace Zarvo::Infra {
namespace {

constexpr std::string_view kSeparators = "./-";
constexpr std::array<std::string_view, 3> kDateOrders{"yMd", "Mdy", "dMy"};

struct FormatSettings {
    std::string pattern = "yyyy-MM-dd HH:mm:ss";
    char separator = '-';
    std::string_view dateOrder = kDateOrders[0];
    bool twelveHours = false;
};

struct SharedSettings {
    std::mutex mutex;
    FormatSettings settings;
};

FormatSettings currentSettings()
{
    auto& shared = immortal<SharedSettings>();
    const std::lock_guard lock(shared.mutex);
    return shared.settings;
}

bool contains(std::string_view text, char letter)
{
    return text.find(letter) != std::string_view::npos;
}

/// The order in which the pattern's date letters first appear.
std::string_view dateOrderOf(std::string_view pattern)
{
    const auto position = [&](char letter) { return pattern.find(letter); };
    for (const std::string_view order : kDateOrders) {
        std::string present(order);
        std::erase_if(present, [&](char letter) { return !contains(pattern, letter); });
        if (!present.empty() && std::ranges::is_sorted(present, {}, position))
            return order;
    }
    INFRA_ASSERT(0);
}

std::string number(int value, bool twoDigits)
{
    return formatString(twoDigits ? "%02d" : "%d", value);
}

/// The texts of the date parts that the pattern asks for, in the given order.
std::vector<std::string> dateParts(const CTime& time, std::string_view pattern, std::string_view order)
{
    std::vector<std::string> parts;
    for (const char letter : order) {
        const auto count = std::ranges::count(pattern, letter);
        if (count == 0)
            continue;
        if (letter == 'y')
            parts.push_back(count >= 3 ? formatString("%04d", time.year) : number(time.year % 100, true));
        else
            parts.push_back(number(letter == 'M' ? time.month : time.day, count > 1));
    }
    return parts;
}

int clockHour(int hour, bool twelveHours)
{
    if (!twelveHours)
        return hour;
    return hour % 12 == 0 ? 12 : hour % 12;
}

/// Takes a run of one field letter, or one other character, off the front of the pattern. Each t stands alone.
std::string_view takeRun(std::string_view& pattern)
{
    const size_t length = contains("yMdHhms", pattern.front()) ? pattern.find_first_not_of(pattern.front()) : 1;
    const std::string_view run = pattern.substr(0, length);
    pattern.remove_prefix(run.size());
    return run;
}

} // namespace

std::string CTime::format(std::string_view pattern, int flags) const
{
    const FormatSettings settings = currentSettings();
    const bool twelveHours = (flags & kPatternHourMode) ? contains(pattern, 'h') : settings.twelveHours;
    const auto parts =
        dateParts(*this, pattern, (flags & kPatternDateOrder) ? dateOrderOf(pattern) : settings.dateOrder);
    auto nextPart = parts.begin();

    std::string text;
    while (!pattern.empty()) {
        const std::string_view run = takeRun(pattern);
        const char letter = run.front();
        if (contains("yMd", letter))
            text += nextPart == parts.end() ? std::string() : *nextPart++;
        else if (contains(kSeparators, letter))
            text += (flags & kPatternSeparator) ? letter : settings.separator;
        else if (contains("Hh", letter))
            text += number(clockHour(hour, twelveHours), run.size() > 1);
        else if (contains("ms", letter))
            text += number(letter == 'm' ? minute : second, run.size() > 1);
        else if (letter == 't' && twelveHours)
            text += hour >= 12 ? "PM" : "AM";
        else if (letter == 't')
            text.erase(text.find_last_not_of(' ') + 1);
        else
            text += letter;
    }
    return text;
}

std::string CTime::format() const
{
    return format(currentSettings().pattern);
}

void CTime::setFormatString(std::string_view pattern)
{
    const auto separator = std::ranges::find_first_of(kSeparators, pattern);
    if (separator == kSeparators.end())
        INFRA_ASSERT(0);
    FormatSettings settings{std::string(pattern), *separator, dateOrderOf(pattern), contains(pattern, 'h')};

    auto& shared = immortal<SharedSettings>();
    const std::lock_guard lock(shared.mutex);
    shared.settings = std::move(settings);
}

} // namespace Zarvo::Infra
