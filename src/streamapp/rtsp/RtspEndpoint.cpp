#include "streamapp/rtsp/RtspEndpoint.h"

#include "netframework/SockAddr.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

constexpr size_t kMaxHostLength = 127;

/// Takes the host off the front of "host[:port]".
std::string_view takeHost(std::string_view& authority)
{
    // "[::1]:8554" gives "::1" and leaves ":8554". Without a closing bracket both come out empty,
    // and parseEndpoint then refuses the empty host.
    if (authority.starts_with('[')) {
        const auto rest = after(authority, "]");
        const std::string_view host = rest ? upTo(authority.substr(1), "]") : "";
        authority = rest.value_or("");
        return host;
    }
    // An IPv6 address without brackets can have no port.
    const bool bareIpv6 = authority.find(':') != authority.rfind(':');
    const std::string_view host = bareIpv6 ? authority : upTo(authority, ":");
    authority.remove_prefix(host.size());
    return host;
}

/// Drops the leading zeros of a dotted quad, which the resolver would read as octal.
std::string normalizeHost(std::string_view host)
{
    // Names and IPv6 addresses pass through unchanged. Digits and dots that do not parse as an
    // address are kept as written too.
    if (host.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::string(host);
    return NetFramework::StrParser(host).ParseIpAddr().value_or(std::string(host));
}

} // namespace

std::optional<RtspEndpoint> parseEndpoint(std::string_view url)
{
    const auto rest = afterNoCase(url, kRtspScheme);
    if (!rest) {
        STREAM_LOG_STATIC(Error, "only support rtsp protocol !\n");
        return std::nullopt;
    }
    std::string_view authority = upTo(*rest, "/");
    // The last '@' ends the credentials, so "user:p@ss@cam" still yields "cam". The path is
    // already cut off, so an '@' in it does not count.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    const std::string_view host = takeHost(authority);
    if (host.empty() || host.size() > kMaxHostLength) {
        STREAM_LOG_STATIC(Error, "parse ip failed\n");
        return std::nullopt;
    }
    RtspEndpoint endpoint{.host = normalizeHost(host)};
    if (authority.starts_with(':')) {
        NetFramework::StrParser scanner(authority.substr(1));
        const auto port = takeNumber<int>(scanner);
        // Reading an int first lets 70000 be refused here, where a 16-bit conversion would wrap it
        // to 4464.
        if (!port || !std::in_range<uint16_t>(*port)) {
            STREAM_LOG_STATIC(Error, "get ip port failed for iptype(%d)\n", contains(host, ":") ? 6 : 4);
            return std::nullopt;
        }
        endpoint.port = static_cast<uint16_t>(*port);
    }
    return endpoint;
}

bool getIPFromUrl(std::string_view url, NetFramework::CSockAddrStorage& address)
{
    const auto endpoint = parseEndpoint(url);
    if (!endpoint)
        return false;
    // SetAddr reports success as 0. When the URL does not parse, `address` is not touched.
    if (address.SetAddr(endpoint->host, endpoint->port) != 0) {
        STREAM_LOG_STATIC(Error, "iptype = %d \n", -1);
        return false;
    }
    return true;
}

} // namespace Zarvo::StreamApp
