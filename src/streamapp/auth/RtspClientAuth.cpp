/*
 * Turns a server's challenge and the stored user, password, method and URI into an "Authorization"
 * value. The setters only keep text; `makeAuthorization` reads the scheme from the challenge's
 * first word and parses the rest anew at each call, so a challenge that cannot be used shows up
 * there as an empty result. Basic encodes the credentials directly. Digest goes through parsing,
 * the choice of a qop, the hash and the text of the header, and the values that are hashed must be
 * the very ones that are written.
 */
#include "streamapp/auth/RtspClientAuth.h"

#include "infra/Base64.h"
#include "infra/Md5.h"
#include "infra/Print.h"
#include "infra/Time.h"
#include "streamapp/rtsp/RtspText.h"

#include <array>
#include <bit>

// `format` must be a string literal, because it is joined to the prefix. `__LINE__` gives the line
// that uses the macro, and `__VA_OPT__` drops the comma when there are no arguments.
#define AUTH_WARN(format, ...) Infra::printWarn("%s:%d " format, "RtspClientAuth", __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace Zarvo::StreamApp {

namespace {

using Utils::md5Hex;

// Every value is made with a client nonce of its own, so it is that nonce's first use.
constexpr const char* kNonceCount = "00000001";

// Realm and nonce are required. An optional item that the server left out stays empty, and
// `digestTail` then leaves it out of the answer too.
struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::optional<std::string> opaque;
    std::optional<std::string> algorithm;
    std::optional<std::string> qop; ///< The one chosen from those offered.

    bool hasSessionKey() const { return algorithm == "MD5-sess"; }
    bool qopIs(std::string_view name) const { return qop && equalsNoCase(*qop, name); }
    bool hasQop() const { return qop.has_value(); }
};

/// RFC 2617, 3.2.2: the client answers with one of the options that the server offers. "auth" needs no body.
std::optional<std::string> chooseQop(const std::optional<std::string>& offered)
{
    std::optional<std::string> chosen;
    // `rest` and `option` are views into this string, so it must outlive the loop. For "auth-int,
    // auth" the first pass notes auth-int and the second returns "auth". If no option is known the
    // result is empty, and the answer is made as if no qop had been offered.
    const std::string options = offered.value_or("");
    for (std::string_view rest = options; !rest.empty();) {
        const std::string_view option = upTo(skipBlanks(rest), ", \t");
        rest = after(rest, ",").value_or("");
        if (equalsNoCase(option, "auth"))
            return "auth";
        if (equalsNoCase(option, "auth-int"))
            chosen = "auth-int";
    }
    return chosen;
}

/// Finds quoted values only.
std::optional<std::string> getDigestParam(std::string_view challenge, const std::string& name)
{
    // For realm="cam" this yields cam. An unquoted algorithm=MD5 counts as absent.
    const auto value = after(challenge, name + "=\"");
    return value ? std::optional(std::string(upTo(*value, "\""))) : std::nullopt;
}

std::optional<DigestChallenge> parseDigestChallenge(const std::string& text)
{
    const auto realm = getDigestParam(text, "realm");
    const auto nonce = getDigestParam(text, "nonce");
    if (!realm || !nonce) {
        AUTH_WARN("invalid auth from svr:%s\n", text.c_str());
        return std::nullopt;
    }
    DigestChallenge challenge{.realm = *realm,
                              .nonce = *nonce,
                              .opaque = getDigestParam(text, "opaque"),
                              .algorithm = getDigestParam(text, "algorithm"),
                              .qop = chooseQop(getDigestParam(text, "qop"))};
    // A missing algorithm passes and is hashed as plain MD5. Another one, such as "SHA-256", is
    // refused here, since `digestResponse` knows no other hash.
    if (challenge.algorithm && !equalsNoCase(*challenge.algorithm, "MD5") && !challenge.hasSessionKey()) {
        AUTH_WARN("invalid auth from algorithm svr:%s\n", text.c_str());
        return std::nullopt;
    }
    return challenge;
}

std::string makeCnonce()
{
    Utils::CMd5 md5;
    md5.update(std::bit_cast<std::array<uint8_t, sizeof(uint64_t)>>(Infra::CTime::elapsedUs()));
    return md5.hex();
}

