#pragma once

#include "platform/FileDescriptor.h"
#include "support/RawRtspClient.h"
#include "support/Wait.h"

#include <string>
#include <vector>

namespace Zarvo::Test {

/// Passes TCP connections, one after another, on to a port of 127.0.0.1, and keeps the bytes. Any thread may call it.
class WireTap {
public:
    /// Listens on a free port of `host`.
    WireTap(const std::string& host, int serverPort);
    ~WireTap();

    /// "rtsp://host:port".
    const std::string& url() const { return m_url; }
    uint16_t port() const { return m_port; }
    [[nodiscard]] bool waitToServer(std::string_view text) const
    {
        return m_toServer.waitUntil([=](const std::string& all) { return all.find(text) != std::string::npos; });
    }
    std::string toServer() const { return m_toServer.get(); }
    std::string toClient() const { return m_toClient.get(); }
    /// The client's requests of one method so far, each with its body, in the order sent.
    std::vector<RawMessage> requests(std::string_view method) const;

private:
    void relay(int client, int serverPort, const std::stop_token& stop);

    Platform::FileDescriptor m_listener;
    uint16_t m_port = 0;
    std::string m_url;
    Watched<std::string> m_toServer;
    Watched<std::string> m_toClient;
    std::jthread m_thread;
};

} // namespace Zarvo::Test
