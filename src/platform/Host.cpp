#include "platform/Host.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Zarvo::Platform {

int processorCount()
{
    cpu_set_t allowed;
    if (sched_getaffinity(getpid(), sizeof allowed, &allowed) == 0)
        return CPU_COUNT(&allowed);
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

std::string hostName()
{
    utsname system{};
    return uname(&system) == 0 ? system.nodename : "";
}

std::optional<MacAddress> firstMacAddress()
{
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        return std::nullopt;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> adapters(first, freeifaddrs);
    for (const ifaddrs* adapter = first; adapter; adapter = adapter->ifa_next) {
        if (!adapter->ifa_addr || adapter->ifa_addr->sa_family != AF_PACKET || (adapter->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(adapter->ifa_addr);
        MacAddress address{};
        if (link->sll_halen == address.size())
            std::copy_n(link->sll_addr, address.size(), address.begin());
        if (address != MacAddress{})
            return address;
    }
    return std::nullopt;
}

SystemVersion systemVersion()
{
    SystemVersion version;
    utsname system{};
    if (uname(&system) == 0)
        std::sscanf(system.release, "%d.%d.%d", &version.major, &version.minor, &version.build);
    return version;
}

int standardZoneOffset()
{
    // No daylight saving period covers three instants that lie a third of a year apart.
    constexpr time_t kThirdOfYear = time_t{122} * 24 * 3600;
    time_t instant = std::time(nullptr);
    tm local{};
    for (int attempt = 0; attempt < 3; ++attempt, instant += kThirdOfYear) {
        if (localtime_r(&instant, &local) && local.tm_isdst <= 0)
            break;
    }
    return static_cast<int>(-local.tm_gmtoff);
}

} // namespace Zarvo::Platform
