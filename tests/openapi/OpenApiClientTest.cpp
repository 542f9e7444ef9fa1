#include "openapi/OpenApiClient.h"

#include "cloud/Cloud.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

namespace Zarvo {
namespace {

using namespace std::chrono_literals;
using namespace Zarvo::Test;
using testing::HasSubstr;

template <typename Record>
std::shared_ptr<Record> own(Record* record)
{
    return {record, record->base.release};
}

std::shared_ptr<OpenApiClient> clientOf(const char* host, int port)
{
    return {zezovorad_client_create(host, port), zezovorad_client_destroy};
}

class OpenApi : public testing::Test {
protected:
    OpenApi()
    {
        cloud.writeCaFile(dir.file("ca.pem"));
        zezovorad_client_set_ca_path(dir.file("ca.pem").c_str());
    }

    int askForStream(TransferStreamResponse& response, const char* token = "T", const std::string& path = "/real/1/0",
                     int timeout = 30)
    {
        const auto request = own(zezovorad_api_init_TransferStreamRequest());
        request->token = const_string_new(token);
        request->deviceId = const_string_new("D\"1");
        request->path = const_string_new(path.c_str());
        return zezovorad_client_request(client.get(), request.get(), &response, timeout);
    }

    TempDir dir;
    Sim::Cloud cloud{{.streamUrl = "rtsp://camera:554", .recording = joined(zvavFrames()), .encrypted = true}};
    std::shared_ptr<OpenApiClient> client = clientOf("127.0.0.1", cloud.port());
    std::shared_ptr<TransferStreamResponse> stream = own(zezovorad_api_init_TransferStreamResponse());
};

TEST_F(OpenApi, SendsTheDocumentedRequest)
{
    zezovorad_client_set_client("2", "02-00-5E-10-00-01");
    zezovorad_client_set_os_version("6.1.0");
    zezovorad_client_set_sdk_version("1.0");
    zezovorad_client_set_safe_code("abcd");
    ASSERT_EQ(askForStream(*stream), 0);
    EXPECT_EQ(stream->base.code, 200);
    EXPECT_STREQ(stream->base.businessCode, "0");
    EXPECT_STREQ(stream->url, "rtsp://camera:554/cam/realmonitor?channel=1&subtype=0");

    const Sim::CloudRequest sent = cloud.requests().at(0);
    EXPECT_EQ(sent.target, "/openapi/v1/TransferStream");
    EXPECT_EQ(sent.authorization, "Bearer T");
    EXPECT_EQ(sent.body, R"({"client":{"mac":"02-00-5E-10-00-01","osVersion":"6.1.0","safeCode":"abcd",)"
                         R"("sdkVersion":"1.0","type":"2"},"params":{"deviceId":"D\"1","path":"/real/1/0"}})");
}

TEST_F(OpenApi, AsksForAbilitiesRecordingAndRelay)
{
    const auto ask = [&](auto request, const auto& response) {
        request->token = const_string_new("T");
        EXPECT_EQ(zezovorad_client_request(client.get(), request.get(), response.get(), 30), 0);
    };

    const auto infoRequest = own(zezovorad_api_init_DeviceInfoRequest());
    const auto info = own(zezovorad_api_init_DeviceInfoResponse());
    infoRequest->deviceId = const_string_new("D");
    ask(infoRequest, info);
    EXPECT_THAT(info->ability, HasSubstr("KREncrypt"));

    const auto recordRequest = own(zezovorad_api_init_GenerateRecordUrlByIdRequest());
    const auto record = own(zezovorad_api_init_GenerateRecordUrlByIdResponse());
    recordRequest->recordId = 9007199254740993;
    ask(recordRequest, record);
    EXPECT_EQ(record->url, cloud.playlistUrl());
    EXPECT_THAT(cloud.requests().back().body, HasSubstr(R"("recordId":"9007199254740993")"));

    const auto relay = own(zezovorad_api_init_QueryCloudRecordDomainResponse());
    ask(own(zezovorad_api_init_QueryCloudRecordDomainRequest()), relay);
    EXPECT_EQ(relay->host + std::string(":") + relay->port, cloud.authority());
}