/// RFC 2617, 3.2.2.1, from "user:realm:password" and "method:uri".
std::string digestResponse(const DigestChallenge& challenge, const std::string& a1, const std::string& a2,
                           const std::string& cnonce)
{
    std::string ha1 = md5Hex(a1);
    // MD5-sess binds the key to both nonces, so the client nonce matters here even without a qop.
    if (challenge.hasSessionKey())
        ha1 = md5Hex(ha1 + ':' + challenge.nonce + ':' + cnonce);
    const std::string ha2 = md5Hex(challenge.qopIs("auth-int") ? a2 + ':' + md5Hex("") : a2);
    // With qop "auth" the final hash covers ha1:nonce:00000001:cnonce:auth:ha2, and without a qop
    // just ha1:nonce:ha2.
    const std::string qopFields =
        challenge.hasQop() ? std::string(kNonceCount) + ':' + cnonce + ':' + challenge.qop.value_or("") + ':' : "";
    return md5Hex(ha1 + ':' + challenge.nonce + ':' + qopFields + ha2);
}

/// Devices may rely on this very spelling: every value is quoted, and each item but the count ends with ", ".
std::string digestTail(const DigestChallenge& challenge, const std::optional<std::string>& cnonce)
{
    const auto item = [](const std::string& name, const std::optional<std::string>& value) {
        return value ? name + "=\"" + *value + "\", " : "";
    };
    // With algorithm MD5, qop "auth" and client nonce c, the tail is: , algorithm="MD5",
    // cnonce="c", qop="auth", nc="00000001"
    std::string tail = item("algorithm", challenge.algorithm) + item("cnonce", cnonce) +
                       item("opaque", challenge.opaque) + item("qop", challenge.qop);
    if (cnonce)
        tail.append("nc=\"").append(kNonceCount).append("\"");
    return tail.empty() ? tail : ", " + tail;
}

} // namespace

AuthScheme getAuthScheme(std::string_view challenge)
{
    // Only the whole first word counts: "Digest realm=..." is Digest, while an empty challenge or
    // "Digestive" gives None.
    const std::string_view word = upTo(skipBlanks(challenge), " \t\r\n");
    if (equalsNoCase(word, "Basic"))
        return AuthScheme::Basic;
    return equalsNoCase(word, "Digest") ? AuthScheme::Digest : AuthScheme::None;
}

void RtspClientAuth::setCredentials(std::string_view user, std::string_view password)
{
    m_user = user;
    m_password = password;
}

// The password needs no test for line breaks, because it leaves only in Base64 or inside a hash,
// whereas Digest writes the user name as it is.
std::optional<std::string> RtspClientAuth::makeAuthorization() const
{
    // A name with a line break would add headers of its own to the request.
    if (m_user.empty() || firstLine(m_user) != m_user) {
        AUTH_WARN("user info not set, error.\n");
        return std::nullopt;
    }
    switch (scheme()) {
    case AuthScheme::Basic:
        return makeBasicAuth();
    case AuthScheme::Digest:
        return makeDigestAuth();
    case AuthScheme::None:
        break;
    }
    AUTH_WARN("WWWAuthenticate info error:%s\n", m_challenge.c_str());
    return std::nullopt;
}

std::string RtspClientAuth::makeBasicAuth() const
{
    // User "a" with password "b" encodes "a:b" and gives "Basic YTpi".
    return "Basic " + Utils::Base64::encode(m_user + ':' + m_password);
}

std::optional<std::string> RtspClientAuth::makeDigestAuth() const
{
    const auto challenge = parseDigestChallenge(m_challenge);
    if (!challenge)
        return std::nullopt;
    // The same `uri` is hashed and written to the header; if the two differed, the server would
    // compute another response.
    const std::string uri = m_uri.empty() ? "/" : m_uri;
    // This condition must cover each use of the client nonce in `digestResponse`: the session key
    // and the qop fields. The nonce is made once and handed to both the hash and the tail, since
    // the server needs the same one to repeat the calculation.
    const auto cnonce = challenge->hasSessionKey() || challenge->hasQop()
                            ? std::optional(m_clientNonce.empty() ? makeCnonce() : m_clientNonce)
                            : std::nullopt;
    const std::string response = digestResponse(*challenge, m_user + ':' + challenge->realm + ':' + m_password,
                                                m_method + ':' + uri, cnonce.value_or(""));
    return "Digest username=\"" + m_user + "\", realm=\"" + challenge->realm + "\", nonce=\"" + challenge->nonce +
           "\", uri=\"" + uri + "\", response=\"" + response + '"' + digestTail(*challenge, cnonce);
}

} // namespace Zarvo::StreamApp
