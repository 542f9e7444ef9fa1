/*
 * Checks the Authorization value that the RTSP client builds from credentials, a server's
 * challenge, a method and a URI. Most cases go through answer(), which uses a new object each
 * time, so no state carries over. Where the client picks a random nonce, the test reads it back
 * out of the value and computes the expected response from it.
 */
#include "streamapp/auth/RtspClientAuth.h"

#include "infra/Md5.h"

#include <gmock/gmock.h>

namespace Zarvo::StreamApp {
namespace {

using Utils::md5Hex;

const std::string kChallenge = R"( Digest realm="cam", nonce="abc")";
const std::string kValueStart = R"(Digest username="admin", realm="cam", nonce="abc", uri="rtsp://h/a", response=")";

std::string answer(const std::string& challenge, const std::string& user = "admin", const char* uri = "rtsp://h/a")
{
    RtspClientAuth auth;
    auth.setCredentials(user, "open sesame");
    auth.setChallenge(challenge);
    auth.setMethod(RtspMethod::Describe);
    auth.setUri(uri);
    // An empty optional becomes "none", so a refusal can be compared like any other value.
    return auth.makeAuthorization().value_or("none");
}

std::string cnonceOf(const std::string& value)
{
    const std::string key = "cnonce=\"";
    // Without the key in a Digest value, npos + 8 wraps to 7 and the text taken starts at
    // "username=", which the pattern below rejects.
    const std::string cnonce = value.substr(value.find(key) + key.size(), 32);
    EXPECT_THAT(cnonce, testing::MatchesRegex("[0-9a-f]{32}"));
    return cnonce;
}

TEST(RtspClientAuth, BasicMatchesTheExampleOfRfc2617)
{
    // The leading space and the lower-case scheme must both be accepted; the user and password are
    // joined by a colon and encoded in Base64.
    EXPECT_EQ(answer(" basic realm=\"WallyWorld\"", "Aladdin"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(RtspClientAuth, DigestChoosesOneQopOfThoseOfferedAsInTheExampleOfRfc2617)
{
    // The example of RFC 2617, 3.5, for DESCRIBE in place of GET. With GET md5sum gives the RFC's
    // 6629fae49393a05397450978507c4ef1; with DESCRIBE it gives this.
    const std::string response = "eb8af4678a7d127d0b4f513f90100c6e";
    // Whatever the order or spacing of the offer, the answer must name the single option auth. The
    // fixed client nonce makes the response predictable.
    for (const char* offered : {"auth,auth-int", "auth-int, auth", "auth"}) {
        RtspClientAuth auth;
        auth.setCredentials("Mufasa", "Circle Of Life");
        auth.setChallenge(
            std::string(R"(Digest realm="testrealm@host.com", qop=")") + offered +
            R"(", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")");
        auth.setMethod(RtspMethod::Describe);
        auth.setUri("/dir/index.html");
        auth.setClientNonce("0a4f113b");
        EXPECT_EQ(
            auth.makeAuthorization(),
            R"(Digest username="Mufasa", realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
            R"(uri="/dir/index.html", response=")" +
                response +
                R"(", cnonce="0a4f113b", opaque="5ccc069c403ebaf9f0171e9517f40e41", qop="auth", nc="00000001")")
            << offered;
    }
}

TEST(RtspClientAuth, DigestWithoutAQopHasNoClientNonce)
{
    // Worked out with md5sum.
    const std::string value = kValueStart + "e7849fdb00ac82bbc139ddf50bddb9e8\"";
    EXPECT_EQ(answer(kChallenge), value);
    EXPECT_EQ(answer(kChallenge + ", algorithm=MD5, stale=\"FALSE\""), value);
    EXPECT_EQ(answer(kChallenge + R"(, qop="token", opaque="o", algorithm="md5")"),
              value + R"(, algorithm="md5", opaque="o", )")
        << "an option that it does not know counts as none";
    // An empty URI is sent as "/", and the response differs from the one above because the URI is
    // part of what is hashed.
    EXPECT_THAT(answer(kChallenge, "admin", ""),
                testing::EndsWith(R"(uri="/", response="428043c5f9b3ff94d5079d968aed7178")"));
}

TEST(RtspClientAuth, DigestSignsItsClientNonce)
{
    const std::string ha1 = md5Hex("admin:cam:open sesame");
    const std::string ha2 = md5Hex("DESCRIBE:rtsp://h/a");
    // With auth-int the second hash also covers a hash of the body, as a third part after the
    // method and URI.
    const std::string ha2WithBody = md5Hex("DESCRIBE:rtsp://h/a:d41d8cd98f00b204e9800998ecf8427e");

    for (const auto& [qop, a2] : {std::pair<std::string, std::string>{"auth", ha2}, {"auth-int", ha2WithBody}}) {
        const std::string value = answer(kChallenge + ", qop=\"" + qop + '"');
        const std::string cnonce = cnonceOf(value);
        // With a qop the response hashes six parts: first hash, nonce, count, client nonce, qop
        // and second hash.
        EXPECT_EQ(value, kValueStart + md5Hex(ha1 + ":abc:00000001:" + cnonce + ':' + qop + ':' + a2) +
                             "\", cnonce=\"" + cnonce + "\", qop=\"" + qop + "\", nc=\"00000001\"");
    }

    const std::string value = answer(kChallenge + ", algorithm=\"MD5-sess\"");
    const std::string cnonce = cnonceOf(value);
    // MD5-sess hashes the first hash again with both nonces. No qop was offered, so the outer hash
    // has the short form of three parts, yet the client nonce must still be sent: the server
    // cannot rebuild the first hash without it.
    EXPECT_EQ(value, kValueStart + md5Hex(md5Hex(ha1 + ":abc:" + cnonce) + ":abc:" + ha2) +
                         "\", algorithm=\"MD5-sess\", cnonce=\"" + cnonce + "\", nc=\"00000001\"");
}

TEST(RtspClientAuth, GivesNothingWithoutAUserOrAUsableChallenge)
{
    // In turn: no challenge, an unknown scheme, a word that merely begins with Basic, an unquoted
    // nonce, no realm, and an algorithm that is not supported.
    for (const char* challenge : {"", "Bearer", "Basically", R"(Digest realm="cam", nonce=abc)",
                                  R"(Digest nonce="abc")", R"(Digest realm="cam", nonce="abc", algorithm="SHA-256")"})
        EXPECT_EQ(answer(challenge), "none") << challenge;
    EXPECT_EQ(answer("Basic", ""), "none");
    // A line break in the user name would end the header early and start another, so no value is
    // given.
    EXPECT_EQ(answer(kChallenge, "admin\r\nInjected: 1"), "none");
}

} // namespace
} // namespace Zarvo::StreamApp
