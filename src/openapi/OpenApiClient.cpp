#include "openapi/OpenApiClient.h"

#include "http/Curl.h"
#include "openapi/WireFormat.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

struct OpenApiClient {
    std::string baseUrl;
};

namespace Zarvo::OpenApi {

namespace {

constexpr int kMaxPort = 65535;
constexpr long kHttpOk = 200;
constexpr size_t kMaxAnswerSize = size_t{1} << 20;

struct Settings {
    std::mutex mutex;
    ClientIdentity identity;
};

// Never destroyed: requests may outlive main().
Settings& settings()
{
    static auto* instance = new Settings;
    return *instance;
}

void setIdentity(std::string ClientIdentity::*field, const char* text)
{
    const std::lock_guard lock(settings().mutex);
    settings().identity.*field = text ? text : "";
}

ClientIdentity identity()
{
    const std::lock_guard lock(settings().mutex);
    return settings().identity;
}

bool isHost(std::string_view text)
{
    const auto isHostCharacter = [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':';
    };
    // One colon is a host with a port; an IPv6 address has at least two.
    return !text.empty() && std::ranges::all_of(text, isHostCharacter) && std::ranges::count(text, ':') != 1;
}

bool fitsInHeader(std::string_view text)
{
    return std::ranges::none_of(text, [](unsigned char c) { return std::iscntrl(c); });
}

struct HttpAnswer {
    CURLcode result = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
};

size_t appendToBody(char* data, size_t size, size_t count, void* user)
{
    std::string& body = *static_cast<std::string*>(user);
    if (body.size() + size * count > kMaxAnswerSize)
        return CURL_WRITEFUNC_ERROR;
    body.append(data, size * count);
    return size * count;
}

std::atomic<unsigned> abortCount = 0;

int isAborted(void* countAtStart, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return *static_cast<const unsigned*>(countAtStart) != abortCount;
}

// Each request has a handle of its own, so that threads never wait for each other. Redirects are not followed.
HttpAnswer post(const std::string& url, const std::string& token, const std::string& body, int timeout)
{
    HttpAnswer answer;
    const unsigned abortsAtStart = abortCount;
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
    const Http::CurlHandle curl = Http::makeHandle(timeout);
    if (!curl || !headers || !curl_slist_append(headers.get(), ("Authorization: Bearer " + token).c_str()))
        return answer;

    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendToBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, isAborted);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &abortsAtStart);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    answer.result = Http::perform(curl.get(), url);
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

OpenApiResult resultOfFailure(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return kOpenApiTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return kOpenApiUntrusted;
    case CURLE_WRITE_ERROR:
        return kOpenApiBadAnswer;
    default:
        return kOpenApiUnreachable;
    }
}

OpenApiResult call(const OpenApiClient& client, const OpenApiRequest& request, OpenApiResponse& response, int timeout)
{
    const RequestFields fields = fieldsOf(request);
    const std::string token = fields.token ? fields.token->text : "";
    if (!fields.methodName || request.method != response.method || !fitsInHeader(token))
        return kOpenApiBadArgument;

    clear(response);
    const HttpAnswer answer =
        post(client.baseUrl + fields.methodName, token, encodeRequest(fields, identity()), timeout);
    if (answer.result != CURLE_OK)
        return resultOfFailure(answer.result);

    // An error status may come from a gateway, with any body.
    if (!decodeAnswer(answer.body, response) && answer.status == kHttpOk)
        return kOpenApiBadAnswer;
    response.code = static_cast<int>(answer.status);
    return kOpenApiAnswered;
}

} // namespace

} // namespace Zarvo::OpenApi

using namespace Zarvo::OpenApi;

OpenApiClient* zezovorad_client_create(const char* host, int port)
{
    if (!host || !isHost(host) || port < 1 || port > kMaxPort)
        return nullptr;
    std::string authority = host;
    if (authority.find(':') != std::string::npos)
        authority = "[" + authority + "]";
    return new OpenApiClient{"https://" + authority + ":" + std::to_string(port) + "/openapi/v1/"};
}

void zezovorad_client_destroy(OpenApiClient* client)
{
    delete client;
}

int zezovorad_client_request(OpenApiClient* client, void* request, void* response, int timeout)
{
    if (!client || !request || !response)
        return kOpenApiBadArgument;
    return call(*client, *static_cast<OpenApiRequest*>(request), *static_cast<OpenApiResponse*>(response), timeout);
}

void zezovorad_client_abort_requests()
{
    ++abortCount;
}

void zezovorad_client_set_ca_path(const char* path)
{
    Zarvo::Http::setCaPath(path ? path : "");
}

void zezovorad_client_set_os_version(const char* version)
{
    setIdentity(&ClientIdentity::osVersion, version);
}

void zezovorad_client_set_sdk_version(const char* version)
{
    setIdentity(&ClientIdentity::sdkVersion, version);
}

void zezovorad_client_set_safe_code(const char* code)
{
    setIdentity(&ClientIdentity::safeCode, code);
}

void zezovorad_client_set_client(const char* type, const char* mac)
{
    setIdentity(&ClientIdentity::type, type);
    setIdentity(&ClientIdentity::mac, mac);
}
