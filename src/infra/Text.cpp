#include "infra/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace Zarvo::Infra {
namespace {

constexpr std::string_view kMask = "***";
constexpr size_t kNone = std::string_view::npos;

/// Where the part behind "scheme://" begins; 0 for an address without a scheme.
size_t authorityStart(std::string_view url)
{
    constexpr std::string_view kSchemeEnd = "://";
    const size_t schemeEnd = url.find(kSchemeEnd);
    return schemeEnd < url.find_first_of("@?") ? schemeEnd + kSchemeEnd.size() : 0;
}

/// The position of the '@' that ends the credentials, if there may be any.
size_t credentialsEnd(std::string_view url)
{
    // People paste passwords with '/', '?' and '@' unescaped, so only a plain host name rules credentials out.
    const size_t delimiter = url.find_first_of(":@/?", authorityStart(url));
    if (delimiter == kNone || url[delimiter] == '/' || url[delimiter] == '?')
        return kNone;
    return url.rfind('@');
}

} // namespace

int safeSnprintf(char* buffer, size_t size, const char* format, ...)
{
    if (size == 0)
        return 0;
    va_list arguments;
    va_start(arguments, format);
    const int wanted = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    const size_t length = std::min(static_cast<size_t>(std::max(wanted, 0)), size - 1);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

std::string formatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text(static_cast<size_t>(std::max(std::vsnprintf(nullptr, 0, format, arguments), 0)), '\0');
    va_end(arguments);
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

std::string hexText(ByteView bytes, LetterCase letters)
{
    const std::string_view digits = letters == LetterCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const uint8_t byte : bytes)
        text += {digits[byte >> 4], digits[byte & 0xF]};
    return text;
}

std::optional<int> leadingNumber(std::string_view text)
{
    int number = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), number).ec != std::errc())
        return std::nullopt;
    return number;
}

std::string maskCredentials(std::string_view url)
{
    std::string masked(url);
    if (const size_t end = credentialsEnd(url); end != kNone) {
        const size_t start = authorityStart(url);
        masked.replace(start, end - start, kMask);
    }
    return masked;
}

std::string maskCredentialsAndQuery(std::string_view url)
{
    const size_t query = url.find('?');
    if (query == kNone)
        return maskCredentials(url);
    // Either the password holds a '?' or the query an '@', and then nothing behind the scheme is safe to show.
    if (const size_t end = credentialsEnd(url); end != kNone && end > query)
        return std::string(url.substr(0, authorityStart(url))).append(kMask);
    return maskCredentials(url.substr(0, query + 1)).append(kMask);
}

} // namespace Zarvo::Infra
