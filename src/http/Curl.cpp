/*
 * Makes libcurl handles restricted to HTTP and HTTPS with certificate checks on, and runs blocking
 * transfers with them. makeHandle() sets what holds for the handle's life, including the CA path
 * as it stands at that moment, so setCaPath() affects only handles made later. perform() sets what
 * depends on the URL anew each time, so one handle can serve different URLs.
 */
#include "http/Curl.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include <strings.h>

namespace Zarvo::Http {

namespace {

constexpr const char* kProtocols = "http,https";
constexpr long kVerifyHostName = 2;

struct TrustStore {
    std::mutex mutex;
    std::string path;
};

// Never destroyed: transfer threads may outlive main().
TrustStore& trustStore()
{
    static auto* store = new TrustStore;
    return *store;
}

// Returns a copy, so the lock is not held while curl is being configured.
std::string caPath()
{
    const std::lock_guard lock(trustStore().mutex);
    return trustStore().path;
}

void trust(CURL* curl, const std::string& path)
{
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, kVerifyHostName);
    if (path.empty())
        return;

    // Both options default to the system's store, so the unused one must be cleared.
    std::error_code ignored;
    // A path that cannot be examined counts as a file and goes to CAINFO.
    const bool isDirectory = std::filesystem::is_directory(path, ignored);
    curl_easy_setopt(curl, CURLOPT_CAINFO, isDirectory ? nullptr : path.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, isDirectory ? path.c_str() : nullptr);
}

// Curl's own parser picks out the host, so "localhost" in a path or user name does not count. It
// keeps the brackets of an IPv6 address. A URL it cannot parse is not local.
bool isLocal(const std::string& url)
{
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* text = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &text, 0) != CURLUE_OK)
        return false;
    const std::string host = text;
    curl_free(text);
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost" || host.ends_with(".localhost");
}

} // namespace

void setCaPath(std::string path)
{
    const std::lock_guard lock(trustStore().mutex);
    trustStore().path = std::move(path);
}

CurlHandle makeHandle(int timeoutSeconds)
{
    // Runs once, even with several threads calling. If it fails, every later call returns no
    // handle.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CurlHandle handle(initialised ? curl_easy_init() : nullptr);
    CURL* curl = handle.get();
    if (!curl || curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) != CURLE_OK)
        return nullptr;

    // Keeps curl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Limits the whole transfer, not just connecting. Zero, which negative values become, means no
    // limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long{std::max(timeoutSeconds, 0)});
    trust(curl, caPath());
    return handle;
}

CURLcode perform(CURL* curl, const std::string& url)
{
    // A proxy named by the environment cannot reach this machine's loopback interface.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, isLocal(url) ? "*" : nullptr);
    // What began encrypted and authenticated stays so: a redirect may not lead it to plain HTTP.
    const bool secure = url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : kProtocols);
    const CURLcode code = curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    return code == CURLE_OK ? curl_easy_perform(curl) : code;
}

} // namespace Zarvo::Http
