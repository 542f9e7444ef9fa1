/*
 * Accepts TCP connections and reads the start of each until the server takes or refuses it. run()
 * polls the listening socket and the connections on one thread, and serve() decides whether each
 * one stays in the list. That thread owns the list while it runs, so the destructor joins it
 * before ending the connections.
 */
#include "camera/TalkbackListener.h"

#include "infra/Time.h"
#include "netframework/SockAcceptor.h"
#include "streamapp/talkback/Talkback.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Zarvo::Sim {

using StreamApp::IStreamApp;

namespace {

constexpr size_t kMaxHeadLength = 2048;
constexpr int kHeadTimeoutMs = 5000;

} // namespace

TalkbackListener::TalkbackListener(IStreamApp& server, int port) : m_server(server)
{
    NetFramework::CSockAcceptor acceptor;
    NetFramework::CSockAddrIPv4 address(INADDR_ANY, static_cast<uint16_t>(port));
    if (acceptor.Open(address) < 0 || acceptor.GetLocalAddr(address) < 0)
        throw std::runtime_error("cannot listen on port " + std::to_string(port) + ": " + std::strerror(errno));
    m_port = address.GetPort();
    m_acceptor = Platform::FileDescriptor(acceptor.Detach());
    m_thread = std::thread(&TalkbackListener::run, this);
}

TalkbackListener::~TalkbackListener()
{
    ::shutdown(m_acceptor.get(), SHUT_RDWR);
    m_thread.join();
    for (const Connection& connection : m_connections)
        ::shutdown(connection.sock.get(), SHUT_RDWR);
    while (StreamApp::talkbackSessionCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TalkbackListener::run()
{
    for (;;) {
        // A connection that was handed over is watched only for its end.
        std::vector<pollfd> watched{{m_acceptor.get(), POLLIN, 0}};
        for (const Connection& connection : m_connections)
            watched.push_back({connection.sock.get(), static_cast<short>(connection.handedOver ? 0 : POLLIN), 0});
        ::poll(watched.data(), watched.size(), kHeadTimeoutMs);
        // The destructor's shutdown of the listening socket shows up here and ends the thread.
        if (watched.front().revents & POLLHUP)
            return;

        // The first entry is the listening socket, and the others match the list in order, which
        // is why a new connection is added only afterwards.
        auto state = watched.begin();
        m_connections.remove_if([&](Connection& connection) { return !serve(connection, (++state)->revents != 0); });
        if (const int sock = ::accept4(m_acceptor.get(), nullptr, nullptr, SOCK_CLOEXEC); sock >= 0) {
            m_connections.push_back(
                {.sock = Platform::FileDescriptor(sock), .deadlineMs = Infra::CTime::elapsedMs() + kHeadTimeoutMs});
        }
    }
}

bool TalkbackListener::serve(Connection& connection, bool ready)
{
    // poll() reports errors and hang-ups even when asked for no events, so here `ready` means that
    // the connection has ended.
    if (connection.handedOver)
        return !ready;
    if (!ready)
        return Infra::CTime::elapsedMs() < connection.deadlineMs;

    std::array<char, kMaxHeadLength> buffer{};
    const ssize_t count =
        ::recv(connection.sock.get(), buffer.data(), kMaxHeadLength - connection.head.size(), MSG_DONTWAIT);
    // When 2048 bytes have brought no verdict, recv() is asked for 0 bytes and returns 0, which
    // drops the connection just as an end by the client does.
    if (count <= 0)
        return false;
    connection.head.append(buffer.data(), static_cast<size_t>(count));
    if (const int verdict = m_server.checkStream(connection.head); verdict != IStreamApp::kTaken)
        return verdict == IStreamApp::kUndecided;
    connection.handedOver = true;
    // The server gets a duplicate of the socket, and the bytes already read, which it could not
    // receive again.
    return m_server.addNewConnect(::fcntl(connection.sock.get(), F_DUPFD_CLOEXEC, 0), connection.head) == 0;
}

} // namespace Zarvo::Sim
