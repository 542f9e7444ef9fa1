#pragma once

#include "platform/FileDescriptor.h"
#include "support/Wait.h"

#include <string>

namespace Zarvo::Test {

/// Passes TCP connections, one after another, on to a port of 127.0.0.1, and keeps the bytes. Any thread may call it.
class WireTap {
public:
    /// Listens on a free port of `host`.
    WireTap(const std::string& host, int serverPort);
    ~WireTap();

    /// "rtsp://host:port".
    const std::string& url() const { return m_url; }
    [[nodiscard]] bool waitToServer(std::string_view text) const
    {
        return m_toServer.waitUntil([=](const std::string& all) { return all.find(text) != std::string::npos; });
    }
    std::string toServer() const { return m_toServer.get(); }
    std::string toClient() const { return m_toClient.get(); }

private:
    void relay(int client, int serverPort, const std::stop_token& stop);

    Platform::FileDescriptor m_listener;
    std::string m_url;
    Watched<std::string> m_toServer;
    Watched<std::string> m_toClient;
    std::jthread m_thread;
};

} // namespace Zarvo::Test
