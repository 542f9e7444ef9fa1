// Facts about the machine. Any thread may ask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Zarvo::Platform {

using MacAddress = std::array<uint8_t, 6>;

struct SystemVersion {
    int major = 0;
    int minor = 0;
    int build = 0;
};

/// The number of processors that the process may use, at least 1.
int processorCount();

/// Empty when the machine has no name.
std::string hostName();

/// The hardware address of the first network adapter that has one.
std::optional<MacAddress> firstMacAddress();

SystemVersion systemVersion();

/// Seconds to add to local standard time to get UTC, so positive in the west. Daylight saving is left out.
int standardZoneOffset();

} // namespace Zarvo::Platform
