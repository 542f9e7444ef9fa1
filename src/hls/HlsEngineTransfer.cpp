#include "hls/HlsEngine.h"
#include "hls/Log.h"
#include "infra/Text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Zarvo::HLS {

namespace {

// Far more than the longest recording's segments need; it stops an endless body from filling the memory.
constexpr size_t kMaxPlaylistSize = size_t{16} << 20;
constexpr long kMaxRedirects = 30;

constexpr int kProbeTimeoutMs = 2000;
/// A paused transfer whose connection looks alive asks its server every so many checks.
constexpr unsigned kChecksPerProbe = 4;

/// Whether a server at the address takes a new connection within a short time.
bool takesConnections(const char* ip, long port)
{
    const addrinfo hints{.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV, .ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (getaddrinfo(ip, std::to_string(port).c_str(), &hints, &found) != 0)
        return true; // Nothing to tell by.
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> address(found, freeaddrinfo);
    const int socket = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return true;
    bool taken = ::connect(socket, found->ai_addr, found->ai_addrlen) == 0;
    if (!taken && errno == EINPROGRESS) {
        pollfd waiting{.fd = socket, .events = POLLOUT};
        int error = 0;
        socklen_t length = sizeof error;
        taken = poll(&waiting, 1, kProbeTimeoutMs) != 1 ||
                (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0);
    }
    ::close(socket);
    return taken;
}

/// Whether the server of the handle's last connection refuses a new one.
bool refusesConnections(CURL* curl)
{
    char* ip = nullptr;
    long port = 0;
    if (curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || !ip || !*ip ||
        curl_easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &port) != CURLE_OK || port <= 0)
        return false;
    return !takesConnections(ip, port);
}

std::string secondsText(std::chrono::milliseconds time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000);
    return text;
}

} // namespace

Http::CurlHandle CHLSClient::makeCurl() const
{
    Http::CurlHandle curl = Http::makeHandle(m_config.timeout);
    if (!curl) {
        HLS_TRACE(ERROR, "curl_easy_init fail!\n");
        return nullptr;
    }
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, wirteDate);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, progressCallback);
    return curl;
}

CHLSClient::Outcome CHLSClient::fetchPlaylist(CURL* curl, CHttpStream& store)
{
    std::string text;
    const Outcome outcome = do_download(curl, m_m3u, {}, &text);
    if (outcome == Outcome::Failed || outcome == Outcome::TimedOut)
        HLS_TRACE(ERROR, "downloadIndex failed,m_m3u=%s,error=%s!\r\n", Infra::maskCredentialsAndQuery(m_m3u).c_str(),
                  copyOfErrorText().c_str());
    if (outcome != Outcome::Done)
        return outcome;

    if (!store.AddIndex(text, m_config.beginTime)) {
        setErrorText(store.isTooLong() ? "the playlist holds more segments than any recording" : "AddIndex fail");
        HLS_TRACE(ERROR, "%s\r\n", copyOfErrorText().c_str());
        return store.isTooLong() ? Outcome::Failed : Outcome::Refused;
    }
    m_duration = store.totalDuration();
    return Outcome::Done;
}

size_t CHLSClient::budgetFor(float seconds)
{
    const double bytes = std::max(0.0, double{seconds}) * kBytesPerSecond;
    return kSlackBytes + static_cast<size_t>(std::min(bytes, 1e18));
}

