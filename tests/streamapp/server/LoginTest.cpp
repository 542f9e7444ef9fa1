#include "ServerFixture.h"
#include "infra/Base64.h"
#include "infra/Md5.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace testing;

namespace {

class ServerLogin : public Zarvo::Test::ServerFixture {
protected:
    ServerLogin()
    {
        camera.accounts().addUser("ann", "pass:word", {"Monitor_01"});
        camera.accounts().addUser("bob", "other", {"Monitor_02"});
        set(RtspSvrConfigRtspAuthType, AuthType::Alter);
    }

    static std::string basic(const std::string& login)
    {
        return "Authorization: Basic " + Utils::Base64::encode(login) + "\r\n";
    }

    static std::string nonceOf(const Zarvo::Test::RawMessage& reply)
    {
        return reply.text.substr(reply.text.find("nonce=\"") + 7, 32);
    }

    /// As RFC 2069 has it.
    std::string digest(const std::string& password, const std::string& nonce, const std::string& method,
                       const std::string& more = "", const std::string& uri = "") const
    {
        using Utils::md5Hex;
        const std::string named = uri.empty() ? url : uri;
        const std::string response =
            md5Hex(md5Hex("ann:Login to ZVSIM0001:" + password) + ":" + nonce + ":" + md5Hex(method + ":" + named));
        return "Authorization: Digest " + more + "username=\"ann\", nonce=\"" + nonce + "\", uri=\"" + named +
               "\", response=\"" + response + "\"\r\n";
    }
};

TEST_F(ServerLogin, AdmitsOnlyTheRightPasswordWithTheRightToTheChannel)
{
    const std::string inUrl = "&authbasic=" + Utils::Base64::encode("ann:pass:word");
    const struct {
        AuthType type;
        std::string query;
        std::string headers;
        int status;
    } cases[] = {
        {AuthType::Basic, "", basic("ann:pass:word"), 200},
        {AuthType::Alter, "", basic("ann:pass:word"), 200},
        {AuthType::Digest, inUrl, "", 200},
        {AuthType::Basic, "", "", 401},
        {AuthType::Basic, "", basic("ann:wrong"), 401},
        {AuthType::Basic, "", basic("ann"), 401},
        {AuthType::Basic, "", basic("bob:other"), 401},
        {AuthType::Digest, "", basic("ann:pass:word"), 401},
        {AuthType::Digest, "&authbasic=YW5uOg==", "", 401},
        {AuthType::Alter, "", "Authorization: Bearer Basic " + Utils::Base64::encode("ann:pass:word") + "\r\n", 401},
        {AuthType::Digest, "", digest("pass:word", "", "DESCRIBE"), 401},
        // ONVIF requests need no login here, but only the URL makes a request one.
        {AuthType::Basic, "&proto=Onvif", "", 200},
        {AuthType::Basic, "", "User-Agent: proto=Onvif\r\n", 401},
    };
    for (const auto& [type, query, headers, status] : cases) {
        SCOPED_TRACE(query + headers);
        set(RtspSvrConfigRtspAuthType, type);
        const auto reply = connect().ask("DESCRIBE", url + query, headers);
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.header("WWW-Authenticate").empty(), status == 200);
    }
}

TEST_F(ServerLogin, DigestNeedsTheLastNonceAndTheRealMethod)
{
    auto client = connect();
    const auto first = client.ask("DESCRIBE", url);
    EXPECT_THAT(first.text,
                ContainsRegex("WWW-Authenticate: Digest realm=\"Login to ZVSIM0001\", nonce=\"[0-9a-f]{32}\""
                              "\r\nWWW-Authenticate: Basic realm=\"OxylxVxqgdw4.7\"\r\n"));
    const std::string nonce = nonceOf(client.ask("DESCRIBE", url));
    for (const std::string& refused :
         {digest("pass:word", nonceOf(first), "DESCRIBE"), digest("wrong", nonce, "DESCRIBE"),
          digest("pass:word", nonce, "OPTIONS", "Method=\"OPTIONS\", "),
          digest("pass:word", nonce, "DESCRIBE", "", camera.url("cam/realmonitor?channel=2&subtype=0"))})
        EXPECT_EQ(client.ask("DESCRIBE", url, refused).status, 401) << refused;

    // Neither the word "Basic" nor a client nonce ahead of the server's may confuse it.
    EXPECT_EQ(client.ask("DESCRIBE", url, digest("pass:word", nonce, "DESCRIBE", "cnonce=\"Basic\", ")).status, 200);

    // RFC 7616 section 3.4.6: the uri is the request's, absolute or as its path.
    auto other = connect();
    const std::string otherNonce = nonceOf(other.ask("DESCRIBE", url));
    const std::string path = url.substr(url.find('/', 7));
    EXPECT_EQ(other.ask("DESCRIBE", url, digest("pass:word", otherNonce, "DESCRIBE", "", path)).status, 200);
    EXPECT_EQ(client.ask("SETUP", url + "/trackID=0", "Transport: RTP/AVP/TCP\r\n").status, 200);
}

