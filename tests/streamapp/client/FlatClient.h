#pragma once

#include "mediabase/Zvav.h"
#include "netframework/NetHandler.h"
#include "streamapp/client/RtspClientSession.h"
#include "streamapp/client/StreamClientWrapper.h"
#include "support/Wait.h"

#include <functional>
#include <map>

namespace Zarvo::Test {

using States = std::vector<int>;
using Frames = std::vector<Bytes>;

/// Starts the reactor and registers the components. Sessions' timers then tick only when a test injects it.
void prepareClients();

/// The bodies of the pictures, or of the sound, one after another.
Bytes videoOf(const Frames& frames);
Bytes audioOf(const Frames& frames);

/// A ZVAV frame of A-law samples.
Bytes talkFrame(ByteView samples, uint16_t timestamp);

struct ClientOptions {
    int transport = StreamApp::streamClientTcp;
    int mode = StreamApp::streamClientLive;
    std::string psk;
    float start = 0;
    /// These run inside the callbacks, after the event has been noted.
    std::function<void(int)> onState;
    std::function<void()> onData;
};

/// A handle of the flat API that plays as soon as it is ready, and notes what its callbacks get.
class FlatClient {
public:
    explicit FlatClient(ClientOptions options = {});
    ~FlatClient();

    int start(const std::string& url, int socket = 0);
    int play(float start);

    /// The states so far, once `code` is among them `count` times or patience has run out.
    States statesUntil(int code, int count = 1) const;
    /// The same for the frames, once there are `count`.
    Frames framesUntil(size_t count) const;

    StreamApp::StreamClientHandle handle;
    Watched<States> states;
    Watched<Frames> frames;

private:
    const ClientOptions m_options;
};

/// The owner of a bare session: notes its messages and their codes.
class SessionOwner : public NetFramework::CNetHandler {
public:
    SessionOwner(StreamApp::TransportProtocol protocol, const std::string& url);
    ~SessionOwner() override;

    /// The code that came with the message.
    std::optional<int> waitFor(StreamApp::RtspClientMsg message) const;

    std::shared_ptr<StreamApp::CRtspClientSession> session;

private:
    int handle_message(int fromId, int message, int code) override;
    int handle_close(CNetHandler* self) override;

    Watched<std::map<int, int>> m_codes;
    Watched<bool> m_closed;
};

} // namespace Zarvo::Test
