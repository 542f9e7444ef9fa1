#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Zarvo::StreamApp {

struct SplitUrl {
    struct Credentials {
        std::string user;
        std::string password;
    };

    std::string url;
    std::optional<Credentials> credentials{};
};

/// Takes "user:password@" out of an "rtsp://" URL, as it stands: nothing is unescaped. For any thread.
SplitUrl splitCredentials(std::string_view url);

} // namespace Zarvo::StreamApp
