#pragma once

#include "streamapp/rtsp/RtspMethod.h"

#include <optional>
#include <string>
#include <string_view>

namespace Zarvo::StreamApp {

enum class AuthScheme { None = 0, Basic = 1, Digest = 2 };

/// The scheme that the first word of a "WWW-Authenticate" or "Authorization" value names, in any letter case.
AuthScheme getAuthScheme(std::string_view challenge);

/// Answers a server's challenge with the value of an "Authorization" header: RFC 2617 Basic, or Digest with MD5 or
/// MD5-sess. It has no lock: its session guards it.
class RtspClientAuth {
public:
    void setCredentials(std::string_view user, std::string_view password);

    /// The value of the "WWW-Authenticate" header.
    void setChallenge(std::string_view challenge) { m_challenge = challenge; }

    /// Digest signs the method and the URL, so set both before each makeAuthorization.
    void setMethod(RtspMethod method) { m_method = methodName(method); }
    void setUri(std::string_view uri) { m_uri = uri; }

    /// Empty: a fresh client nonce for each Digest value.
    void setClientNonce(std::string_view cnonce) { m_clientNonce = cnonce; }

    /// That of the last challenge.
    AuthScheme scheme() const { return getAuthScheme(m_challenge); }

    /// Nothing without a user or a usable challenge. Each Digest value has a fresh client nonce and the count 1.
    std::optional<std::string> makeAuthorization() const;

private:
    std::string makeBasicAuth() const;
    std::optional<std::string> makeDigestAuth() const;

    std::string m_user;
    std::string m_password;
    std::string m_challenge;
    std::string m_method;
    std::string m_uri;
    std::string m_clientNonce;
};

} // namespace Zarvo::StreamApp
