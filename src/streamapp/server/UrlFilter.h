#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Zarvo::StreamApp {

/// Rewrites the other names of a live stream as "cam/realmonitor?channel=N&subtype=M": an alias, no path at all,
/// "media/N/M" and "PSIA/Streaming/channels/NMM". Any thread may call it.
class UrlFilter {
public:
    /// `name` is a URL's whole path, such as "/live". It replaces an alias of that name. 0 or -1.
    int addMap(std::string_view name, int channel, int subtype);
    /// A URL of any other form comes back as it is. The result is cut to 1022 characters.
    std::string filter(std::string_view requestUrl) const;

private:
    struct Stream {
        int channel;
        int subtype;
    };

    std::optional<Stream> findStream(std::string_view path) const;

    mutable std::mutex m_mutex;
    std::map<std::string, Stream, std::less<>> m_aliases;
};

} // namespace Zarvo::StreamApp
