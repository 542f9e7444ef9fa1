#pragma once

#include "streamapp/rtsp/RtspInfo.h"

#include <optional>
#include <span>
#include <string_view>

// Readers of single headers of a received message, for any thread. Cameras are loose with RFC 2326, so a key is found
// in any letter case and anywhere in the text. Views point into the message.

namespace Zarvo::StreamApp {

inline constexpr size_t kMaxHeaderValueLength = 1023;

/// The rest of the line after `key` (which includes its colon) and the blanks that follow it.
std::optional<std::string_view> getHeaderValue(std::string_view message, std::string_view key,
                                               size_t maxLength = kMaxHeaderValueLength);

/// The number after the first space of the first line.
std::optional<int> getStatusCode(std::string_view response);

std::optional<uint32_t> getCSeq(std::string_view message);

/// The session id, without its parameters.
std::optional<std::string_view> getSession(std::string_view message);

/// Whether the message names the dialogue's session. Any message passes while the dialogue has none.
bool checkSession(std::string_view message, const RtspInfo& info);

/// 0 when the header is absent, negative when its value is no length.
int getContentLength(std::string_view message);

/// Nothing when the message announces no body.
std::optional<RtspBody> getBody(std::string_view message);

/// The host of `url`, which may be empty, stands in for a missing "source=". On failure `transport` is cleared.
bool getTransport(std::string_view message, RtspTransport& transport, std::string_view url);

/// Of kind None when the header is absent or its unit unknown.
RtspRange getRange(std::string_view message);

/// Reads "START-END" as it follows "clock=".
RtspRange parseClockRange(std::string_view text);

/// An entry belongs to the first SETUP whose control occurs in it.
std::vector<RtspRtpInfo> getRtpInfo(std::string_view message, std::span<const RtspSetupRequest> setupRequests);

} // namespace Zarvo::StreamApp
