#pragma once

// The records of the cloud's open API, for ZAVireZER_Api::request. A request and a response of the same name go
// together. Each is made by its init function and ended by its own release function, answered or not:
//
//     DeviceInfoRequest* request = zezovorad_api_init_DeviceInfoRequest();
//     DeviceInfoResponse* response = zezovorad_api_init_DeviceInfoResponse();
//     request->token = const_string_new(token);
//     request->deviceId = const_string_new(deviceId);
//     if (api->request(request, response, 5) == 0 && response->base.code == 200 &&
//         std::strcmp(response->base.businessCode, "0") == 0)
//         std::puts(response->ability);
//     request->base.release(request);
//     response->base.release(response);
//
// Any thread may use a record, one at a time.

#include "zavirezer/Export.h"

#include <cstdint>

/// A text of a request. The record that it is stored in owns it, so store each one in exactly one field.
struct const_string;

enum class OpenApiMethod : int32_t { DeviceInfo, TransferStream, GenerateRecordUrlById, QueryCloudRecordDomain };

/// The results of a request.
enum OpenApiResult : int {
    kOpenApiAnswered = 0,     ///< See the response's `code` and `businessCode` for what the service said.
    kOpenApiBadArgument = -1, ///< No client, records that do not go together, or a token that no header can carry.
    kOpenApiUnreachable = -2, ///< No connection, or it broke.
    kOpenApiUntrusted = -3,   ///< The service's certificate was refused, or the authorities could not be read.
    kOpenApiTimedOut = -4,
    kOpenApiBadAnswer = -5, ///< Status 200 with a body that is not an answer to this request.
};

struct OpenApiRequest {
    OpenApiMethod method;
    void (*release)(void* request); ///< Frees the record and its texts.
};

/// The texts of a response belong to it. They are never null, and empty until the service has filled them.
struct OpenApiResponse {
    OpenApiMethod method;
    int code;                        ///< The HTTP status; 0 without an answer.
    const char* businessCode;        ///< "0" is success.
    const char* message;             ///< The service's explanation of the business code.
    void (*release)(void* response); ///< Frees the record and its texts.
};

/// What can this device do?
struct DeviceInfoRequest {
    OpenApiRequest base;
    const_string* token;
    const_string* deviceId;
};

struct DeviceInfoResponse {
    OpenApiResponse base;
    const char* ability; ///< Comma-separated. A device with "KREncrypt" encrypts its streams.
};

/// Where is this stream of the device?
struct TransferStreamRequest {
    OpenApiRequest base;
    const_string* path; ///< Such as "/real/1/0" or "/talk/encrypt".
    const_string* token;
    const_string* deviceId;
};

struct TransferStreamResponse {
    OpenApiResponse base;
    const char* url; ///< An RTSP address.
};

/// Where is this cloud recording?
struct GenerateRecordUrlByIdRequest {
    OpenApiRequest base;
    int64_t recordId;
    const_string* token;
};

struct GenerateRecordUrlByIdResponse {
    OpenApiResponse base;
    const char* url; ///< The address of an HLS playlist.
};

/// Which relay serves the segments of cloud recordings?
struct QueryCloudRecordDomainRequest {
    OpenApiRequest base;
    const_string* token;
};

struct QueryCloudRecordDomainResponse {
    OpenApiResponse base;
    const char* host;
    const char* port;
};

extern "C" {

/// Copies `text` for a field of a request. Null counts as the empty text, as does a field left unset.
ZAVIREZER_EXPORT const_string* const_string_new(const char* text);

ZAVIREZER_EXPORT DeviceInfoRequest* zezovorad_api_init_DeviceInfoRequest();
ZAVIREZER_EXPORT DeviceInfoResponse* zezovorad_api_init_DeviceInfoResponse();
ZAVIREZER_EXPORT TransferStreamRequest* zezovorad_api_init_TransferStreamRequest();
ZAVIREZER_EXPORT TransferStreamResponse* zezovorad_api_init_TransferStreamResponse();
ZAVIREZER_EXPORT GenerateRecordUrlByIdRequest* zezovorad_api_init_GenerateRecordUrlByIdRequest();
ZAVIREZER_EXPORT GenerateRecordUrlByIdResponse* zezovorad_api_init_GenerateRecordUrlByIdResponse();
ZAVIREZER_EXPORT QueryCloudRecordDomainRequest* zezovorad_api_init_QueryCloudRecordDomainRequest();
ZAVIREZER_EXPORT QueryCloudRecordDomainResponse* zezovorad_api_init_QueryCloudRecordDomainResponse();
}
