#include "netframework/StrParser.h"

#include "netframework/SockAddr.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <type_traits>

namespace Zarvo::NetFramework {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHexDigits = "0123456789abcdefABCDEF";
constexpr std::string_view kSpaces = " \t\n\v\f\r";
constexpr std::string_view kIPv6Characters = "0123456789abcdefABCDEF:.%";

char toUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

unsigned char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

/// The run of `characters` with which `text` begins.
std::string_view runOf(std::string_view characters, std::string_view text)
{
    return text.substr(0, text.find_first_not_of(characters));
}

std::string_view firstWord(std::string_view text)
{
    return {text.begin(), std::ranges::find_if(text, [](char c) { return c < '!' || c > '~'; })};
}

/// The length of the number with which `text` begins; 0 when there is none.
size_t NumberEnd(std::string_view text)
{
    const size_t sign = text.starts_with('-') ? 1 : 0;
    const size_t point = sign + runOf(kDigits, text.substr(sign)).size();
    if (point == sign)
        return 0;
    if (!text.substr(point).starts_with('.'))
        return point;
    const size_t fraction = runOf(kDigits, text.substr(point + 1)).size();
    return fraction == 0 ? point : point + 1 + fraction;
}

struct Host {
    std::string text;
    size_t length = 0; ///< of the scanned text that it stands for
};

bool continuesName(char c)
{
    return (toUpper(c) >= 'A' && toUpper(c) <= 'Z') || c == '.' || c == '-' || c == '_';
}

std::optional<Host> scanDottedQuad(std::string_view text)
{
    Host host;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (!text.substr(host.length).starts_with('.'))
                return std::nullopt;
            host.text += text[host.length++];
        }
        const std::string_view digits = runOf(kDigits, text.substr(host.length));
        if (digits.empty())
            return std::nullopt;
        // The resolver would read a leading zero as octal.
        host.text += digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
        host.length += digits.size();
    }
    if (host.length < text.size() && continuesName(text[host.length]))
        return std::nullopt;
    return host;
}

Host scanHost(std::string_view text)
{
    if (std::optional<Host> quad = scanDottedQuad(text))
        return *quad;
    if (text.starts_with('[')) {
        const std::string_view inner = runOf(kIPv6Characters, text.substr(1));
        const bool closed = text.substr(1 + inner.size()).starts_with(']');
        return closed ? Host{std::string(inner), inner.size() + 2} : Host{};
    }
    std::string_view host = runOf(kIPv6Characters, text);
    if (std::ranges::count(host, ':') < 2)
        host = firstWord(text.substr(0, text.find_first_of(":/")));
    return {std::string(host), host.size()};
}

int familyOf(std::string_view host)
{
    if (CSockAddrIPv4().SetIp(host) == 0)
        return 4;
    return CSockAddrIPv6().SetIp(host) == 0 ? 6 : -1;
}

} // namespace

void StrParser::SetText(std::string_view text)
{
    m_text = text;
    Reset();
}

int StrParser::SetCurPos(int position)
{
    m_position = std::max(0, std::min(position, static_cast<int>(m_text.size()) - 1));
    return GetCurPos();
}

void StrParser::Reset()
{
    m_position = 0;
    m_status = 0;
}

int StrParser::CountLines() const
{
    return static_cast<int>(std::ranges::count(m_text, '\n'));
}

int StrParser::CompareNoCase(std::string_view text) const
{
    const std::string_view rest = GetRest();
    if (rest.size() < text.size())
        return -1;
    const auto [theirs, ours] = std::ranges::mismatch(text, rest, {}, toLower, toLower);
    return theirs == text.end() ? 0 : toLower(*ours) - toLower(*theirs);
}

int StrParser::MatchChar(char c)
{
    if (!GetRest().starts_with(c))
        return -1;
    advance(1);
    return GetCurPos();
}

int StrParser::SkipSpace()
{
    return advance(runOf(kSpaces, GetRest()).size());
}

int StrParser::SkipLineSpace()
{
    return advance(runOf(kSpaces, restOfLine()).size());
}

int StrParser::SeekChar(char c)
{
    return advance(GetRest().find(c));
}

