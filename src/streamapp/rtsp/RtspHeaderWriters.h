#pragma once

#include "streamapp/rtsp/RtspInfo.h"

#include <optional>
#include <string>

// The pieces of text that requests and responses share, for any thread. The locale has no say in them.

namespace Zarvo::StreamApp {

/// "Name: value" and its line end; nothing for an empty value.
std::string optionalLine(std::string_view name, std::string_view value);

std::string formatDecimal(double value, int decimals);

/// The Range line of each unit. An end that is absent or open is left out.
std::string nptRangeLine(double start, std::optional<double> end);
std::string clockRangeLine(const RtspClock& start, std::optional<RtspClock> end);
/// Nothing for a range without a start.
std::string byteRangeLine(const RtspRange& range);

/// The start of a Transport line, up to and including "unicast" or "multicast". Empty for an unknown kind.
std::string transportLineStart(const RtspTransport& transport);

/// Ends a message: the body's header lines if there is a body, the blank line, and the body.
std::string bodyLines(const RtspBody& body);

} // namespace Zarvo::StreamApp
