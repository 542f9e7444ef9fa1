#include "openapi/WireFormat.h"

#include "http/Json.h"

#include <algorithm>

namespace Zarvo::OpenApi {

namespace {

constexpr std::string_view kBusinessSuccess = "0";

} // namespace

std::string encodeRequest(const RequestFields& request, const ClientIdentity& client)
{
    Json::Value body;
    body["client"]["type"] = client.type;
    body["client"]["mac"] = client.mac;
    body["client"]["osVersion"] = client.osVersion;
    body["client"]["sdkVersion"] = client.sdkVersion;
    body["client"]["safeCode"] = client.safeCode;

    Json::Value& params = body["params"] = Json::objectValue;
    for (const RequestText& text : request.texts)
        params[text.name] = text.value ? text.value->text : "";
    // As a text, because many JSON readers round numbers beyond 2^53.
    if (request.recordId)
        params["recordId"] = std::to_string(*request.recordId);
    return Http::writeJson(body);
}

bool decodeAnswer(std::string_view body, OpenApiResponse& response)
{
    const Json::Value answer = Http::parseJsonObject(body);
    const std::optional<std::string> code = Http::textMember(answer, "code");
    if (!code || code->empty())
        return false;

    if (*code == kBusinessSuccess) {
        const Json::Value& data = answer["data"];
        const std::vector<ResponseText> fields = fieldsOf(response);
        const auto isPresent = [&](const ResponseText& field) {
            return Http::textMember(data, field.name).has_value();
        };
        if (!std::ranges::all_of(fields, isPresent))
            return false;
        for (const ResponseText& field : fields)
            assign(*field.value, data[field.name].asString());
    }
    assign(response.businessCode, *code);
    assign(response.message, Http::textMember(answer, "message").value_or(""));
    return true;
}

} // namespace Zarvo::OpenApi
