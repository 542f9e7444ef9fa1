#pragma once

// The service's side of docs/open-api.md, without HTTP.

#include <optional>
#include <string>

namespace Zarvo::Sim {

/// All that the service knows.
struct ServiceFacts {
    std::string streamUrl;   ///< Empty when the device is offline.
    std::string playlistUrl; ///< Empty without a recording.
    std::string relayHost;
    int relayPort = 0;
    bool encrypted = false;
};

/// The answer's body; nothing when there is no such method.
std::optional<std::string> answerRequest(const ServiceFacts& facts, const std::string& method, const std::string& body);

/// The body of an answer with a business code other than success.
std::string refusal(const std::string& code, const std::string& message);

} // namespace Zarvo::Sim