CHLSClient::Outcome CHLSClient::fetchSegment(const HlsSegment& segment, const ByteRange& range)
{
    // Paused between two segments: the server of the last is asked now and then.
    unsigned checks = 0;
    bool serverGone = false;
    if (!waitOutPause(
            [&] { return serverGone = ++checks % kChecksPerProbe == 0 && refusesConnections(m_curl.get()); })) {
        if (!serverGone)
            return Outcome::Interrupted;
        setErrorText("download[" + Infra::maskCredentialsAndQuery(segmentUrl(m_urlPrefix, segment.uri)) +
                     "]: the server went away while the transfer was paused");
        return Outcome::Failed;
    }
    // A range within the segment, and the segment within its resource.
    const int64_t start = segment.rangeOffset;
    const std::optional<int64_t> end =
        segment.rangeLength ? std::optional(start + *segment.rangeLength - 1) : std::nullopt;
    const ByteRange inResource{start + range.first, range.last ? std::optional(start + *range.last) : end};
    Budget budget{budgetFor(segment.duration), m_deliveryLeft};
    const std::string url = segmentUrl(m_urlPrefix, segment.uri);
    Outcome outcome = Outcome::Cut;
    size_t had = 0;
    for (int tries = 1; outcome == Outcome::Cut; ++tries) {
        size_t delivered = 0;
        const ByteRange rest{inResource.first + int64_t(had), inResource.last};
        // A server that ignores the range of a fetch that resumes sends again all that comes before it.
        outcome = do_download(m_curl.get(), url, rest, nullptr, &budget, &delivered, had == 0 ? 0 : size_t(rest.first));
        had += delivered;
        if (outcome != Outcome::Cut)
            break;
        if (tries == kSegmentTries) {
            setErrorText("segment " + Infra::maskCredentialsAndQuery(segment.uri) + " was cut short " +
                         std::to_string(tries) + " times: " + copyOfErrorText());
            HLS_TRACE(ERROR, "%s\r\n", copyOfErrorText().c_str());
            // A live stream goes on with its next segment. A recording that lost the rest of one is not whole, and
            // is not given as if it were.
            outcome = isLive() ? Outcome::Done : Outcome::Failed;
        } else {
            HLS_TRACE(WARNING, "download[%s] was cut short after %zu bytes; the rest is fetched again\n",
                      Infra::maskCredentialsAndQuery(url).c_str(), had);
        }
    }
    m_deliveryLeft = budget.delivery;
    return outcome;
}

CHLSClient::Outcome CHLSClient::do_download(CURL* curl, const std::string& url, const ByteRange& range,
                                            std::string* indexText, Budget* budget, size_t* delivered, size_t resumedAt)
{
    Transfer transfer{*this, indexText, budget, curl};
    transfer.resent = resumedAt;
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_RANGE, range.text().c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = Http::perform(curl, url);
    // libcurl may report progress while it closes a kept connection, when `transfer` is gone.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    if (delivered)
        *delivered = transfer.delivered;

    const std::string where = "download[" + Infra::maskCredentialsAndQuery(url) + "]: ";
    if (transfer.serverGone) {
        const std::string error = where + "the server went away while the transfer was paused";
        setErrorText(error);
        HLS_TRACE(ERROR, "do_download error[%s]!\r\n", error.c_str());
        return Outcome::Failed;
    }
    if (transfer.interrupted)
        return Outcome::Interrupted;
    if (code == CURLE_OK)
        return Outcome::Done;

    if (transfer.overflowed || transfer.stalled) {
        const std::string error =
            where + (transfer.overflowed && indexText ? "a playlist larger than any recording's"
                     : transfer.overflowed            ? "more bytes than the recording's duration can hold"
                                           : "the server sent next to nothing for " + secondsText(m_stallTime));
        setErrorText(error);
        HLS_TRACE(ERROR, "do_download error[%s]!\r\n", error.c_str());
        return transfer.stalled ? Outcome::TimedOut : Outcome::Failed;
    }
    const std::string error = where + curl_easy_strerror(code);
    setErrorText(error);
    if (code == CURLE_PARTIAL_FILE && delivered)
        return Outcome::Cut;
    // A live playlist goes on as far as it came.
    if (code == CURLE_PARTIAL_FILE && isLive())
        return Outcome::Done;
    HLS_TRACE(ERROR, "do_download error[%s]!\r\n", error.c_str());
    return code == CURLE_OPERATION_TIMEDOUT ? Outcome::TimedOut : Outcome::Failed;
}

