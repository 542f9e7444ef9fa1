#pragma once

#include "netframework/NetHandler.h"
#include "netframework/NetThread.h"
#include "netframework/SockAcceptor.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <functional>
#include <string>

namespace Zarvo::NetFramework {

using Test::eventually;
using Test::Watched;

inline CSockAddrIPv4 loopback(uint16_t port = 0)
{
    return {INADDR_LOOPBACK, port};
}

inline CSockAddrStorage addressOf(const CSock& sock)
{
    CSockAddrStorage address;
    EXPECT_EQ(sock.GetLocalAddr(address), 0);
    return address;
}

inline bool becomes(const CSock& sock, short events)
{
    pollfd watched = {.fd = sock.GetHandle(), .events = events, .revents = 0};
    return ::poll(&watched, 1, static_cast<int>(Test::kPatience.count())) == 1;
}

/// What one Recv gives, or "<failed>".
template <typename Sock>
std::string receive(Sock& sock, size_t room = 65536)
{
    std::string bytes(room, '\0');
    const int size = sock.Recv({reinterpret_cast<uint8_t*>(bytes.data()), room});
    return size < 0 ? "<failed>" : bytes.substr(0, size);
}

/// Both ends of a TCP connection on loopback.
struct Connection {
    Connection()
    {
        CSockAcceptor listener;
        EXPECT_EQ(listener.Open(loopback()), 0);
        EXPECT_EQ(client.Connect(addressOf(listener)), 0);
        EXPECT_TRUE(becomes(listener, POLLIN));
        EXPECT_EQ(listener.Accept(server), 0);
    }

    CSockStream client;
    CSockStream server;
};

/// A handler whose slots the test supplies, and which notes their names. It closes at the end of its scope.
class Probe final : public CNetHandler {
public:
    using Calls = std::vector<std::string>;

    Probe() { EXPECT_EQ(StartThreadPool(4, true), 0); }

    ~Probe() override
    {
        Close();
        EXPECT_TRUE(closes.waitFor(1));
    }

    [[nodiscard]] bool waitForCalls(size_t count) const
    {
        return calls.waitUntil([&](const Calls& made) { return made.size() >= count; });
    }

    /// Gets the name of a socket or timer slot and its argument, and gives its result.
    std::function<int(const std::string& slot, int key)> onEvent;
    std::function<void(int fromId, int message, int attach)> onMessage;
    Watched<Calls> calls;
    Watched<int> closes;

private:
    int handle_input(int fd) override { return note("input", fd); }
    int handle_output(int fd) override { return note("output", fd); }
    int handle_exception(int fd) override { return note("exception", fd); }
    int handle_input_timeout(int fd) override { return note("input timeout", fd); }
    int handle_output_timeout(int fd) override { return note("output timeout", fd); }
    int handle_exception_timeout(int fd) override { return note("exception timeout", fd); }
    int64_t handle_timeout(int timerId) override { return note("timer", timerId); }

    int handle_message(int fromId, int message, int attach) override
    {
        onMessage(fromId, message, attach);
        return 0;
    }

    int handle_close(CNetHandler* /*self*/) override
    {
        closes.update([](int& count) { ++count; });
        return 0;
    }

    int note(const std::string& slot, int key)
    {
        const int result = onEvent ? onEvent(slot, key) : 0;
        calls.update([&](Calls& made) { made.push_back(slot); });
        return result;
    }
};

/// Returns when the reactor has served a 10 ms timer five times: time enough for a call that ought not to come.
inline void letReactorRun()
{
    Probe clock;
    clock.CreateTimer(10'000);
    EXPECT_TRUE(clock.waitForCalls(5));
}

} // namespace Zarvo::NetFramework
