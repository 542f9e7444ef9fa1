/*
 * Answers the open API's methods with JSON text. A request's method is looked up in a table, its
 * required parameters are checked, and its function then builds the answer from the given facts.
 * Successes carry the code "0" and data, refusals another code and a message. Nothing is kept
 * between calls.
 */
#include "cloud/OpenApiService.h"

#include "cloud/StreamAddress.h"
#include "http/Json.h"

#include <map>
#include <vector>

namespace Zarvo::Sim {

namespace {

// With an empty map the answer has no "data" member at all.
std::string success(const std::map<std::string, std::string>& data)
{
    Json::Value answer;
    answer["code"] = "0";
    for (const auto& [name, value] : data)
        answer["data"][name] = value;
    return Http::writeJson(answer);
}

std::string deviceInfo(const ServiceFacts& facts, const Json::Value&)
{
    return success({{"ability", facts.encrypted ? "AudioTalk,CloudStorage,KREncrypt" : "AudioTalk,CloudStorage"}});
}

std::string transferStream(const ServiceFacts& facts, const Json::Value& params)
{
    if (facts.streamUrl.empty())
        return refusal("DeviceOffline", "The device is not connected.");
    // The path is known to be present and not empty, because answerRequest() checks the table's
    // parameters first.
    const std::optional<std::string> url = streamAddress(facts.streamUrl, params["path"].asString());
    return url ? success({{"url", *url}}) : refusal("BadParameter", "The path names no stream.");
}

std::string generateRecordUrlById(const ServiceFacts& facts, const Json::Value&)
{
    if (facts.playlistUrl.empty())
        return refusal("NoSuchRecord", "There is no such recording.");
    return success({{"url", facts.playlistUrl}});
}

std::string queryCloudRecordDomain(const ServiceFacts& facts, const Json::Value&)
{
    return success({{"host", facts.relayHost}, {"port", std::to_string(facts.relayPort)}});
}

// The parameters listed here must be text that is not empty, or the function is not called.
struct Method {
    std::vector<const char*> parameters;
    std::string (*answer)(const ServiceFacts& facts, const Json::Value& params);
};

} // namespace

// Returns nothing only for an unknown method, which the caller turns into a 404. Other failures
// are answers with a code of their own.
std::optional<std::string> answerRequest(const ServiceFacts& facts, const std::string& method, const std::string& body)
{
    const std::map<std::string, Method> methods = {
        {"DeviceInfo", {{"deviceId"}, deviceInfo}},
        {"TransferStream", {{"deviceId", "path"}, transferStream}},
        {"GenerateRecordUrlById", {{"recordId"}, generateRecordUrlById}},
        {"QueryCloudRecordDomain", {{}, queryCloudRecordDomain}},
    };
    const auto found = methods.find(method);
    if (found == methods.end())
        return std::nullopt;

    // Const, so that looking up an absent member yields null and doesn't insert it.
    const Json::Value request = Http::parseJsonObject(body);
    // Checked in the table's order, so the refusal names the first one that is absent or empty.
    for (const char* name : found->second.parameters) {
        if (Http::textMember(request["params"], name).value_or("").empty())
            return refusal("BadParameter", std::string(name) + " is missing.");
    }
    return found->second.answer(facts, request["params"]);
}

std::string refusal(const std::string& code, const std::string& message)
{
    Json::Value answer;
    answer["code"] = code;
    answer["message"] = message;
    return Http::writeJson(answer);
}

} // namespace Zarvo::Sim
