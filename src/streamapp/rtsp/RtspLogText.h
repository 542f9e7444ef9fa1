#pragma once

#include <string>
#include <string_view>

namespace Zarvo::StreamApp {

/// An RTSP message, a URL or a URL's path, fit for a log: the values of Authorization headers and of "authbasic=", and
/// the user and password of every URL, become "***". For any thread.
std::string maskSecrets(std::string_view text);

} // namespace Zarvo::StreamApp
