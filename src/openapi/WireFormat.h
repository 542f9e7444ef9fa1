#pragma once

// Requests and answers as JSON texts, as docs/open-api.md describes them.

#include "openapi/Records.h"

#include <string>
#include <string_view>

namespace Zarvo::OpenApi {

/// How the kit introduces itself in every request.
struct ClientIdentity {
    std::string type;
    std::string mac;
    std::string osVersion;
    std::string sdkVersion;
    std::string safeCode;
};

std::string encodeRequest(const RequestFields& request, const ClientIdentity& client);

/// Fills the response's texts. False, with nothing changed, when `body` is not an answer of the response's method.
bool decodeAnswer(std::string_view body, OpenApiResponse& response);

} // namespace Zarvo::OpenApi
