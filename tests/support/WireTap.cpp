/*
 * Sits between an RTSP client and a server on this machine and keeps a copy of what each side
 * sends. One thread accepts a connection, relays it until either side closes, and then takes the
 * next, so a second client waits in the listen queue meanwhile. The bytes land in two watched
 * strings that tests read or wait on from their own threads, and requests are cut out of the
 * client's string on demand.
 */
#include "support/WireTap.h"

#include <arpa/inet.h>
#include <poll.h>

#include <array>
#include <stdexcept>

namespace Zarvo::Test {
namespace {

constexpr int kPollMs = 20;

sockaddr_in addressOf(const std::string& host, int port)
{
    return {AF_INET, htons(static_cast<uint16_t>(port)), {inet_addr(host.c_str())}, {}};
}

/// False once either side has closed.
bool forward(int from, int to, Watched<std::string>& kept)
{
    std::array<char, 16384> buffer;
    const ssize_t size = recv(from, buffer.data(), buffer.size(), 0);
    if (size <= 0)
        return false;
    kept.update([&](std::string& all) { all.append(buffer.data(), size); });
    // A short send counts as a closed side. MSG_NOSIGNAL turns a write to a closed peer into an
    // error, where SIGPIPE would end the test process.
    return send(to, buffer.data(), size, MSG_NOSIGNAL) == size;
}

} // namespace

WireTap::WireTap(const std::string& host, int serverPort) : m_listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address = addressOf(host, 0);
    auto* name = reinterpret_cast<sockaddr*>(&address);
    socklen_t size = sizeof address;
    if (bind(m_listener.get(), name, size) != 0 || listen(m_listener.get(), 4) != 0 ||
        getsockname(m_listener.get(), name, &size) != 0)
        throw std::runtime_error("cannot listen on " + host);
    m_port = ntohs(address.sin_port);
    m_url = "rtsp://" + host + ":" + std::to_string(m_port);
    m_thread = std::jthread([this, serverPort](const std::stop_token& stop) {
        for (;;) {
            const Platform::FileDescriptor client(accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (client.get() < 0)
                return;
            relay(client.get(), serverPort, stop);
        }
    });
}

WireTap::~WireTap()
{
    // Wakes the blocked accept4, which then fails and ends the loop. m_thread is declared last, so
    // it is destroyed first and joins while the listener and the strings still exist; without the
    // shutdown that join would hang.
    shutdown(m_listener.get(), SHUT_RDWR);
}

std::vector<RawMessage> WireTap::requests(std::string_view method) const
{
    const std::string sent = toServer();
    const std::string start = std::string(method) + " rtsp://";
    std::vector<RawMessage> found;
    for (size_t at = sent.find(start); at != std::string::npos; at = sent.find(start, at + 1)) {
        const size_t headEnd = sent.find("\r\n\r\n", at);
        if (headEnd == std::string::npos)
            break;
        RawMessage request{.text = sent.substr(at, headEnd + 4 - at)};
        const std::string length = request.header("Content-Length");
        // A body that is still on its way comes out short, since substr stops at the end of what
        // was kept.
        request.text += sent.substr(headEnd + 4, length.empty() ? 0 : std::stoul(length));
        found.push_back(std::move(request));
    }
    return found;
}

void WireTap::relay(int client, int serverPort, const std::stop_token& stop)
{
    const Platform::FileDescriptor server(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = addressOf("127.0.0.1", serverPort);
    bool open = connect(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    while (open && !stop.stop_requested()) {
        pollfd sides[] = {{client, POLLIN, 0}, {server.get(), POLLIN, 0}};
        poll(sides, std::size(sides), kPollMs);
        // A hangup sets revents too, so forward runs, reads nothing and ends the relay.
        open = (!sides[0].revents || forward(client, server.get(), m_toServer)) &&
               (!sides[1].revents || forward(server.get(), client, m_toClient));
    }
}

} // namespace Zarvo::Test
