#pragma once

// What the kit's HTTP clients share: how a libcurl handle is made, and whom it trusts. Any thread may call these.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace Zarvo::Http {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

/// Names the certificate authorities for all handles made from now on: a PEM file or an OpenSSL hashed directory.
/// An empty path selects the system's store.
void setCaPath(std::string path);

/// Makes a handle that speaks only HTTP and HTTPS (also when redirected), verifies the peer's chain and name, and
/// raises no signals. A transfer may last `timeoutSeconds`, or without limit when that is not positive. Null on
/// failure.
CurlHandle makeHandle(int timeoutSeconds);

/// Fetches `url` with the options set on the handle. A redirect from HTTPS may lead only to HTTPS.
CURLcode perform(CURL* curl, const std::string& url);

} // namespace Zarvo::Http
