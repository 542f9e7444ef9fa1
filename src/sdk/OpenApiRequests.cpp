/*
 * Puts four questions to the open API, each blocking its caller until the request returns. A
 * method checks its texts for null, fills a request record and leaves it to `ask` to send it and
 * judge the response. Only when the service grants the request does `ask` run the method's lambda,
 * which copies the result out of the response, so a failed call leaves the output untouched. Both
 * records are released when the method ends, on every path.
 */
#include "sdk/OpenApiRequests.h"

#include "sdk/Facade.h"
#include "zavirezer/Api.h"

#include <memory>

namespace Zarvo::Sdk {

namespace {

constexpr int kDeviceTimeout = 5;
constexpr int kCloudRecordTimeout = 10;
constexpr int kHttpOk = 200;
constexpr const char* kNoAnswer = "-1000";

// Ties a record to the release function that it carries itself. The record must not be null, since
// that function is read from it here.
template <class Record>
auto owned(Record* record)
{
    return std::unique_ptr<Record, void (*)(void*)>(record, record->base.release);
}

std::string paramError(const char* operation)
{
    SDK_LOG("ZAVireZER_Inside::%s param error!!!", operation);
    return "Param Error";
}

/// Makes the request, and calls `takeAnswer` if the service grants it.
std::string ask(const char* operation, OpenApiRequest& request, OpenApiResponse& response, int timeout,
                const std::function<void()>& takeAnswer)
{
    // The checks go from the outside in: was there an answer, was its HTTP status 200, did the
    // service agree. The first two failures both give "-1000"; only the third passes on the
    // service's own code.
    if (ZAVireZER_Api::GetInstance()->request(&request, &response, timeout) != kOpenApiAnswered) {
        SDK_LOG("ZAVireZER_Inside::%s request ret != 0!!!", operation);
        return kNoAnswer;
    }
    if (response.code != kHttpOk) {
        SDK_LOG("ZAVireZER_Inside::%s resp->base.code != HTTP_OK!!!", operation);
        return kNoAnswer;
    }
    // The service grants a request with "0". With HTTP status 200 and a business code of "123",
    // the caller gets "123".
    if (const std::string_view code = response.businessCode; code != "0") {
        SDK_LOG("ZAVireZER_Inside::%s business error!!!", operation);
        // A refusal must not read as our own word for success.
        return std::string(code == kRequestOk ? kNoAnswer : code);
    }
    // Runs while the caller's response record is still alive, so the lambda has to copy what it
    // needs.
    takeAnswer();
    return std::string(kRequestOk);
}

} // namespace

std::string ZAVireZER_Inside::isDeviceEncrypt(const char* token, const char* deviceId, bool& encrypted)
{
    SDK_LOG("ZAVireZER_Inside::isDeviceEncrypt.");
    if (!token || !deviceId)
        return paramError(__func__);
    const auto request = owned(zezovorad_api_init_DeviceInfoRequest());
    const auto response = owned(zezovorad_api_init_DeviceInfoResponse());
    request->token = const_string_new(token);
    request->deviceId = const_string_new(deviceId);
    // `encrypted` is written either way on success: true if "KREncrypt" occurs anywhere in the
    // ability text, false if it does not.
    return ask(__func__, request->base, response->base, kDeviceTimeout,
               [&] { encrypted = std::string_view(response->ability).find("KREncrypt") != std::string_view::npos; });
}

std::string ZAVireZER_Inside::getTransferStream(const char* token, const char* deviceId, const char* path,
                                                std::string& url)
{
    SDK_LOG("ZAVireZER_Inside::getTransferStream.");
    if (!token || !deviceId || !path)
        return paramError(__func__);
    const auto request = owned(zezovorad_api_init_TransferStreamRequest());
    const auto response = owned(zezovorad_api_init_TransferStreamResponse());
    request->path = const_string_new(path);
    request->token = const_string_new(token);
    request->deviceId = const_string_new(deviceId);
    return ask(__func__, request->base, response->base, kDeviceTimeout, [&] { url = response->url; });
}

std::string ZAVireZER_Inside::generateRecordUrlById(const char* token, std::string& url, long long recordId)
{
    SDK_LOG("ZAVireZER_Inside::generateRecordUrlById.");
    if (!token)
        return paramError(__func__);
    const auto request = owned(zezovorad_api_init_GenerateRecordUrlByIdRequest());
    const auto response = owned(zezovorad_api_init_GenerateRecordUrlByIdResponse());
    request->recordId = recordId;
    request->token = const_string_new(token);
    return ask(__func__, request->base, response->base, kCloudRecordTimeout, [&] { url = response->url; });
}

std::string ZAVireZER_Inside::queryCloudRecordDomain(const char* token, std::string& domain)
{
    SDK_LOG("ZAVireZER_Inside::queryCloudRecordDomain.");
    if (!token)
        return paramError(__func__);
    const auto request = owned(zezovorad_api_init_QueryCloudRecordDomainRequest());
    const auto response = owned(zezovorad_api_init_QueryCloudRecordDomainResponse());
    request->token = const_string_new(token);
    // The host becomes a std::string first, so that + joins texts instead of working on pointers.
    return ask(__func__, request->base, response->base, kCloudRecordTimeout,
               [&] { domain = std::string(response->host) + ":" + response->port; });
}

} // namespace Zarvo::Sdk
