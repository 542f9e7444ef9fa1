/*
 * Extracts single values from the text of a received message. The header readers start from
 * getHeaderValue, which finds a key and returns the rest of its line; they then cut out a
 * parameter and convert it. Pairs such as ports, channels and range limits share splitPair, while
 * getStatusCode works on the first line instead. Nothing is stored between calls: each one scans
 * the message again, and a returned view is valid only as long as the message text.
 */
#include "streamapp/rtsp/RtspHeaderReaders.h"

#include "infra/Text.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <tuple>

namespace Zarvo::StreamApp {

namespace {

using NetFramework::StrParser;

// Transport, Range and RTP-Info use this larger limit in place of the default one. A longer value
// is cut, not refused.
constexpr size_t kMaxListValueLength = 4095;
constexpr size_t kMaxBodyLength = 32767;
constexpr std::string_view kParameterEnd = ";,:\r\n";

/// The two tokens of "a-b"; the second is empty when the end is open.
std::pair<std::string_view, std::string_view> splitPair(std::string_view text)
{
    // The first token stops at its parameter's end, so that a lone port does not borrow a later parameter's dash.
    const std::string_view parameter = upTo(text, ";,");
    // "5000-5001;ttl=1" gives "5000" and "5001". "5000;server_port=6000-6001" gives "5000" and an
    // empty second token, which readPair turns into 0.
    return {upTo(parameter, "-"), upTo(after(parameter, "-").value_or(""), kParameterEnd)};
}

template <typename Number>
std::pair<Number, Number> readPair(std::string_view text)
{
    const auto [first, second] = splitPair(text);
    return {readNumber<Number>(first), readNumber<Number>(second)};
}

/// What follows "key=" in a header value; empty when the key is absent.
std::string_view parameterText(std::string_view value, std::string_view key)
{
    return afterNoCase(value, key).value_or("");
}

template <typename Number>
Number numberParameter(std::string_view value, std::string_view key)
{
    return readNumber<Number>(upTo(parameterText(value, key), kParameterEnd));
}

std::string_view addressToken(std::string_view value, std::string_view key)
{
    // Stopping at a slash drops whatever is appended to the address, as in "ADDRESS/127".
    return upTo(parameterText(value, key), "/\\,;");
}

std::string readAddress(std::string_view token)
{
    return StrParser(token).ParseIpAddr().value_or("");
}

void readInterleaved(std::string_view value, RtspTransport& transport)
{
    transport.kind = RtspTransportKind::Interleaved;
    std::tie(transport.serverLow, transport.serverHigh) = readPair<int>(parameterText(value, "interleaved="));
    // One channel pair serves both directions: "interleaved=0-1" sets low to 0 and high to 1 on
    // both sides.
    transport.clientLow = transport.serverLow;
    transport.clientHigh = transport.serverHigh;
}

void readUnicast(std::string_view value, std::string_view url, RtspTransport& transport)
{
    transport.kind = containsNoCase(value, "/ZVTP") ? RtspTransportKind::Zvtp : RtspTransportKind::Udp;
    // A "source=" that is present wins even if it does not parse, which leaves the source empty.
    // The URL is consulted only when the parameter is missing or blank, and a URL that does not
    // parse also gives an empty host.
    if (const std::string_view source = addressToken(value, "source="); !source.empty())
        transport.source = readAddress(source);
    else if (!url.empty())
        transport.source = parseEndpoint(url).value_or(RtspEndpoint{}).host;
    std::tie(transport.serverLow, transport.serverHigh) = readPair<int>(parameterText(value, "server_port="));
    std::tie(transport.clientLow, transport.clientHigh) = readPair<int>(parameterText(value, "client_port="));
}

void readMulticast(std::string_view value, RtspTransport& transport)
{
    transport.kind = RtspTransportKind::Multicast;
    transport.multicast = true;
    transport.destination = readAddress(addressToken(value, "destination="));
    // "port=" also finds the "client_port=" of a request that leaves the group to the server.
    std::tie(transport.clientLow, transport.clientHigh) = readPair<int>(parameterText(value, "port="));
    // Both sides use the ports of the group, so the server pair mirrors the client pair.
    transport.serverLow = transport.clientLow;
    transport.serverHigh = transport.clientHigh;
    transport.ttl = numberParameter<int>(value, "ttl=");
}

RtspPacketType readPacketType(std::string_view message)
{
    // Needs the whole message, since the pattern begins with the line end before the header.
    // "ZV/RTP/TCP" gives PrivateRtp, another profile that starts with "ZV" gives Private, and
    // "RTP/AVP" gives Rtp.
    const auto profile = afterNoCase(message, "\r\nTransport: ZV");
    if (!profile)
        return RtspPacketType::Rtp;
    return startsWithNoCase(*profile, "/RTP/TCP") ? RtspPacketType::PrivateRtp : RtspPacketType::Private;
}

/// Reads "YYYYMMDDThhmmss[.ff]".
RtspClock parseClock(std::string_view token)
{
    constexpr size_t kFractionOffset = 15;
    // Skips anything before the first digit. The min turns npos into the text's size, as substr
    // would throw on a greater offset.
    const std::string_view text = token.substr(std::min(token.find_first_of("0123456789"), token.size()));
    // Text too short for date and time gives the all-zero clock that stands for an absent one. The
    // check also keeps the fixed offsets below within the text.
    if (text.size() < kFractionOffset)
        return {};
    // Offset 8 holds the "T", so the hour starts at 9. A field that is not a number becomes 0.
    const auto field = [text](size_t offset, size_t width) {
        return Infra::leadingNumber(text.substr(offset, width)).value_or(0);
    };
    return {
        .year = field(0, 4),
        .month = field(4, 2),
        .day = field(6, 2),
        .hour = field(9, 2),
        .minute = field(11, 2),
        .second = field(13, 2),
        .hundredths = text.substr(kFractionOffset).starts_with('.') ? field(kFractionOffset + 1, 2) : 0,
    };
}

/// A value of decimal digits alone (RFC 2326 section 12: 1*DIGIT) that fits, with the blanks that may follow it.
template <typename Number>
std::optional<Number> onlyDigits(std::string_view value)
{
    const std::string_view digits = value.substr(0, value.find_last_not_of(" \t") + 1);
    Number number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars stops quietly at the first foreign character, so the end must be compared: "12a"
    // is refused, "12 " gives 12. The test for '-' matters for signed types, which from_chars
    // would read as negative. A value too large for the type sets the error.
    const bool whole =
        !digits.empty() && digits.front() != '-' && error == std::errc() && end == digits.data() + digits.size();
    return whole ? std::optional(number) : std::nullopt;
}

RtspRtpInfo readRtpInfoEntry(std::string_view entry, std::span<const RtspSetupRequest> setupRequests)
{
    // The first match wins, so the order of the SETUPs matters when one control is contained in
    // another. An entry without a match keeps kNoMediaIndex and zeros.
    for (const RtspSetupRequest& setup : setupRequests) {
        if (contains(entry, setup.control)) {
            return {.mediaIndex = setup.mediaIndex,
                    .rtptime = numberParameter<uint32_t>(entry, "rtptime="),
                    .seq = numberParameter<uint16_t>(entry, "seq=")};
        }
    }
    return {};
}

} // namespace

std::optional<std::string_view> getHeaderValue(std::string_view message, std::string_view key, size_t maxLength)
{
    const auto rest = afterNoCase(message, key);
    if (!rest)
        return std::nullopt;
    // The key is found wherever it first occurs, so it should carry its colon to avoid matching
    // mere words.
    return firstLine(skipBlanks(*rest)).substr(0, maxLength);
}

std::optional<int> getStatusCode(std::string_view response)
{
    // "RTSP/1.0 200 OK" leaves "200 OK" for the scanner, which gives 200.
    StrParser scanner(skipBlanks(after(firstLine(response), " ").value_or("")));
    const auto status = takeNumber<int>(scanner);
    // An empty optional compares less than any number, so this one test rejects both a missing and
    // a negative status.
    return status >= 0 ? status : std::nullopt;
}

/// Only a number: a sign or anything else is no CSeq, rather than another one.
std::optional<uint32_t> getCSeq(std::string_view message)
{
    const auto value = getHeaderValue(message, "CSeq:");
    return value ? onlyDigits<uint32_t>(*value) : std::nullopt;
}

std::optional<std::string_view> getSession(std::string_view message)
{
    const auto value = getHeaderValue(message, "Session:");
    // "1234;timeout=60" gives "1234".
    return value ? std::optional(upTo(*value, " ;:,")) : std::nullopt;
}

bool checkSession(std::string_view message, const RtspInfo& info)
{
    // Once the session is known, a message without a Session header fails, because an empty
    // optional equals no string.
    return info.session.empty() || getSession(message) == info.session;
}

int getContentLength(std::string_view message)
{
    const auto value = getHeaderValue(message, "Content-Length:");
    if (!value)
        return 0;
    // 3000000000 fits the unsigned type and is clamped to 2147483647. 5000000000 does not fit and
    // gives -1, as "12a" does.
    const auto length = onlyDigits<uint32_t>(*value);
    // Any length past the greatest int is more than a message may be, as the greatest int is.
    return length ? static_cast<int>(std::min<uint32_t>(*length, std::numeric_limits<int>::max())) : -1;
}

std::optional<RtspBody> getBody(std::string_view message)
{
    const int length = getContentLength(message);
    if (length <= 0)
        return std::nullopt;
    // The text ends at the smallest of the announced length, kMaxBodyLength and what the message
    // holds. A body that has only partly arrived is therefore returned short, without an error.
    const std::string_view text = after(message, kHeadEnd).value_or("");
    return RtspBody{.contentType = std::string(getHeaderValue(message, "Content-Type:").value_or("")),
                    .text = std::string(text.substr(0, std::min(static_cast<size_t>(length), kMaxBodyLength)))};
}

bool getTransport(std::string_view message, RtspTransport& transport, std::string_view url)
{
    transport = {};
    const auto value = getHeaderValue(message, "Transport:", kMaxListValueLength);
    if (!value) {
        STREAM_LOG_STATIC(Warn, "Get transport fail, no Transport info!\n");
        return false;
    }
    // The order of these tests matters: "RTP/AVP/TCP" and "RTP/AVP;multicast" both contain "AVP"
    // as well, so the plain unicast case must come last.
    if (containsNoCase(*value, "AVP/TCP") || containsNoCase(*value, "ZV/RTP/TCP")) {
        readInterleaved(*value, transport);
    } else if (containsNoCase(*value, "multicast")) {
        readMulticast(*value, transport);
    } else if (containsNoCase(*value, "AVP")) {
        readUnicast(*value, url, transport);
    } else {
        STREAM_LOG_STATIC(Warn, "Get transport fail, proto is unsupport!\n");
        return false;
    }
    // Set after the branches because they apply to every kind; the SSRC is read as hexadecimal.
    transport.packetType = readPacketType(message);
    transport.ssrc = StrParser(skipBlanks(parameterText(*value, "ssrc="))).ParseHex();
    return true;
}

RtspRange getRange(std::string_view message)
{
    const std::string_view value = getHeaderValue(message, "Range:", kMaxListValueLength).value_or("");
    // The kind is given explicitly because a default RtspRange is Npt, which would make an absent
    // header look like a request to play from 0.
    RtspRange range{.kind = RtspRangeKind::None};
    if (const auto npt = afterNoCase(value, "npt=")) {
        range.kind = RtspRangeKind::Npt;
        std::tie(range.nptStart, range.nptEnd) = readPair<double>(*npt);
    } else if (const auto clock = afterNoCase(value, "clock=")) {
        range = parseClockRange(*clock);
    } else if (const auto bytes = afterNoCase(value, "byte=")) {
        range.kind = RtspRangeKind::Byte;
        std::tie(range.byteStart, range.byteEnd) = readPair<int64_t>(*bytes);
    }
    return range;
}

RtspRange parseClockRange(std::string_view text)
{
    const auto [start, end] = splitPair(text);
    // A trailing "Z" needs no handling, as parseClock reads fixed offsets and ignores what follows
    // them.
    return {.kind = RtspRangeKind::Clock, .clockStart = parseClock(start), .clockEnd = parseClock(end)};
}

std::vector<RtspRtpInfo> getRtpInfo(std::string_view message, std::span<const RtspSetupRequest> setupRequests)
{
    std::vector<RtspRtpInfo> entries;
    std::string_view rest = getHeaderValue(message, "RTP-Info:", kMaxListValueLength).value_or("");
    // Each piece between commas gives an entry, matched or not, so the result keeps the order of
    // the header. A comma at the very end adds none.
    for (; !rest.empty(); rest = after(rest, ",").value_or(""))
        entries.push_back(readRtpInfoEntry(upTo(rest, ","), setupRequests));
    return entries;
}

} // namespace Zarvo::StreamApp
