#include "streamapp/auth/AuthSchemes.h"

#include "infra/Base64.h"
#include "infra/Md5.h"
#include "infra/component/Component.h"
#include "platform/Random.h"
#include "streamapp/device/MagicBox.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

#include <array>

namespace Zarvo::StreamApp {

namespace {

using Component::ServerInfo;
using Utils::md5Hex;

constexpr size_t kMaxTokenLength = 510;
constexpr size_t kNonceCountLength = 8;

RtspHeaderItem challengeLine(std::string value)
{
    return {"WWW-Authenticate", std::move(value), RtspHeaderKind::NewLine};
}

/// What follows the scheme, if that is the first word.
std::optional<std::string_view> afterScheme(std::string_view authorization, std::string_view scheme)
{
    if (!equalsNoCase(upTo(authorization, " \t"), scheme))
        return std::nullopt;
    return skipBlanks(authorization.substr(scheme.size()));
}

std::optional<std::string_view> urlToken(std::string_view authorization)
{
    if (!startsWithNoCase(authorization, kUrlCredentialsKey))
        return std::nullopt;
    return authorization.substr(kUrlCredentialsKey.size());
}

std::optional<std::string_view> basicToken(std::string_view authorization)
{
    const auto token = afterScheme(authorization, "Basic");
    return token ? token : urlToken(authorization);
}

std::optional<ServerInfo> readPlainCredentials(std::optional<std::string_view> token)
{
    const std::string text = Utils::Base64::decodeToString(token.value_or("").substr(0, kMaxTokenLength));
    const auto password = after(text, ":");
    if (!password)
        return std::nullopt;
    return ServerInfo{
        .userName = std::string(upTo(text, ":")), .password = std::string(*password), .passwordType = "Plain"};
}

/// The quoted value of one Digest item; empty when it is absent.
std::string digestItem(std::string_view items, const std::string& key)
{
    // From item to item, so that neither "cnonce" nor the inside of a value passes for "nonce".
    while (const auto value = after(items, "=\"")) {
        const std::string_view before = items.substr(0, items.find("=\""));
        const std::string_view name = before.substr(before.find_last_of(" \t,") + 1);
        const auto rest = after(*value, "\"");
        if (!rest) {
            STREAM_LOG_STATIC(Error, "get_auth_param error no end flag, pAuthkey=%s !\n", key.c_str());
            break;
        }
        if (name == key)
            return std::string(upTo(*value, "\""));
        items = *rest;
    }
    return {};
}

/// The absolute URI of the request line, or only its path and query, as some clients give it.
bool namesTarget(std::string_view uri, std::string_view target)
{
    if (uri == target)
        return true;
    if (!startsWithNoCase(target, kRtspScheme))
        return false;
    const std::string_view hostAndPath = target.substr(kRtspScheme.size());
    const size_t path = hostAndPath.find('/');
    return path != std::string_view::npos && uri == hostAndPath.substr(path);
}

/// What went into the client's response besides the account's secret and the nonce.
std::string authorityInfo(std::string_view items, RtspMethod method)
{
    std::string uri = digestItem(items, "uri");
    if (uri.empty()) {
        STREAM_LOG_STATIC(Warn, "m_url is null !\n");
        uri = "/";
    }
    const std::string qop = digestItem(items, "qop");
    const std::string body = containsNoCase(qop, "auth-int") ? ":" + md5Hex("") : "";
    std::string ha2 = md5Hex(std::string(methodName(method)) + ":" + uri + body);
    if (!containsNoCase(qop, "auth"))
        return ha2;
    const std::string count = digestItem(items, "nc").substr(0, kNonceCountLength);
    return md5Hex(count + ":" + digestItem(items, "cnonce") + ":" + qop + ":" + ha2);
}

} // namespace

RtspHeaderList basicChallenge()
{
    return {challengeLine("Basic realm=\"OxylxVxqgdw4.7\"")};
}

bool CBasicAuth::authenticate(std::string_view authorization, std::string_view peerAddress, RtspMethod /*method*/)
{
    notePeer(peerAddress);
    if (authorization.empty()) {
        STREAM_LOG(Error, "invalid param!\n");
        return false;
    }
    const auto credentials = readPlainCredentials(basicToken(authorization));
    if (!credentials) {
        STREAM_LOG(Info, "get user name and password failed!\n");
        return false;
    }
    return login(*credentials, accountType());
}

RtspHeaderList CDigestAuth::getChallenge()
{
    std::array<uint8_t, 16> random{};
    Platform::fillRandom(random);
    Utils::CMd5 digest;
    digest.update(random);
    m_nonce = digest.hex();

    const auto device = Component::getComponentInstance<Manager::IMagicBox>();
    const std::string realm = "Login to " + (device ? device->getSerialNo() : "");
    return {challengeLine("Digest realm=\"" + realm + "\", nonce=\"" + m_nonce + "\"")};
}

bool CDigestAuth::authenticate(std::string_view authorization, std::string_view peerAddress, RtspMethod method)
{
    notePeer(peerAddress);
    if (const auto credentials = readPlainCredentials(urlToken(authorization)))
        return login(*credentials, AccountType::Ordinary);

    const std::string_view items = afterScheme(authorization, "Digest").value_or("");
    if (const std::string nonce = digestItem(items, "nonce"); m_nonce.empty() || nonce != m_nonce) {
        STREAM_LOG(Error, "Nouce is different from Server gives, server nouce=%s, client nouce=%s\n", m_nonce.c_str(),
                   nonce.c_str());
        return false;
    }
    // A response made for another resource must not open this one.
    if (const std::string uri = digestItem(items, "uri"); !uri.empty() && !namesTarget(uri, m_target)) {
        STREAM_LOG(Error, "the Digest uri is not the request's\n");
        return false;
    }
    return login({.userName = digestItem(items, "username"),
                  .password = digestItem(items, "response"),
                  .passwordType = "HttpDigest",
                  .random = m_nonce,
                  .authorityInfo = authorityInfo(items, method)},
                 accountType());
}

RtspHeaderList CAlterAuth::getChallenge()
{
    return {m_digest.getChallenge().front(), m_basic.getChallenge().front()};
}

bool CAlterAuth::authenticate(std::string_view authorization, std::string_view peerAddress, RtspMethod method)
{
    IAuthModule* module = &m_basic;
    if (afterScheme(authorization, "Digest")) {
        module = &m_digest;
    } else if (!basicToken(authorization)) {
        STREAM_LOG(Error, "authDetail valid: %s \n", "unknown scheme");
        return false;
    }
    if (!module->authenticate(authorization, peerAddress, method))
        return false;
    m_accepting = module;
    return true;
}

void CAlterAuth::setUrl(std::string_view url)
{
    m_basic.setUrl(url);
    m_digest.setUrl(url);
}

void CAlterAuth::setCheckAuthority(bool on)
{
    m_basic.setCheckAuthority(on);
    m_digest.setCheckAuthority(on);
}

} // namespace Zarvo::StreamApp
