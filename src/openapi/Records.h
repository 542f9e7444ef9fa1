#pragma once

// The records' fields by their names on the wire, so that one piece of code can send, fill and free them all.

#include "zavirezer/OpenApiRecords.h"

#include <optional>
#include <string>
#include <vector>

struct const_string {
    std::string text;
};

namespace Zarvo::OpenApi {

struct RequestText {
    const char* name;
    const const_string* value;
};

struct RequestFields {
    const char* methodName = nullptr; ///< Null for a record of no known method.
    const const_string* token = nullptr;
    std::vector<RequestText> texts = {};
    std::optional<int64_t> recordId = {};
};

struct ResponseText {
    const char* name;
    const char** value;
};

RequestFields fieldsOf(const OpenApiRequest& request);

/// The fields that follow the common part.
std::vector<ResponseText> fieldsOf(OpenApiResponse& response);

/// Replaces a text of a response by a copy of `text`.
void assign(const char*& field, const std::string& text);

/// Makes the response as it was before any answer.
void clear(OpenApiResponse& response);

} // namespace Zarvo::OpenApi
