#pragma once

#include "cloud/Certificate.h"
#include "mediabase/Bytes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace Zarvo::Sim {

struct CloudOptions {
    int port = 0;                 ///< 0 takes a free one.
    std::string streamUrl = {};   ///< The camera (see streamAddress); empty when it is offline.
    Bytes recording = {};         ///< ZVAV frames, served as they are under every record id; may be empty.
    std::string playlistUrl = {}; ///< Of a recording served elsewhere, given under every record id instead.
    bool encrypted = false;       ///< The device's abilities include "KREncrypt".
    bool tls = true;              ///< The kit reaches the open API only over TLS; HLS works without.
    bool byteRanges = false;      ///< The recording's segments are parts of one file (see cutIntoHls).
};

/// What goes wrong with a request.
struct CloudFault {
    int status = 0;                       ///< Answer with this HTTP status.
    std::string location = {};            ///< The Location header that goes with `status`.
    std::string businessCode = {};        ///< Refuse an open-API request with this code.
    std::optional<std::string> body = {}; ///< Answer with status 200 and this body.
    std::chrono::milliseconds delay{};    ///< Wait this long first, or until clearFaults().
    std::optional<size_t> cutAfter = {};  ///< Close the connection after so many bytes of the body.
    std::optional<int> times = {}; ///< Met by only so many of the requests that it matches, or by all; then the fault
                                   ///< injected before it for them is met.
    bool ignoresRange = false;     ///< Answer a request for a range of a file with all of it, as some servers do.
};

/// A request as it arrived.
struct CloudRequest {
    std::string target; ///< Path and query.
    std::string range;
    std::string authorization;
    std::string body;
};

/// The cloud service in small, on 127.0.0.1: the open API of docs/open-api.md for one device and any token that is not
/// empty, one recording as HLS, and the relay. It serves from construction to destruction. Any thread may call it.
class Cloud {
public:
    /// Throws std::runtime_error when the port is taken or the recording is not a run of whole ZVAV frames.
    explicit Cloud(CloudOptions options = {});
    ~Cloud();

    int port() const { return m_port; }
    /// "127.0.0.1:port", which is also the relay.
    std::string authority() const;
    std::string url(const std::string& path) const;
    std::string playlistUrl() const;

    /// Writes the certificate that clients must trust. Throws std::runtime_error on failure.
    void writeCaFile(const std::string& path) const;

    /// Serves `content` at `path` and through the relay, in place of what was there.
    void publish(const std::string& path, std::string content);

    /// From now on, requests whose target contains `pattern` meet `fault`. A method's name, ".m3u8" and "segment-1"
    /// are useful patterns. Where several match, the last one injected counts.
    void inject(std::string pattern, CloudFault fault);
    void clearFaults();

    /// The latest requests (a few thousand) whose target contains `pattern`, oldest first.
    std::vector<CloudRequest> requests(const std::string& pattern = {}) const;

private:
    using Content = std::shared_ptr<const std::string>;

    void listen();
    void serve(const httplib::Request& request, httplib::Response& response);
    CloudFault admit(const httplib::Request& request);
    void serveOpenApi(const httplib::Request& request, httplib::Response& response, const CloudFault& fault);
    Content findFile(const httplib::Request& request) const;
    void send(const httplib::Request& request, httplib::Response& response, const Content& content,
              const std::string& type, std::optional<size_t> cutAfter, bool takesRanges = true) const;
    bool waitUntilWritable(int socket) const;

    CloudOptions m_options;
    bool m_hasRecording = false;
    int m_port = 0;
    Certificate m_certificate;

    mutable std::mutex m_mutex;
    std::condition_variable m_faultsCleared;
    std::map<std::string, Content> m_files;
    std::vector<std::pair<std::string, CloudFault>> m_faults;
    uint64_t m_clearCount = 0;
    std::deque<CloudRequest> m_requests;
    bool m_stopping = false;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

} // namespace Zarvo::Sim
