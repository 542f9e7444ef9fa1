#pragma once

#include "mediabase/Bytes.h"
#include "platform/FileDescriptor.h"
#include "support/Wait.h"

#include <functional>
#include <list>
#include <string>

namespace Zarvo::Test {

struct PeerRequest {
    std::string method; ///< "RTSP/1.0" for the client's answer to a request of the peer's.
    std::string url;
    std::string text;

    /// Empty when there is none.
    std::string header(std::string_view name) const;
};

/// An interleaved packet of the largest size, of random bytes. Every other one is RTP of the video track.
Bytes randomInterleavedPacket(uint32_t round);

/// One client's connection, as a script sees it.
class PeerConnection {
public:
    /// `headers` are whole lines.
    void reply(const PeerRequest& request, int status, const std::string& headers = "", const std::string& body = "");
    /// A notice such as "OffLine:File Over".
    void notify(const std::string& text);
    void send(ByteView bytes);
    void hangUp();

protected:
    explicit PeerConnection(int socket) : m_socket(socket) {}

    const int m_socket;
};

struct PeerScript {
    /// ZVAV frames, sent from PLAY on: pictures on track 0 and A-law sound on track 1.
    std::vector<Bytes> frames;
    std::string videoEncoding = "H264";
    bool realTime = false; ///< Paced by the frames' timestamps, and not as fast as the client reads.
    bool loop = false;
    bool fileOver = false;            ///< The notice "File Over" follows the last frame.
    bool offersPrivateFraming = true; ///< The 32-bit framing, for a client that lets the description decide.
    int sessionTimeout = 60;
    /// Sees each request first, on the connection's thread. True: it has been dealt with.
    std::function<bool(const PeerRequest&, PeerConnection&)> onRequest;
};

/// A device on loopback that speaks the private transports as well as interleaved RTP, and misbehaves as its script
/// says. It pauses, seeks to key pictures, and offers a back channel as track 2 when asked. Any thread may call it.
class ScriptedRtspPeer {
public:
    struct Heard {
        int connections = 0;
        std::vector<PeerRequest> requests;
        /// What came on the back channel: RTP packets, or in the 32-bit framing whole frames.
        std::vector<Bytes> talk;

        std::vector<PeerRequest> all(std::string_view method) const;
    };

    explicit ScriptedRtspPeer(PeerScript script = {});
    ~ScriptedRtspPeer();

    uint16_t port() const { return m_port; }
    /// All of 127.0.0.0/8 reaches it, for callers that treat 127.0.0.1 specially.
    std::string url(const std::string& host = "127.0.0.1") const;

    const Watched<Heard>& heard() const { return m_heard; }
    [[nodiscard]] bool waitForRequests(std::string_view method, size_t count = 1) const;

private:
    class Dialogue;

    void acceptClients();

    const PeerScript m_script;
    Watched<Heard> m_heard;
    Platform::FileDescriptor m_listener;
    uint16_t m_port = 0;
    std::list<Platform::FileDescriptor> m_sockets;
    std::list<std::jthread> m_dialogues;
    std::thread m_acceptor;
};

} // namespace Zarvo::Test