TEST_F(OpenApi, TellsAnswersFromFailuresAndLeavesNothingStale)
{
    const struct {
        Sim::CloudFault fault;
        int result;
        int status = 0;
        const char* businessCode = "";
    } cases[] = {
        {{.businessCode = "TK1002"}, kOpenApiAnswered, 200, "TK1002"},
        {{.status = 404}, kOpenApiAnswered, 404},
        {{.status = 307, .location = "/elsewhere"}, kOpenApiAnswered, 307},
        {{.delay = 1h}, kOpenApiTimedOut},
        {{.cutAfter = 5}, kOpenApiUnreachable},
        {{.body = ""}, kOpenApiBadAnswer},
        {{.body = "[1]"}, kOpenApiBadAnswer},
        {{.body = std::string(5000, '[')}, kOpenApiBadAnswer},
        {{.body = R"({"code":0})"}, kOpenApiBadAnswer},
        {{.body = R"({"code":"0\u0000x"})"}, kOpenApiBadAnswer},
        {{.body = R"({"code":"0","data":7})"}, kOpenApiBadAnswer},
        {{.body = R"({"code":"0","data":{"url":{}}})"}, kOpenApiBadAnswer},
        {{.body = R"({"code":"1"})" + std::string(1 << 20, ' ')}, kOpenApiBadAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        cloud.clearFaults();
        ASSERT_EQ(askForStream(*stream), 0);
        cloud.inject("TransferStream", c.fault);
        EXPECT_EQ(askForStream(*stream, "T", "/talk", c.fault.delay > 0ms ? 1 : 30), c.result);
        EXPECT_EQ(stream->base.code, c.status);
        EXPECT_STREQ(stream->base.businessCode, c.businessCode);
        EXPECT_STREQ(stream->url, "");
    }
}

TEST_F(OpenApi, SendsTheTokenOnlyToATrustedPeer)
{
    Sim::Cloud().writeCaFile(dir.file("other.pem"));
    for (const std::string& caPath : {dir.file("other.pem"), dir.file("missing.pem"), std::string()}) {
        zezovorad_client_set_ca_path(caPath.c_str());
        EXPECT_EQ(askForStream(*stream), kOpenApiUntrusted) << caPath;
    }

    const TempDir authorities;
    cloud.writeCaFile(authorities.file("ca.pem"));
    outputOf("openssl rehash " + authorities.path());
    zezovorad_client_set_ca_path(authorities.path().c_str());
    client = clientOf("wrong.localhost", cloud.port());
    EXPECT_EQ(askForStream(*stream), kOpenApiUntrusted);
    EXPECT_TRUE(cloud.requests().empty());

    client = clientOf("localhost", cloud.port());
    EXPECT_EQ(askForStream(*stream), 0);
}

TEST_F(OpenApi, RefusesBadArgumentsWithoutSending)
{
    for (const char* host : {static_cast<const char*>(nullptr), "", "a/b", "user@host", "host:443"})
        EXPECT_EQ(clientOf(host, 443), nullptr);
    EXPECT_EQ(clientOf("host", 65536), nullptr);

    EXPECT_EQ(askForStream(*stream, "T\r\nX-Admin: 1"), kOpenApiBadArgument);
    const auto otherKind = own(zezovorad_api_init_DeviceInfoRequest());
    EXPECT_EQ(zezovorad_client_request(client.get(), otherKind.get(), stream.get(), 30), kOpenApiBadArgument);
    client = nullptr;
    EXPECT_EQ(askForStream(*stream), kOpenApiBadArgument);
    EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(OpenApi, AbortsARequestThatIsUnderWayButNoLaterOne)
{
    cloud.inject("TransferStream", {.delay = 1h});
    std::jthread asker([this] { EXPECT_EQ(askForStream(*stream), kOpenApiUnreachable); });
    EXPECT_TRUE(eventually([&] { return !cloud.requests().empty(); }));
    zezovorad_client_abort_requests();
    asker.join();
    cloud.clearFaults();
    EXPECT_EQ(askForStream(*stream), kOpenApiAnswered);
}

TEST_F(OpenApi, RunsRequestsOfSeveralThreadsSideBySide)
{
    constexpr size_t kThreads = 8;
    cloud.inject("TransferStream", {.delay = 1h});
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < kThreads; ++i) {
        threads.emplace_back([this, name = std::to_string(i) + ".zav"] {
            zezovorad_client_set_safe_code(name.c_str());
            const auto response = own(zezovorad_api_init_TransferStreamResponse());
            EXPECT_EQ(askForStream(*response, "T", "/playback/" + name), 0);
            EXPECT_EQ(response->url, "rtsp://camera:554/" + name);
        });
    }
    EXPECT_TRUE(eventually([&] { return cloud.requests().size() == kThreads; }));
    cloud.clearFaults();
}

} // namespace
} // namespace Zarvo
