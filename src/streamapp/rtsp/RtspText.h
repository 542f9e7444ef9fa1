#pragma once

#include "netframework/StrParser.h"
#include "streamapp/rtsp/RtspMethod.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

// Searching and cutting of RTSP text, for any thread. Every view returned points into the text given.

namespace Zarvo::StreamApp {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kHeadEnd = "\r\n\r\n";

/// The text from the first occurrence of `key` on.
inline std::optional<std::string_view> fromNoCase(std::string_view text, std::string_view key)
{
    const char* match = NetFramework::StrParser::SearchBytesNoCase(text, key);
    if (!match)
        return std::nullopt;
    return text.substr(static_cast<size_t>(match - text.data()));
}

/// The text that follows the first occurrence of `key`.
inline std::optional<std::string_view> afterNoCase(std::string_view text, std::string_view key)
{
    auto rest = fromNoCase(text, key);
    if (rest)
        rest->remove_prefix(key.size());
    return rest;
}

inline std::optional<std::string_view> after(std::string_view text, std::string_view key)
{
    const size_t position = text.find(key);
    if (position == std::string_view::npos)
        return std::nullopt;
    return text.substr(position + key.size());
}

inline bool contains(std::string_view text, std::string_view key)
{
    return text.find(key) != std::string_view::npos;
}

inline bool containsNoCase(std::string_view text, std::string_view key)
{
    return fromNoCase(text, key).has_value();
}

inline bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return containsNoCase(text.substr(0, prefix.size()), prefix);
}

inline bool equalsNoCase(std::string_view text, std::string_view other)
{
    return text.size() == other.size() && (text.empty() || startsWithNoCase(text, other));
}

/// The text before the first of `delimiters`; all of it when there is none.
inline std::string_view upTo(std::string_view text, std::string_view delimiters)
{
    return text.substr(0, text.find_first_of(delimiters));
}

/// Without leading spaces and tabs.
inline std::string_view skipBlanks(std::string_view text)
{
    const size_t start = text.find_first_not_of(" \t");
    return text.substr(start == std::string_view::npos ? text.size() : start);
}

inline std::string_view firstLine(std::string_view text)
{
    return upTo(text, kLineEnd);
}

/// The words of a request line (RFC 2326 6.1: Method SP Request-URI SP RTSP-Version), if the text starts with one.
struct RequestLine {
    std::string_view method;
    std::string_view uri;
    std::string_view version;
};

inline std::optional<RequestLine> readRequestLine(std::string_view text)
{
    const std::string_view line = firstLine(text);
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (first == 0 || second == std::string_view::npos || second == first + 1 ||
        line.find(' ', second + 1) != std::string_view::npos || !line.substr(second + 1).starts_with("RTSP/"))
        return std::nullopt;
    return RequestLine{line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
}

/// Whether the text starts with a request line whose method is none of ours.
inline bool namesOtherMethod(std::string_view text)
{
    const auto line = readRequestLine(text);
    return line && std::ranges::none_of(kRtspRequestMethods, [&](RtspMethod method) {
               return equalsNoCase(line->method, methodName(method));
           });
}

/// Takes the number at the scanner's cursor. A signed integer must fit; an unsigned one wraps, as RTP's counters do.
template <typename Number>
std::optional<Number> takeNumber(NetFramework::StrParser& scanner)
{
    Number number{};
    if constexpr (std::is_floating_point_v<Number>) {
        number = scanner.ParseDouble();
    } else if constexpr (std::is_unsigned_v<Number>) {
        number = static_cast<Number>(scanner.ParseUInt64());
    } else {
        const int64_t wide = scanner.ParseInt64();
        if (!std::in_range<Number>(wide))
            return std::nullopt;
        number = static_cast<Number>(wide);
    }
    return scanner.GetStatus() == 0 ? std::optional(number) : std::nullopt;
}

/// The first number in a header's token, whatever precedes it: -1 when there is none, `ifEmpty` for an empty token.
template <typename Number>
Number readNumber(std::string_view token, Number ifEmpty = 0)
{
    constexpr size_t kMaxTokenLength = 31;
    constexpr auto kUnreadable = static_cast<Number>(-1);
    if (token.empty())
        return ifEmpty;
    NetFramework::StrParser scanner(token.substr(0, kMaxTokenLength));
    if (scanner.SeekDigit() < 0)
        return kUnreadable;
    if (std::is_signed_v<Number> && scanner.GetPrevChar() == '-')
        scanner.SetCurPos(scanner.GetCurPos() - 1);
    return takeNumber<Number>(scanner).value_or(kUnreadable);
}

} // namespace Zarvo::StreamApp