TEST_F(ServerLogin, EachDescribeNeedsTheRightToTheChannelThatItGets)
{
    server.addUrlMap(1, 0, "/door");
    for (const char* path : {"cam/realmonitor?channel=1&subtype=0", "", "door", "media/1/0?channel=2&",
                             "channel=2/cam/realmonitor?channel=1&subtype=0",
                             "cam/playback?channel=2&starttime=2024_01_01_00_00_00&user=realmonitor"}) {
        SCOPED_TRACE(path);
        auto client = connect();
        ASSERT_EQ(client.ask("OPTIONS", camera.url("cam/realmonitor?channel=2&subtype=0"), basic("bob:other")).status,
                  200);
        const auto reply = client.ask("DESCRIBE", camera.url(path));
        EXPECT_EQ(reply.status, 401);
        EXPECT_NE(reply.header("WWW-Authenticate"), "");
    }
    set(RtspSvrConfigChannelAuth, false);
    EXPECT_EQ(connect().ask("DESCRIBE", url, basic("bob:other")).status, 200);
}

TEST_F(ServerLogin, AnOnvifLoginOpensNoOrdinaryStream)
{
    auto client = connect();
    EXPECT_EQ(client.ask("OPTIONS", url + "&proto=Onvif").status, 200);
    EXPECT_EQ(client.ask("DESCRIBE", url).status, 401);
}

TEST_F(ServerLogin, ChallengedRequestsDoNotLeadToPlay)
{
    auto client = connect();
    EXPECT_EQ(client.ask("DESCRIBE", url).status, 401);
    EXPECT_EQ(client.ask("SETUP", url + "/trackID=0", "Transport: RTP/AVP/TCP\r\n").status, 401);
    EXPECT_EQ(client.ask("PLAY", url, basic("ann:pass:word")).status, 455);
    // A request out of turn ends nothing.
    EXPECT_EQ(client.ask("OPTIONS", url, basic("ann:pass:word")).status, 200);
}

TEST_F(ServerLogin, TheApplicationMayTakeTheDecision)
{
    set(RtspSvrConfigAuthHookProc, AuthHookProc([](std::string_view request, std::string_view peer) {
            return !(peer == "127.0.0.1" && request.find("X-Friend") != std::string_view::npos);
        }));
    EXPECT_EQ(connect().ask("DESCRIBE", url, "X-Friend: 1\r\n").status, 200);
    EXPECT_EQ(connect().ask("DESCRIBE", url).status, 401);

    set(RtspSvrConfigAuthCreateProc, AuthCreateProc([](std::string_view, AuthType& type) {
            type = AuthType::NotSet;
            return AuthModulePtr();
        }));
    EXPECT_EQ(connect().ask("DESCRIBE", url).status, 500);
}

TEST_F(ServerLogin, KeepsCredentialsOutOfLogsAndEvents)
{
    set(RtspSvrConfigSubcribeRtspState, int{kLiveSession});
    const std::string token = Utils::Base64::encode("ann:pass:word");
    connect().play(url + "&authbasic=" + token);
    EXPECT_EQ(connect().ask("DESCRIBE", url, basic("ann:pass:word")).status, 200);
    EXPECT_EQ(connect().ask("DESCRIBE", camera.url("cam/realmonitor?channel=1&subtype=9&authbasic=" + token)).status,
              404);
    ASSERT_TRUE(sessionsFallTo(0));

    EXPECT_THAT(log().get(), AllOf(HasSubstr("recv req:DESCRIBE"), Not(HasSubstr(token)), Not(HasSubstr("pass:word"))));
    EXPECT_THAT(events().get(), AllOf(Contains(HasSubstr("authbasic=***")), Each(Not(HasSubstr(token)))));
}

} // namespace
