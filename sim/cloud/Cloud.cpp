/*
 * Serves published files and a small open API over HTTP or HTTPS on the loopback address, and
 * spoils chosen answers on request. The constructor publishes the recording, sets up the server
 * and returns once its thread is running. Each request is noted and matched with a fault, waits
 * out the fault's delay, and is then answered from the fault, the API or the files. One mutex
 * guards the files, faults, request log and stop flag, which callers and the server's workers
 * share. File contents are shared pointers, so one that is replaced lives on until its last
 * transfer ends.
 */
#include "cloud/Cloud.h"

#include "cloud/HlsRecording.h"
#include "cloud/OpenApiService.h"
#include "infra/File.h"

#include <httplib.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Zarvo::Sim {

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr std::string_view kOpenApiPath = "/openapi/v1/";
constexpr std::string_view kBearer = "Bearer ";

constexpr size_t kThreads = 48; // A paused client holds one.
constexpr size_t kRequestsKept = 4096;
constexpr size_t kMaxRequestSize = 65536;
constexpr size_t kChunkSize = 8192;
constexpr int kStopCheckMs = 50;

enum HttpStatus { kOk = 200, kPartialContent = 206, kUnauthorized = 401, kNotFound = 404, kRangeNotSatisfiable = 416 };

struct Extent {
    size_t offset;
    size_t length;
};

/// The bytes that a range selects; nothing when it lies outside the file. The library gives -1 for an open end.
std::optional<Extent> resolve(const httplib::Range& range, size_t fileSize)
{
    // Signed, so that the last position of an empty file is -1 and no range fits in it.
    const auto size = static_cast<ssize_t>(fileSize);
    const bool isSuffix = range.first < 0;
    // In a file of 1000 bytes, the last 200 are 800 to 999, an open range from 500 ends at 999,
    // and 900 to 5000 is cut to 900 to 999. A range from 1000 on selects nothing.
    const ssize_t first = isSuffix ? std::max<ssize_t>(size - range.second, 0) : range.first;
    const ssize_t last = isSuffix || range.second < 0 ? size - 1 : std::min(range.second, size - 1);
    if (first > last)
        return std::nullopt;
    return Extent{static_cast<size_t>(first), static_cast<size_t>(last - first + 1)};
}

std::shared_ptr<const std::string> share(std::string text)
{
    return std::make_shared<const std::string>(std::move(text));
}

} // namespace

// The flag reads the member, not the parameter that was moved from, so m_options must stay
// declared before it.
Cloud::Cloud(CloudOptions options) : m_options(std::move(options)), m_hasRecording(!m_options.recording.empty())
{
    if (m_hasRecording) {
        // The exchange lets go of the raw frames once they are cut, since the files hold their own
        // copies. Hence the flag, which still tells that there was a recording.
        for (auto& [path, content] : cutIntoHls(std::exchange(m_options.recording, {}), m_options.byteRanges))
            publish(path, std::move(content));
    }

    if (m_options.tls)
        m_server = std::make_unique<httplib::SSLServer>(m_certificate.certificate(), m_certificate.key());
    else
        m_server = std::make_unique<httplib::Server>();
    // The server takes ownership of the pool and deletes it.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // An idle connection would hold up the server's stop.
    m_server->set_keep_alive_max_count(1);
    m_server->set_tcp_nodelay(true);
    m_server->set_payload_max_length(kMaxRequestSize);

    const httplib::Server::Handler handler = [this](const httplib::Request& request, httplib::Response& response) {
        serve(request, response);
        // The library would apply the range a second time, and without checking it.
        const_cast<httplib::Request&>(request).ranges.clear();
    };
    // Every path goes to the one handler, so that unknown ones are logged and can meet faults too.
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    listen();
}

