/*
 * Builds the header lines and the message ending that requests and responses have in common. Each
 * function returns finished text and keeps no state, so a caller composes a message by joining the
 * pieces. Where a value is absent the line functions return an empty string, which can be joined
 * without a check. The output of bodyLines has to come last, as it closes the head.
 */
#include "streamapp/rtsp/RtspHeaderWriters.h"

#include "infra/Text.h"

#include <array>
#include <charconv>

namespace Zarvo::StreamApp {

namespace {

constexpr int kNptDecimals = 6;

std::string formatClock(const RtspClock& clock)
{
    std::string text = Infra::formatString("%04d%02d%02dT%02d%02d%02d", clock.year, clock.month, clock.day, clock.hour,
                                           clock.minute, clock.second);
    // Two digits keep the value readable by position: 5 becomes ".05". Zero leaves the fraction
    // out.
    if (clock.hundredths > 0)
        text += Infra::formatString(".%02d", clock.hundredths);
    return text + 'Z';
}

std::string rangeLine(const std::string& unit, const std::string& start, const std::string& end)
{
    // The dash is written even without an end, so a start of 12.5 alone gives "Range:
    // npt=12.500000-".
    return "Range: " + unit + '=' + start + '-' + end + "\r\n";
}

std::string formatByteOffset(int64_t offset)
{
    return std::to_string(static_cast<uint64_t>(offset));
}

} // namespace

std::string optionalLine(std::string_view name, std::string_view value)
{
    if (value.empty())
        return {};
    return std::string(name).append(": ").append(value).append("\r\n");
}

std::string formatDecimal(double value, int decimals)
{
    // Room for 616 characters. The greatest double has 309 digits before the point, so with sign
    // and point up to 305 decimals fit. The result's error code is not examined, so `decimals`
    // must stay within that.
    std::array<char, 2 * std::numeric_limits<double>::max_exponent10> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    return {text.data(), written.ptr};
}

std::string nptRangeLine(double start, std::optional<double> end)
{
    return rangeLine("npt", formatDecimal(start, kNptDecimals), end ? formatDecimal(*end, kNptDecimals) : "");
}

std::string clockRangeLine(const RtspClock& start, std::optional<RtspClock> end)
{
    return rangeLine("clock", formatClock(start), end ? formatClock(*end) : "");
}

std::string byteRangeLine(const RtspRange& range)
{
    if (range.byteStart == RtspRange::kNoByteStart)
        return {};
    // The greatest int64_t marks an open end and must not be printed as an offset.
    const bool open = range.byteEnd == RtspRange::kOpenByteEnd;
    return rangeLine("byte", formatByteOffset(range.byteStart), open ? "" : formatByteOffset(range.byteEnd));
}

std::string transportLineStart(const RtspTransport& transport)
{
    // PrivateRtp has a spelling of its own only when interleaved; with the other kinds it is
    // written as "RTP/AVP".
    const std::string profile =
        transport.packetType == RtspPacketType::Private ? "Transport: ZV/AVP" : "Transport: RTP/AVP";
    switch (transport.kind) {
    case RtspTransportKind::Interleaved:
    case RtspTransportKind::InterleavedAlias:
        return transport.packetType == RtspPacketType::PrivateRtp ? "Transport: ZV/RTP/TCP;unicast"
                                                                  : profile + "/TCP;unicast";
    case RtspTransportKind::Udp:
        return profile + "/UDP;unicast";
    case RtspTransportKind::Zvtp:
        return profile + "/ZVTP;unicast";
    case RtspTransportKind::Multicast:
        return profile + ";multicast";
    }
    // Reached only by a number outside the enumerators, since each of them returns above.
    return {};
}

std::string bodyLines(const RtspBody& body)
{
    if (body.text.empty())
        return "\r\n";
    // The length counts bytes of the text alone. "a: 1" without a type gives "Content-Length: 4"
    // and "Content-Type: text/parameters".
    return optionalLine("Content-Length", std::to_string(body.text.size())) +
           optionalLine("Content-Type", body.contentType.empty() ? "text/parameters" : body.contentType) + "\r\n" +
           body.text;
}

} // namespace Zarvo::StreamApp