int StrParser::SeekCharInLine(char c)
{
    return advance(restOfLine().find(c));
}

int StrParser::SeekDigit()
{
    return advance(GetRest().find_first_of(kDigits));
}

int StrParser::SeekHexDigit()
{
    return advance(GetRest().find_first_of(kHexDigits));
}

int StrParser::NextLine()
{
    const int distance = SeekChar('\n');
    if (distance < 0 || GetRest().size() == 1)
        return distance;
    return distance + advance(1);
}

int StrParser::FindString(std::string_view text)
{
    return moveTo(SearchBytes(GetRest(), text));
}

int StrParser::FindStringNoCase(std::string_view text)
{
    return moveTo(SearchBytesNoCase(GetRest(), text));
}

int StrParser::FindStringInLine(std::string_view text)
{
    return moveTo(SearchBytes(restOfLine(), text));
}

int StrParser::FindStringNoCaseInLine(std::string_view text)
{
    return moveTo(SearchBytesNoCase(restOfLine(), text));
}

std::string_view StrParser::ReadWord()
{
    return ReadChars(firstWord(GetRest()).size());
}

std::string_view StrParser::ReadChars(size_t count)
{
    const std::string_view taken = GetRest().substr(0, count);
    advance(taken.size());
    return taken;
}

std::string_view StrParser::ReadToDelim(std::string_view delimiters)
{
    const std::string_view taken = ReadChars(GetRest().find_first_of(delimiters));
    ReadChars(1);
    return taken;
}

std::optional<std::string> StrParser::ParseIpAddr(int* family)
{
    Host host = scanHost(GetRest());
    if (host.text.empty())
        return std::nullopt;
    advance(host.length);
    if (family)
        *family = familyOf(host.text);
    return std::move(host.text);
}

uint32_t StrParser::ParseHex()
{
    m_status = GetRest().empty() ? -1 : 0;
    uint32_t value = 0;
    for (const char digit : ReadChars(runOf(kHexDigits, GetRest()).size()))
        value = value << 4 | static_cast<uint32_t>(kHexDigits.find(static_cast<char>(toLower(digit))));
    return value;
}

template <typename Number>
std::optional<Number> StrParser::takeNumber()
{
    m_status = -1;
    const size_t length = NumberEnd(GetRest());
    if (length == 0)
        return std::nullopt;

    // Integers too large for their type, such as the session ids of some servers, saturate.
    const char* start = m_text.c_str() + m_position;
    Number value = 0;
    if constexpr (std::is_same_v<Number, int64_t>)
        value = std::strtoll(start, nullptr, 10);
    else if constexpr (std::is_same_v<Number, uint64_t>)
        value = std::strtoull(start, nullptr, 10);
    else if (std::from_chars(start, start + length, value).ec != std::errc())
        return std::nullopt;

    advance(length);
    m_status = 0;
    return value;
}

int64_t StrParser::ParseInt64()
{
    return takeNumber<int64_t>().value_or(-1);
}

uint64_t StrParser::ParseUInt64()
{
    return takeNumber<uint64_t>().value_or(0);
}

double StrParser::ParseDouble()
{
    return takeNumber<double>().value_or(-1.0);
}

const char* StrParser::SearchBytes(std::string_view hay, std::string_view needle)
{
    const size_t position = needle.empty() ? kNone : hay.find(needle);
    return position == kNone ? nullptr : &hay[position];
}

const char* StrParser::SearchBytesNoCase(std::string_view hay, std::string_view needle)
{
    const auto match = std::ranges::search(hay, needle, {}, toUpper, toUpper);
    return match.empty() ? nullptr : &match.front();
}

/// The line feed counts as part of its line.
std::string_view StrParser::restOfLine() const
{
    const std::string_view rest = GetRest();
    const size_t lineFeed = rest.find('\n');
    return lineFeed == kNone ? rest : rest.substr(0, lineFeed + 1);
}

int StrParser::advance(size_t distance)
{
    if (distance == kNone)
        return -1;
    m_position += distance;
    return static_cast<int>(distance);
}

int StrParser::moveTo(const char* match)
{
    if (!match)
        return -1;
    m_position = match - m_text.data();
    return GetCurPos();
}

} // namespace Zarvo::NetFramework
