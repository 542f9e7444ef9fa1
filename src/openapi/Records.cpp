#include "openapi/Records.h"

#include <algorithm>
#include <type_traits>

namespace Zarvo::OpenApi {

namespace {

/// The record that begins with `base`.
template <typename Record, typename Base>
Record& recordOf(Base& base)
{
    static_assert(std::is_standard_layout_v<Record>);
    return reinterpret_cast<Record&>(base);
}

std::vector<ResponseText> allTextsOf(OpenApiResponse& response)
{
    std::vector<ResponseText> texts = fieldsOf(response);
    texts.push_back({"code", &response.businessCode});
    texts.push_back({"message", &response.message});
    return texts;
}

template <typename Request>
Request* newRequest(OpenApiMethod method)
{
    auto* request = new Request{};
    request->base.method = method;
    request->base.release = [](void* record) {
        const auto* ended = static_cast<Request*>(record);
        const RequestFields fields = fieldsOf(ended->base);
        delete fields.token;
        for (const RequestText& text : fields.texts)
            delete text.value;
        delete ended;
    };
    return request;
}

template <typename Response>
Response* newResponse(OpenApiMethod method)
{
    auto* response = new Response{};
    response->base.method = method;
    response->base.release = [](void* record) {
        auto* ended = static_cast<Response*>(record);
        for (const ResponseText& text : allTextsOf(ended->base))
            delete[] *text.value;
        delete ended;
    };
    clear(response->base);
    return response;
}

} // namespace

RequestFields fieldsOf(const OpenApiRequest& request)
{
    switch (request.method) {
    case OpenApiMethod::DeviceInfo: {
        const auto& record = recordOf<const DeviceInfoRequest>(request);
        return {"DeviceInfo", record.token, {{"deviceId", record.deviceId}}};
    }
    case OpenApiMethod::TransferStream: {
        const auto& record = recordOf<const TransferStreamRequest>(request);
        return {"TransferStream", record.token, {{"deviceId", record.deviceId}, {"path", record.path}}};
    }
    case OpenApiMethod::GenerateRecordUrlById: {
        const auto& record = recordOf<const GenerateRecordUrlByIdRequest>(request);
        return {"GenerateRecordUrlById", record.token, {}, record.recordId};
    }
    case OpenApiMethod::QueryCloudRecordDomain:
        return {"QueryCloudRecordDomain", recordOf<const QueryCloudRecordDomainRequest>(request).token};
    }
    return {};
}

std::vector<ResponseText> fieldsOf(OpenApiResponse& response)
{
    switch (response.method) {
    case OpenApiMethod::DeviceInfo:
        return {{"ability", &recordOf<DeviceInfoResponse>(response).ability}};
    case OpenApiMethod::TransferStream:
        return {{"url", &recordOf<TransferStreamResponse>(response).url}};
    case OpenApiMethod::GenerateRecordUrlById:
        return {{"url", &recordOf<GenerateRecordUrlByIdResponse>(response).url}};
    case OpenApiMethod::QueryCloudRecordDomain: {
        auto& record = recordOf<QueryCloudRecordDomainResponse>(response);
        return {{"host", &record.host}, {"port", &record.port}};
    }
    }
    return {};
}

void assign(const char*& field, const std::string& text)
{
    char* copy = new char[text.size() + 1]{};
    std::ranges::copy(text, copy);
    delete[] field;
    field = copy;
}

void clear(OpenApiResponse& response)
{
    response.code = 0;
    for (const ResponseText& text : allTextsOf(response))
        assign(*text.value, "");
}

} // namespace Zarvo::OpenApi

using Zarvo::OpenApi::newRequest;
using Zarvo::OpenApi::newResponse;

const_string* const_string_new(const char* text)
{
    return new const_string{text ? text : ""};
}

DeviceInfoRequest* zezovorad_api_init_DeviceInfoRequest()
{
    return newRequest<DeviceInfoRequest>(OpenApiMethod::DeviceInfo);
}

DeviceInfoResponse* zezovorad_api_init_DeviceInfoResponse()
{
    return newResponse<DeviceInfoResponse>(OpenApiMethod::DeviceInfo);
}

TransferStreamRequest* zezovorad_api_init_TransferStreamRequest()
{
    return newRequest<TransferStreamRequest>(OpenApiMethod::TransferStream);
}

TransferStreamResponse* zezovorad_api_init_TransferStreamResponse()
{
    return newResponse<TransferStreamResponse>(OpenApiMethod::TransferStream);
}

GenerateRecordUrlByIdRequest* zezovorad_api_init_GenerateRecordUrlByIdRequest()
{
    return newRequest<GenerateRecordUrlByIdRequest>(OpenApiMethod::GenerateRecordUrlById);
}

GenerateRecordUrlByIdResponse* zezovorad_api_init_GenerateRecordUrlByIdResponse()
{
    return newResponse<GenerateRecordUrlByIdResponse>(OpenApiMethod::GenerateRecordUrlById);
}

QueryCloudRecordDomainRequest* zezovorad_api_init_QueryCloudRecordDomainRequest()
{
    return newRequest<QueryCloudRecordDomainRequest>(OpenApiMethod::QueryCloudRecordDomain);
}

QueryCloudRecordDomainResponse* zezovorad_api_init_QueryCloudRecordDomainResponse()
{
    return newResponse<QueryCloudRecordDomainResponse>(OpenApiMethod::QueryCloudRecordDomain);
}
