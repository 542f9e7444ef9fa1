#pragma once

// The client of the cloud's open API; docs/open-api.md has the wire format. Any number of threads may change the
// settings and make requests on one client at once. A client must not be destroyed while a request is using it.

#include "zavirezer/OpenApiRecords.h"

struct OpenApiClient;

/// Null when `host` is not a host name or an IP address, or `port` is out of range. Makes no connection.
OpenApiClient* zezovorad_client_create(const char* host, int port);
void zezovorad_client_destroy(OpenApiClient* client);

/// Sends `request`, waits at most `timeout` seconds (without limit when it is not positive) and fills `response`.
/// Returns an OpenApiResult: 0 when the service answered, whatever it said.
int zezovorad_client_request(OpenApiClient* client, void* request, void* response, int timeout);

/// The requests of all clients that are under way fail within a second, as unreachable.
void zezovorad_client_abort_requests();

// The settings below hold for every client of the process. Null counts as the empty text.

/// The authorities that the open API and HLS trust: a PEM file or a hashed directory; empty for the system's store.
void zezovorad_client_set_ca_path(const char* path);
void zezovorad_client_set_os_version(const char* version);
void zezovorad_client_set_sdk_version(const char* version);
void zezovorad_client_set_safe_code(const char* code);
void zezovorad_client_set_client(const char* type, const char* mac);
