#pragma once

#include <optional>
#include <string_view>

namespace Zarvo::StreamApp {

/// The status codes that the kit sends or acts on. A status is an int, since a peer may send any number.
namespace RtspStatus {
inline constexpr int kOk = 200;
inline constexpr int kMultipleChoices = 300;
inline constexpr int kMovedPermanently = 301;
inline constexpr int kMovedTemporarily = 302;
inline constexpr int kBadRequest = 400;
inline constexpr int kUnauthorized = 401;
inline constexpr int kNotFound = 404;
inline constexpr int kMethodNotAllowed = 405;
inline constexpr int kRequestEntityTooLarge = 413;
inline constexpr int kParameterNotUnderstood = 451;
inline constexpr int kSessionNotFound = 454;
inline constexpr int kMethodNotValidInThisState = 455;
inline constexpr int kInvalidRange = 457;
inline constexpr int kUnsupportedTransport = 461;
inline constexpr int kInternalServerError = 500;
inline constexpr int kNotImplemented = 501;
inline constexpr int kServiceUnavailable = 503;
inline constexpr int kRtspVersionNotSupported = 505;
inline constexpr int kOptionNotSupported = 551;
} // namespace RtspStatus

/// True for the two redirections that the kit writes and follows.
constexpr bool isRedirect(int status)
{
    return status == RtspStatus::kMovedPermanently || status == RtspStatus::kMovedTemporarily;
}

/// The reason phrase of an RFC 2326 status. The view is of a NUL-terminated constant.
std::optional<std::string_view> reasonPhrase(int status);

} // namespace Zarvo::StreamApp
