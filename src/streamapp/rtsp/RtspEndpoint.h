#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Zarvo::NetFramework {
class CSockAddrStorage;
}

namespace Zarvo::StreamApp {

inline constexpr std::string_view kRtspScheme = "rtsp://";
inline constexpr uint16_t kRtspDefaultPort = 554;
inline constexpr int kMaxPort = 65535;

constexpr bool isPort(int number)
{
    return number > 0 && number <= kMaxPort;
}

/// The server that an "rtsp://" URL names.
struct RtspEndpoint {
    std::string host; ///< A name or an address; an IPv6 address has no brackets.
    uint16_t port = kRtspDefaultPort;
};

/// Reads host and port without resolving anything. For any thread.
std::optional<RtspEndpoint> parseEndpoint(std::string_view url);

/// The address to connect to. Blocks while a name is resolved.
bool getIPFromUrl(std::string_view url, NetFramework::CSockAddrStorage& address);

} // namespace Zarvo::StreamApp
