// A body that the open-API service answers with, read as the answer to each of the kit's requests.

#include "openapi/WireFormat.h"

#include <cstdlib>
#include <cstring>

using namespace Zarvo;

namespace {

template <typename Response>
void readAs(Response* response, std::string_view body)
{
    if (!response)
        std::abort();
    const bool read = OpenApi::decodeAnswer(body, response->base);
    // The texts are never null, whether or not the answer was read.
    for (const OpenApi::ResponseText& field : OpenApi::fieldsOf(response->base)) {
        if (!*field.value || std::strlen(*field.value) > body.size())
            std::abort();
    }
    if (!response->base.businessCode || !response->base.message || (!read && *response->base.businessCode))
        std::abort();
    response->base.release(response);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    readAs(zezovorad_api_init_DeviceInfoResponse(), body);
    readAs(zezovorad_api_init_TransferStreamResponse(), body);
    readAs(zezovorad_api_init_GenerateRecordUrlByIdResponse(), body);
    readAs(zezovorad_api_init_QueryCloudRecordDomainResponse(), body);
    return 0;
}