Cloud::~Cloud()
{
    {
        // Set under the lock, so that a worker about to wait in admit() either sees the flag or
        // gets the notification. Without waking the delayed workers, stop and join would last as
        // long as their delays.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_faultsCleared.notify_all();
    m_server->stop();
    m_thread.join();
}

void Cloud::listen()
{
    // The library's default, SO_REUSEPORT, would let two clouds share a port.
    const auto listener = std::make_shared<int>(-1);
    // The server keeps this callback after listen() returns, so it shares ownership of the
    // descriptor's holder. It runs while binding, which makes the descriptor known afterwards.
    m_server->set_socket_options([listener](int socket) {
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        *listener = socket;
    });
    // Cleared so that the message below can't name the reason of some earlier failure.
    errno = 0;
    if (m_options.port == 0)
        m_port = m_server->bind_to_any_port(kHost);
    else if (m_server->bind_to_port(kHost, m_options.port))
        m_port = m_options.port;
    // Covers both ways to fail: a negative result for any port, and the initial 0 that stays when
    // the given port can't be bound.
    if (m_port <= 0)
        throw std::runtime_error("cannot listen on port " + std::to_string(m_options.port) +
                                 (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    // Its backlog of five would stall a burst of clients.
    ::listen(*listener, SOMAXCONN);

    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop that came before this point would be lost.
    while (!m_server->is_running())
        std::this_thread::yield();
}

std::string Cloud::authority() const
{
    return std::string(kHost) + ":" + std::to_string(m_port);
}

std::string Cloud::url(const std::string& path) const
{
    return (m_options.tls ? "https://" : "http://") + authority() + path;
}

std::string Cloud::playlistUrl() const
{
    return url(kPlaylistPath);
}

void Cloud::writeCaFile(const std::string& path) const
{
    if (!Infra::writeFile(path, asBytes(m_certificate.pem())))
        throw std::runtime_error("cannot write " + path);
}

void Cloud::publish(const std::string& path, std::string content)
{
    const std::lock_guard lock(m_mutex);
    // Only the pointer is replaced; a transfer under way goes on with the old content.
    m_files[path] = share(std::move(content));
}

void Cloud::inject(std::string pattern, CloudFault fault)
{
    const std::lock_guard lock(m_mutex);
    m_faults.emplace_back(std::move(pattern), std::move(fault));
}

void Cloud::clearFaults()
{
    const std::lock_guard lock(m_mutex);
    m_faults.clear();
    // Delayed requests watch this count and not the list, which could be filled again before they
    // wake.
    ++m_clearCount;
    m_faultsCleared.notify_all();
}

std::vector<CloudRequest> Cloud::requests(const std::string& pattern) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<CloudRequest> matches;
    // An empty pattern is found in any target, so it selects all requests.
    std::ranges::copy_if(m_requests, std::back_inserter(matches), [&](const CloudRequest& request) {
        return request.target.find(pattern) != std::string::npos;
    });
    return matches;
}

// The first case that applies wins: a fault's status, a fault's body, the open API for POST, then
// the files. A fault with both status and body therefore sends only the status.
void Cloud::serve(const httplib::Request& request, httplib::Response& response)
{
    const CloudFault fault = admit(request);
    if (fault.status != 0) {
        response.status = fault.status;
        if (!fault.location.empty())
            response.set_header("Location", fault.location);
    } else if (fault.body) {
        send(request, response, share(*fault.body), "text/plain", fault.cutAfter);
    } else if (request.method == "POST") {
        serveOpenApi(request, response, fault);
    } else if (const Content file = findFile(request)) {
        const char* type =
            request.path.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "application/octet-stream";
        send(request, response, file, type, fault.cutAfter, !fault.ignoresRange);
    } else {
        response.status = kNotFound;
    }
}

// Notes the request, finds its fault and sits out the fault's delay.
CloudFault Cloud::admit(const httplib::Request& request)
{
    // The wait below releases this lock, so a delayed request doesn't hold up others.
    std::unique_lock lock(m_mutex);
    if (m_requests.size() == kRequestsKept)
        m_requests.pop_front();
    m_requests.push_back(
        {request.target, request.get_header_value("Range"), request.get_header_value("Authorization"), request.body});

    CloudFault* match = nullptr;
    // Runs to the end, so the last match wins, and skips faults that are used up. With a lasting
    // fault A and then B for two requests, the matching requests meet B, B and from then on A.
    for (auto& [pattern, candidate] : m_faults) {
        if (request.target.find(pattern) != std::string::npos && candidate.times.value_or(1) > 0)
            match = &candidate;
    }
    CloudFault fault;
    if (match) {
        if (match->times)
            --*match->times;
        // Copied, because the list may change during the wait and leave the pointer dangling.
        fault = *match;
    }
    const uint64_t clearCount = m_clearCount;
    // Clearing the faults ends only the delay; this request still meets the rest of its copy.
    m_faultsCleared.wait_for(lock, fault.delay, [&] { return m_stopping || m_clearCount != clearCount; });
    return fault;
}

void Cloud::serveOpenApi(const httplib::Request& request, httplib::Response& response, const CloudFault& fault)
{
    // A playlist from elsewhere goes before the cloud's own. If neither exists the address is
    // empty, and the API refuses to give a record URL.
    const std::string recording = !m_options.playlistUrl.empty() ? m_options.playlistUrl
                                  : m_hasRecording               ? playlistUrl()
                                                                 : "";
    const ServiceFacts facts{m_options.streamUrl, recording, kHost, m_port, m_options.encrypted};
    std::optional<std::string> answer;
    if (request.path.starts_with(kOpenApiPath))
        answer = answerRequest(facts, request.path.substr(kOpenApiPath.size()), request.body);
    // Replaces only the answer of a known method; an unknown one still gets 404.
    if (answer && !fault.businessCode.empty())
        answer = refusal(fault.businessCode, "Injected fault.");

    const std::string authorization = request.get_header_value("Authorization");
    // The method is looked at before the token, so an unknown method gives 404 even without one.
    // The bare word "Bearer " counts as no token.
    if (!answer)
        response.status = kNotFound;
    else if (!authorization.starts_with(kBearer) || authorization == kBearer)
        response.status = kUnauthorized;
    else
        send(request, response, share(std::move(*answer)), "application/json", fault.cutAfter);
}

Cloud::Content Cloud::findFile(const httplib::Request& request) const
{
    // The relay serves only this cloud's files; it never fetches from elsewhere.
    std::string path = request.path == "/cs" ? request.get_param_value("path") : request.path;
    // The relay's parameter may come without the slash: "recording/index.m3u8" finds
    // "/recording/index.m3u8".
    if (!path.starts_with('/'))
        path.insert(path.begin(), '/');

    const std::lock_guard lock(m_mutex);
    const auto file = m_files.find(path);
    return file == m_files.end() ? nullptr : file->second;
}

void Cloud::send(const httplib::Request& request, httplib::Response& response, const Content& content,
                 const std::string& type, std::optional<size_t> cutAfter, bool takesRanges) const
{
    response.status = kOk;
    // Empty content ends with status 200 and no body, whatever range was asked for.
    if (content->empty())
        return;

    Extent extent{0, content->size()};
    // Only a single range is honoured; a request for several gets the whole content with status
    // 200.
    if (request.ranges.size() == 1 && takesRanges) {
        const std::optional<Extent> selected = resolve(request.ranges.front(), content->size());
        response.status = selected ? kPartialContent : kRangeNotSatisfiable;
        if (!selected)
            return;
        extent = *selected;
        // The header's end is inclusive: 500 bytes from offset 500 of 1000 read "bytes
        // 500-999/1000".
        response.set_header("Content-Range", "bytes " + std::to_string(extent.offset) + "-" +
                                                 std::to_string(extent.offset + extent.length - 1) + "/" +
                                                 std::to_string(content->size()));
    }

    // The response still announces the full length. With 1000 bytes and a cut after 300, the
    // client is promised 1000 and sees the connection close after 300.
    const size_t end = std::min(extent.length, cutAfter.value_or(extent.length));
    // Without TLS there is no descriptor to ask for here, and the wait is skipped.
    const int socket = request.ssl ? SSL_get_fd(request.ssl) : -1;
    // The library calls this repeatedly after send() has returned, so it captures a copy of the
    // shared pointer. Returning false drops the connection.
    response.set_content_provider(extent.length, type, [=, this](size_t sent, size_t, httplib::DataSink& sink) {
        if (sent == end || (socket >= 0 && !waitUntilWritable(socket)))
            return false;
        // The count starts at 0 even for a range, because the handler clears the request's ranges;
        // the offset is added here.
        return sink.write(content->data() + extent.offset + sent, std::min(kChunkSize, end - sent));
    });
}

// A client may pause for longer than the library's write time-out, but must not hold up the server's stop.
bool Cloud::waitUntilWritable(int socket) const
{
    pollfd wanted{.fd = socket, .events = POLLOUT, .revents = 0};
    // Time-outs and interrupted calls go round again, so a stop is noticed about every 50 ms. A
    // broken connection also ends the poll, and the write that follows then fails.
    while (poll(&wanted, 1, kStopCheckMs) <= 0) {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
    }
    return true;
}

} // namespace Zarvo::Sim

#ifdef __SANITIZE_THREAD__
// The HTTP library is not instrumented, so the guards of its static tables go unseen. So does its closing of
// sockets, and its workers' last writes then seem to race with whatever file gets the same descriptor next.
extern "C" [[gnu::weak, gnu::visibility("default")]] const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n"
           "race:httplib::ThreadPool::worker\n";
}
#endif
