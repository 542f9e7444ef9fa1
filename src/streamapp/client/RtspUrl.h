// The addresses of another device's streams, by the name of its protocol. Any thread may call these.
//
// Channels count from 0, a port of 0 means 554, and an address is cut after 511 characters.
#pragma once

#include "infra/component/ServerInfo.h"

#include <string_view>

namespace Zarvo::StreamApp::RtspUrl {

/// A protocol that is not known is taken for the whole address.
std::string getRealUrl(const Component::ServerInfo& server, const std::string& protocol, int channel, int subtype);

/// The times go in as they are. Empty for the protocols of other makers.
std::string getPlaybackUrl(const Component::ServerInfo& server, const std::string& start, const std::string& end,
                           const std::string& protocol, int channel, int subtype);

/// Holds the password, so mask it for a log.
std::string getUrlWithAuth(const Component::ServerInfo& server, const std::string& protocol, const std::string& path);

/// The subtype for "Main" and "Extra1" to "Extra3"; 0 for any other name.
int getStreamType(std::string_view name);

} // namespace Zarvo::StreamApp::RtspUrl
