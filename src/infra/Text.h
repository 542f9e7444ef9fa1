// Small text helpers. Any thread may call them.
#pragma once

#include "mediabase/Bytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Zarvo::Infra {

/// Like snprintf, but answers the length of what is in the buffer, so the result is safe to use as an offset.
[[gnu::format(printf, 3, 4)]] int safeSnprintf(char* buffer, size_t size, const char* format, ...);

/// A printf-style text of any length.
[[gnu::format(printf, 1, 2)]] std::string formatString(const char* format, ...);

enum class LetterCase { Lower, Upper };

/// Two hexadecimal digits for each byte, with nothing between them: {0x0A, 0xFF} is "0aff".
std::string hexText(ByteView bytes, LetterCase letters = LetterCase::Lower);

/// The decimal number that `text` begins with, as `std::from_chars` reads it: an optional '-', then digits, with
/// nothing in front. Nothing when there is none or it does not fit. Unlike `atoi`, it never reads past the view.
std::optional<int> leadingNumber(std::string_view text);

/// An address fit for a log: "rtsp://user:password@host/path" becomes "rtsp://***@host/path".
/// Where an unescaped '@' leaves doubt, it hides too much rather than too little.
std::string maskCredentials(std::string_view url);

/// The same for addresses whose query may hold a token: "http://host/path?token=1" becomes "http://host/path?***".
std::string maskCredentialsAndQuery(std::string_view url);

} // namespace Zarvo::Infra
