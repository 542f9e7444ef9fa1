// A server's side of a dialogue for a client session that plays whatever it is offered, over each of the client's
// transports on TCP, as its length picks. The input is the server's bytes in pieces split at form feeds: piece n goes
// out once the client has sent n + 1 requests, or has been quiet for a while. The session ends when the server hangs
// up, or at the watchdog's ticks.

#include "infra/Print.h"
#include "netframework/NetThread.h"
#include "streamapp/StreamAppComponents.h"
#include "streamapp/client/SessionAliveTimer.h"
#include "streamapp/client/StreamClientWrapper.h"
#include "streamsvr/util/LogPrinter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

using namespace Zarvo;
using namespace Zarvo::StreamApp;

namespace {

struct Session {
    StreamClientHandle handle = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    size_t frames = 0;

    void end()
    {
        const std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    }
};

int onData(const char* data, int length, void* user)
{
    if (!data || length <= 0)
        std::abort();
    const std::lock_guard lock(static_cast<Session*>(user)->mutex);
    ++static_cast<Session*>(user)->frames;
    return 0;
}

void onState(int code, void* user)
{
    Session& session = *static_cast<Session*>(user);
    if (code == streamClientReady) {
        for (int index = 0; index < stream_client_get_media_count(session.handle); ++index)
            stream_client_setup_media(session.handle, index);
        const StreamClientPlayInfo play;
        stream_client_play(session.handle, &play);
    } else if (code == streamClientFailed || code == streamClientUnavailable) {
        session.end();
    }
}

/// A listener on loopback, for the whole run.
int listener()
{
    static const int socket = [] {
        const int made = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        if (::bind(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(made, 16) != 0)
            std::abort();
        return made;
    }();
    return socket;
}

std::pair<int, int> connectedPair()
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener(), reinterpret_cast<sockaddr*>(&address), &length);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0)
        std::abort();
    return {client, ::accept4(listener(), nullptr, nullptr, SOCK_CLOEXEC)};
}

/// Counts the client's requests, waiting up to `quiet` for more than `seen` of them.
size_t awaitRequests(int server, std::string& heard, size_t seen, std::chrono::milliseconds quiet)
{
    constexpr std::string_view kRequestLineEnd = " RTSP/1.0\r\n";
    const auto count = [&] {
        size_t requests = 0;
        for (size_t at = heard.find(kRequestLineEnd); at != std::string::npos; at = heard.find(kRequestLineEnd, at + 1))
            ++requests;
        return requests;
    };
    size_t requests = count();
    for (pollfd ready{server, POLLIN, 0}; requests <= seen && ::poll(&ready, 1, int(quiet.count())) > 0;) {
        char buffer[4096];
        const ssize_t got = ::recv(server, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            break;
        heard.append(buffer, size_t(got));
        requests = count();
    }
    return requests;
}

void sendAll(int server, std::string_view bytes)
{
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t done = ::send(server, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done <= 0)
            return;
        sent += size_t(done);
    }
}

void play(std::string_view input, int transport)
{
    using namespace std::chrono_literals;
    Session session;
    const StreamClientCallbacks callbacks{onData, onState};
    session.handle = stream_client_create(&callbacks, &session);
    const auto [client, server] = connectedPair();
    StreamClientStartInfo info{.transport = transport, .socket = client};
    const std::string_view url = "rtsp://127.0.0.1/cam/realmonitor?channel=1&subtype=0";
    url.copy(info.url, sizeof info.url - 1);
    if (stream_client_start(session.handle, &info) == 0) {
        std::string heard;
        size_t piece = 0;
        for (size_t start = 0; start <= input.size(); ++piece) {
            const size_t end = std::min(input.find('\f', start), input.size());
            awaitRequests(server, heard, piece, 5ms);
            sendAll(server, input.substr(start, end - start));
            start = end + 1;
        }
        awaitRequests(server, heard, piece, 5ms);
        ::shutdown(server, SHUT_WR);
        std::unique_lock lock(session.mutex);
        if (!session.changed.wait_for(lock, 100ms, [&] { return session.ended; })) {
            // What is left is for the watchdog.
            lock.unlock();
            CSessionAliveTimer::injectTick();
            CSessionAliveTimer::injectTick();
            lock.lock();
            session.changed.wait_for(lock, 2s, [&] { return session.ended; });
        }
    }
    stream_client_stop(session.handle);
    stream_client_destroy(session.handle);
    ::close(server);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        StreamSvr::CLogPrinter::instance().setStdoutOutput(false);
        StreamSvr::CLogPrinter::instance().setLevel(StreamSvr::LogLevel::Error);
        Infra::setPrintLevel(Infra::PrintLevel::Off);
        NetFramework::StartThreadPool(4);
        InitStreamAppComponentLibrary();
        CSessionAliveTimer::useInjectedTicks();
        return true;
    }();
    (void)started;
    // The length picks the transport, so that each case is played one way, and always the same.
    constexpr int kTransports[] = {streamClientTcp, streamClientTcpStandardRtp, streamClientTcpZvavOverRtp};
    play({reinterpret_cast<const char*>(data), size}, kTransports[size % std::size(kTransports)]);
    return 0;
}
