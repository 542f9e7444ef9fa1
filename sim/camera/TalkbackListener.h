#pragma once

#include "platform/FileDescriptor.h"
#include "streamapp/server/StreamApp.h"

#include <list>
#include <thread>

namespace Zarvo::Sim {

/// Stands in for the device's web server: accepts connections on a thread of its own, and hands the server those whose
/// first bytes it wants. That is the only way in for HTTP talkback.
class TalkbackListener {
public:
    /// With port 0 it takes a free one. Throws std::runtime_error when it cannot listen.
    TalkbackListener(StreamApp::IStreamApp& server, int port);
    /// Ends the connections, and waits until the talks have let go of the device.
    ~TalkbackListener();

    int port() const { return m_port; }

private:
    struct Connection {
        Platform::FileDescriptor sock; ///< After the hand-over a duplicate, with which it can be ended.
        std::string head{};
        uint64_t deadlineMs = 0;
        bool handedOver = false;
    };

    void run();
    /// False when there is no more to do with it.
    bool serve(Connection& connection, bool ready);

    StreamApp::IStreamApp& m_server;
    Platform::FileDescriptor m_acceptor;
    int m_port = 0;
    std::list<Connection> m_connections;
    std::thread m_thread;
};

} // namespace Zarvo::Sim
