#include "streamapp/client/UrlCredentials.h"

#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspText.h"

namespace Zarvo::StreamApp {

SplitUrl splitCredentials(std::string_view url)
{
    const std::string_view rest = startsWithNoCase(url, kRtspScheme) ? url.substr(kRtspScheme.size()) : "";
    // A host holds no at sign, so all but the last belong to the password.
    const size_t at = upTo(rest, "/").rfind('@');
    const size_t colon = rest.find(':');
    if (at == std::string_view::npos || colon > at)
        return {std::string(url)};

    SplitUrl split{std::string(kRtspScheme).append(rest.substr(at + 1))};
    if (at > 1)
        split.credentials = {std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1, at - colon - 1))};
    return split;
}

} // namespace Zarvo::StreamApp
