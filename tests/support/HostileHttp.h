// A web server that misbehaves, and the recordings that it serves without ever giving one.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Zarvo::Test {

/// A web server on loopback that answers each request as `answer` says, on the connection's own thread, until it is
/// destroyed. `answer` gets the request's path and a socket that is closed when it returns.
class HostileServer {
public:
    using Answer = std::function<void(const std::string& path, int socket, const std::atomic<bool>& ending)>;

    explicit HostileServer(Answer answer) : m_answer(std::move(answer))
    {
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        socklen_t length = sizeof(address);
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (m_listener < 0 || ::bind(m_listener, generic, length) != 0 || ::listen(m_listener, SOMAXCONN) != 0 ||
            ::getsockname(m_listener, generic, &length) != 0)
            throw std::runtime_error("the server cannot listen");
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] {
            for (int socket; (socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                const std::lock_guard lock(m_mutex);
                m_sockets.push_back(socket);
                m_connections.emplace_back([this, socket] { serve(socket); });
            }
        });
    }

    ~HostileServer()
    {
        m_ending = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        const std::lock_guard lock(m_mutex);
        for (const int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
        for (std::thread& connection : m_connections)
            connection.join();
        for (const int socket : m_sockets)
            ::close(socket);
        ::close(m_listener);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    /// Sends what it can; false once the client has gone or the server ends.
    static bool send(int socket, std::string_view bytes, const std::atomic<bool>& ending)
    {
        return !ending && ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    static std::string head(size_t length = 0)
    {
        return "HTTP/1.1 200 OK\r\nConnection: close\r\n" +
               (length ? "Content-Length: " + std::to_string(length) + "\r\n" : std::string()) + "\r\n";
    }

private:
    void serve(int socket)
    {
        std::string request;
        char buffer[4096];
        for (ssize_t got;
             request.find("\r\n\r\n") == std::string::npos && (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
            request.append(buffer, size_t(got));
        const size_t start = request.find(' ') + 1;
        m_answer(request.substr(start, request.find(' ', start) - start), socket, m_ending);
        ::shutdown(socket, SHUT_RDWR);
    }

    const Answer m_answer;
    const int m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t m_port = 0;
    std::atomic<bool> m_ending = false;
    std::mutex m_mutex;
    std::list<int> m_sockets;
    std::list<std::thread> m_connections;
    std::thread m_acceptor;
};

/// Sends `bytes` one at a time, a second apart.
inline void trickle(int socket, std::string_view bytes, const std::atomic<bool>& ending)
{
    for (const char byte : bytes) {
        if (!HostileServer::send(socket, {&byte, 1}, ending))
            return;
        for (int tick = 0; tick < 10 && !ending; ++tick)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

/// A recording's server that sends what no recording is, or sends it too slowly.
struct HostileRecording {
    enum class Fault { MoreThanItsDuration, Stalls, LargePlaylist, ManySegments };

    const char* what;
    /// Each answers one request on the socket. `segments` goes before the names of the playlist's segments.
    std::function<void(const std::string& segments, int socket, const std::atomic<bool>& ending)> playlist;
    std::function<void(int socket, const std::atomic<bool>& ending)> segment;
    Fault fault;
    /// The length that the playlist tells, which its segments' bytes exceed.
    double seconds = 0;
    /// What it sends of its segments before it stalls.
    size_t bytesBeforeStall = 0;
};

inline std::vector<HostileRecording> hostileRecordings()
{
    using Server = HostileServer;
    using enum HostileRecording::Fault;
    const std::string noise(64 << 10, 'z');
    const auto listOf = [](int count, const char* duration) {
        return [=](const std::string& segments, int s, auto& e) {
            std::string list;
            for (int segment = 0; segment < count; ++segment)
                list += std::string("#EXTINF:") + duration + "\n" + segments + "seg\n";
            Server::send(s, Server::head(list.size()) + list, e);
        };
    };
    const auto shortList = listOf(1, "1");
    return {
        {"a segment that never ends", shortList,
         [=](int s, auto& e) {
             for (Server::send(s, Server::head(), e); Server::send(s, noise, e);) {
             }
         },
         MoreThanItsDuration, 1},
        // The durations add up to about a second in single precision.
        {"a hundred thousand segments a second long in all", listOf(100'000, "0.00001"),
         [=](int s, auto& e) { Server::send(s, Server::head(noise.size()) + noise, e); }, MoreThanItsDuration, 1.1},
        {"a playlist that never ends",
         [](const std::string& segments, int s, auto& e) {
             const std::string lines = "#EXTINF:1\n" + segments + "seg\n";
             for (Server::send(s, Server::head(), e); Server::send(s, lines, e);) {
             }
         },
         nullptr, LargePlaylist},
        {"more segments than a recording of four days", listOf(200'001, "1"), nullptr, ManySegments},
        {"a segment that stops while its connection stays open", shortList,
         [](int s, auto& e) {
             Server::send(s, Server::head(1 << 20) + "0123456789", e);
             while (!e)
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
         },
         Stalls, 0, 10},
        {"a playlist sent a byte a second",
         [](const std::string& segments, int s, auto& e) {
             const std::string list = "#EXTINF:1\n" + segments + "seg\n";
             trickle(s, Server::head(list.size()) + list, e);
         },
         nullptr, Stalls},
        {"a segment sent a byte a second", shortList,
         [=](int s, auto& e) { trickle(s, Server::head(100) + noise.substr(0, 100), e); }, Stalls},
    };
}

} // namespace Zarvo::Test