// A pause simply holds the thread inside libcurl's callback: no byte is dropped or repeated, TCP slows the server
// down, and a resume takes effect at once.
bool CHLSClient::Transfer::proceed()
{
    const auto before = CTransferState::Clock::now();
    if (!interrupted) {
        interrupted = indexText ? client.m_state.get() == State::DownloadAbort : !client.waitOutPause([this] {
            serverGone = hasLostServer();
            return serverGone;
        });
    }
    // Time spent paused is not the server's.
    windowStart += CTransferState::Clock::now() - before;
    return !interrupted;
}

// A paused transfer reads nothing, so it would hear of its server's end only once resumed. Its server is gone when it
// refuses a new connection: that is asked when the connection has ended, since the server may merely have closed it,
// and now and then besides, since the end of a server that still had bytes to send waits behind them. A server that
// is only slow is not refused.
bool CHLSClient::Transfer::hasLostServer()
{
    // libcurl may not tell the socket of a connection that is in use.
    curl_socket_t socket = CURL_SOCKET_BAD;
    pollfd connection{.events = POLLRDHUP};
    const bool hasEnded = curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
                          socket != CURL_SOCKET_BAD && (connection.fd = socket, poll(&connection, 1, 0) == 1) &&
                          (connection.revents & (POLLRDHUP | POLLHUP | POLLERR));
    if (!hasEnded && ++pausedChecks % kChecksPerProbe != 0)
        return false;
    return refusesConnections(curl);
}

// A server that holds the connection open and sends nothing, or a byte now and then, is given up.
bool CHLSClient::Transfer::keepsUp(curl_off_t received)
{
    const auto now = CTransferState::Clock::now();
    if (now - windowStart < client.m_stallTime)
        return true;
    if (received - windowBytes < kStallBytes) {
        stalled = true;
        return false;
    }
    windowStart = now;
    windowBytes = received;
    return true;
}

size_t CHLSClient::wirteDate(char* data, size_t size, size_t count, void* transfer)
{
    Transfer& current = *static_cast<Transfer*>(transfer);
    const size_t length = size * count;
    if (!current.proceed()) {
        HLS_TRACE(INFO, "CHLSCLient::wirteDate ABORT_CURL\r\n");
        return CURL_WRITEFUNC_ERROR;
    }

    if (current.indexText) {
        if (current.indexText->size() + length > kMaxPlaylistSize) {
            current.overflowed = true;
            return CURL_WRITEFUNC_ERROR;
        }
        current.indexText->append(data, length);
        return length;
    }
    if (current.resent != 0 && !std::exchange(current.statusSeen, true)) {
        constexpr long kPartialContent = 206;
        long status = 0;
        curl_easy_getinfo(current.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == kPartialContent)
            current.resent = 0;
    }
    const size_t resent = std::min(current.resent, length);
    current.resent -= resent;
    data += resent;
    const size_t fresh = length - resent;
    if (fresh == 0)
        return length;

    Budget& budget = *current.budget;
    if (fresh > budget.segment || fresh > budget.delivery) {
        current.overflowed = true;
        return CURL_WRITEFUNC_ERROR;
    }
    budget.segment -= fresh;
    budget.delivery -= fresh;
    current.delivered += fresh;
    const HlsClientConfig& config = current.client.m_config;
    const auto before = CTransferState::Clock::now();
    config.dataCallback(reinterpret_cast<const uint8_t*>(data), fresh, config.userValue, config.owner);
    // Nor is the time that the owner holds the bytes.
    current.windowStart += CTransferState::Clock::now() - before;
    return length;
}

// Called about once a second while nothing arrives, so a stalled transfer can be interrupted too.
int CHLSClient::progressCallback(void* transfer, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    Transfer& current = *static_cast<Transfer*>(transfer);
    return current.proceed() && current.keepsUp(received) ? 0 : 1;
}

} // namespace Zarvo::HLS
