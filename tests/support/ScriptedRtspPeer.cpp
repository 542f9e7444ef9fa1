/*
 * Acts an RTSP device for tests: it accepts clients on loopback, runs a Dialogue on a thread for
 * each, and records what they send in m_heard. A Dialogue reads and sends on that one thread, as
 * poll waits for input no longer than the next frame allows. A request goes to the script's
 * onRequest first, and to answer unless that has dealt with it. Clients should send DESCRIBE,
 * SETUP and then PLAY, since the first PLAY builds the packetiser from the stored description,
 * channels and framing.
 */
#include "support/ScriptedRtspPeer.h"

#include "infra/Text.h"
#include "mediabase/Zvav.h"
#include "streamsvr/media/transformat/TransformatZV.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/protocol/InterleaveHeader.h"

#include <arpa/inet.h>
#include <poll.h>

#include <stdexcept>

namespace Zarvo::Test {

Bytes randomInterleavedPacket(uint32_t round)
{
    // Four bytes of header and the most that a 16-bit length can express, written below as FF FF.
    Bytes packet(4 + 65535);
    uint32_t state = round * 2654435761u + 1;
    // Takes the top byte of the state, as the low bits of such a generator repeat after short
    // periods. The same round gives the same packet, so a failure can be repeated.
    for (uint8_t& byte : packet)
        byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    packet[0] = '$';
    packet[1] = 0;
    packet[2] = packet[3] = 0xFF;
    // Now and then as RTP of the track, so that the depacketiser sees it.
    packet[4] = round % 2 ? 0x80 : packet[4];
    // Payload type 96 is the one the description gives to video. The marker bit stays random.
    packet[5] = round % 2 ? 96 | (packet[5] & 0x80) : packet[5];
    return packet;
}

using namespace StreamSvr;
using Clock = std::chrono::steady_clock;

namespace {

// These numbers are the trackID in the description and the index into m_channels alike.
constexpr int kVideoTrack = 0;
constexpr int kAudioTrack = 1;
constexpr int kTalkTrack = 2;

uint32_t ssrcOf(int track)
{
    return 0xCAFE0000 + track;
}

// `head` must end with a line break. Without a body only the blank line follows, and no Content
// headers.
std::string withBody(const std::string& head, const std::string& type, const std::string& body)
{
    if (body.empty())
        return head + "\r\n";
    return head + "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

/// The number behind `key`, or `otherwise`.
double numberAfter(const std::string& text, std::string_view key, double otherwise)
{
    // strtod skips blanks and stops at the first character that is no part of a number:
    // "npt=12.5-" gives 12.5. A key with no number behind it, as in "npt=now-", gives 0 and not
    // `otherwise`.
    const size_t at = text.find(key);
    return at == std::string::npos ? otherwise : std::strtod(text.c_str() + at + key.size(), nullptr);
}

// Throws for a frame without a valid header. On a dialogue's thread nothing catches that, which
// would end the process, so a script's frames must be well formed.
MediaBase::ZVAVFrameHeader headerOf(const Bytes& frame)
{
    return MediaBase::parseZVAVHeader(frame).value();
}

} // namespace

std::string PeerRequest::header(std::string_view name) const
{
    const std::string key = "\r\n" + std::string(name) + ": ";
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return "";
    const size_t start = at + key.size();
    return text.substr(start, text.find("\r\n", start) - start);
}

void PeerConnection::reply(const PeerRequest& request, int status, const std::string& headers, const std::string& body)
{
    // The client's CSeq is sent back, so that it can match the reply to its request.
    const std::string head =
        "RTSP/1.0 " + std::to_string(status) + " Status\r\nCSeq: " + request.header("CSeq") + "\r\n";
    send(asBytes(withBody(head + headers, "application/sdp", body)));
}

void PeerConnection::notify(const std::string& text)
{
    // This is a request of the peer's own, so the client's answer comes back through takeRequest
    // with "RTSP/1.0" as its method.
    send(asBytes(withBody("GET_PARAMETER rtsp://peer/ RTSP/1.0\r\nCSeq: 1\r\n", "text/parameters", text)));
}

void PeerConnection::send(ByteView bytes)
{
    ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void PeerConnection::hangUp()
{
    ::shutdown(m_socket, SHUT_RDWR);
}

// Its state belongs to the connection's thread and has no lock. Only m_heard is shared with other
// threads, through Watched.
class ScriptedRtspPeer::Dialogue : public PeerConnection {
public:
    Dialogue(int socket, ScriptedRtspPeer& peer)
        : PeerConnection(socket), m_script(peer.m_script), m_heard(peer.m_heard)
    {
        uint64_t time = 0;
        for (const Bytes& frame : m_script.frames) {
            const auto first = headerOf(m_script.frames.front()).timestamp;
            // Unwraps the timestamps, of which only the low 16 bits count. After a first frame at
            // 65000, one at 100 gives 100 - 65000 = -64900, which is 636 in 16 bits, so it lies
            // 636 ms later. Neighbours must be less than 65536 ms apart, and a step back would
            // count as a long step forward.
            m_times.push_back(time += static_cast<uint16_t>(headerOf(frame).timestamp - first - time));
        }
    }

    void run()
    {
        for (pollfd readable{m_socket, POLLIN, 0};;) {
            // Waiting input wins even when a frame is due, so a PAUSE is heard while frames go out
            // at full speed.
            if (::poll(&readable, 1, msUntilNextFrame()) == 0)
                sendNextFrame();
            else if (!receive())
                return;
        }
    }

private:
    bool receive()
    {
        char buffer[4096];
        const ssize_t size = ::recv(m_socket, buffer, sizeof(buffer), 0);
        if (size <= 0)
            return false;
        m_input.append(buffer, size);
        // One read may hold several units, or part of one. Taking 0 bytes means that the rest has
        // yet to come, and what is there stays in m_input.
        while (const size_t taken = m_input.starts_with('$') ? takePacket() : takeRequest())
            m_input.erase(0, taken);
        return true;
    }

    size_t takePacket()
    {
        // Only the private interleaved framing has its own header; RTP and ZV/RTP/TCP share the
        // usual one.
        return m_framing == SessionPacketType::ZvavInterleaved ? takePacket<ZVInterleaveHeader>()
                                                               : takePacket<RtspInterleaveHeader>();
    }

    template <typename Header>
    size_t takePacket()
    {
        const ByteView input = asBytes(m_input);
        const auto header = Header::read(input);
        if (!header || input.size() < Header::kSize + header->length)
            return 0;
        // Packets on other channels are consumed but not recorded. The payload is copied, because
        // m_input is erased afterwards.
        if (header->channel == m_channels[kTalkTrack])
            m_heard.update(
                [&](Heard& heard) { heard.talk.push_back(copyOf(input.subspan(Header::kSize, header->length))); });
        return Header::kSize + header->length;
    }

    size_t takeRequest()
    {
        const size_t headEnd = m_input.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return 0;
        // The size includes the body, so a request is handled only when it has arrived whole.
        const size_t size = headEnd + 4 + size_t(numberAfter(m_input.substr(0, headEnd), "Content-Length:", 0));
        if (m_input.size() < size)
            return 0;
        // The method ends at the first space and the URL at the second. For an answer, "RTSP/1.0
        // 200 OK", that makes the URL "200".
        const size_t url = m_input.find(' ') + 1;
        const PeerRequest request{m_input.substr(0, url - 1), m_input.substr(url, m_input.find(' ', url) - url),
                                  m_input.substr(0, size)};
        // Recorded before it is answered, so a test that has the reply also finds the request in
        // m_heard.
        m_heard.update([&](Heard& heard) { heard.requests.push_back(request); });
        if (!m_script.onRequest || !m_script.onRequest(request, *this))
            answer(request);
        return size;
    }

    void answer(const PeerRequest& request)
    {
        const std::string& method = request.method;
        if (method == "OPTIONS")
            return reply(request, 200, "Public: OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN\r\n");
        // A Require header of whatever content brings the back channel into the description, which
        // is kept for the packetiser.
        if (method == "DESCRIBE")
            return reply(request, 200, "", m_sdp = describe(!request.header("Require").empty()));
        if (method == "SETUP")
            return setUp(request);
        // Without a Range the position is -1, which resumes where PAUSE stopped. The reply still
        // precedes the first frame, since run sends frames only after this returns.
        if (method == "PLAY")
            play(numberAfter(request.header("Range"), "npt=", -1));
        else if (method == "PAUSE" || method == "TEARDOWN")
            m_playing = false;
        // An answer to the peer's own request must not be answered in turn.
        if (method != "RTSP/1.0")
            reply(request, 200);
    }

    std::string describe(bool backChannel)
    {
        std::string sdp = "v=0\r\no=- 0 0 IN IP4 0.0.0.0\r\ns=Peer\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n";
        if (m_script.offersPrivateFraming)
            sdp += "a=packetization-supported:ZV\r\n";
        sdp += "m=video 0 RTP/AVP 96\r\na=control:trackID=0\r\na=rtpmap:96 " + m_script.videoEncoding +
               "/90000\r\na=recvonly\r\n"
               "m=audio 0 RTP/AVP 8\r\na=control:trackID=1\r\na=rtpmap:8 PCMA/8000\r\na=recvonly\r\n";
        if (backChannel)
            sdp += "m=audio 0 RTP/AVP 8\r\na=control:trackID=2\r\na=rtpmap:8 PCMA/8000\r\na=sendonly\r\n";
        return sdp;
    }

    void setUp(const PeerRequest& request)
    {
        const std::string transport = request.header("Transport");
        const auto track = int(numberAfter(request.url, "trackID=", -1));
        const auto channel = int(numberAfter(transport, "interleaved=", -1));
        // A transport without interleaved channels, such as UDP, is refused with 461. The check on
        // the track also keeps the index into m_channels in range.
        if (channel < 0 || track < kVideoTrack || track > kTalkTrack)
            return reply(request, 461);

        const std::string profile = transport.substr(0, transport.find(';'));
        m_channels[track] = channel;
        // The framing holds for the whole connection, so the last SETUP decides. An unknown
        // profile counts as RTP.
        m_framing = profile == "ZV/AVP/TCP"   ? SessionPacketType::ZvavInterleaved
                    : profile == "ZV/RTP/TCP" ? SessionPacketType::ZvavOverRtp
                                              : SessionPacketType::Rtp;
        reply(request, 200,
              Infra::formatString("Session: 4711;timeout=%d\r\nTransport: %s;unicast;interleaved=%d-%d;ssrc=%08X\r\n",
                                  m_script.sessionTimeout, profile.c_str(), channel, channel + 1, ssrcOf(track)));
    }

    void play(double seconds)
    {
        // Built once and kept over later PLAYs and loops, so a SETUP after the first PLAY does not
        // change its channels.
        if (isRtp(m_framing) && !m_packetiser) {
            m_packetiser.emplace(m_framing);
            for (const int track : {kVideoTrack, kAudioTrack})
                m_packetiser->setTrack(track, m_channels[track]);
            m_packetiser->setParameter({m_sdp, 0});
        }
        // Finds the last key picture at or before the position: with key pictures at 0 and 2000
        // ms, 2.5 seconds starts at 2000. The first frame qualifies whatever its kind. A negative
        // position ends the loop at once and leaves m_next alone.
        for (size_t index = 0; index < m_times.size() && double(m_times[index]) <= seconds * 1000; ++index) {
            if (index == 0 || headerOf(m_script.frames[index]).isKeyPicture())
                m_next = index;
        }
        m_playing = m_next < m_times.size();
        // Puts the origin back by the frame's own time, so it is due now. Starting at 2000 ms, the
        // frame of 2040 ms follows 40 ms later.
        if (m_playing)
            m_origin = Clock::now() - std::chrono::milliseconds(m_times[m_next]);
    }

    /// -1 when there is none.
    int msUntilNextFrame() const
    {
        // For poll, 0 means not to wait and -1 to wait for input without end.
        if (!m_playing || !m_script.realTime)
            return m_playing ? 0 : -1;
        const auto wait = m_origin + std::chrono::milliseconds(m_times[m_next]) - Clock::now();
        // Rounded up, so that a remaining 0.4 ms waits 1 ms and the frame is not early. An overdue
        // frame must give 0, as a negative timeout would wait for ever.
        return std::max(int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()), 0);
    }

    void sendNextFrame()
    {
        sendFrame(m_script.frames[m_next], m_times[m_next]);
        m_playing = ++m_next < m_times.size();
        // Looping takes precedence, so with both set the notice is not sent. Times start again
        // from 0.
        if (!m_playing && m_script.loop)
            play(0);
        else if (!m_playing && m_script.fileOver)
            notify("OffLine:File Over");
    }

    void sendFrame(const Bytes& bytes, uint64_t timeMs)
    {
        const auto header = headerOf(bytes);
        const int track = header.type == MediaBase::ZVAVFrameType::Audio ? kAudioTrack : kVideoTrack;
        // A frame of a track that was not set up is passed over, though in real time its turn is
        // still waited for.
        if (m_channels[track] < 0)
            return;
        CMediaFrame frame = CMediaFrame::copyOf(bytes);
        frame.setTimestamp(timeMs);
        frame.setFrameType(track == kAudioTrack    ? FrameKind::kAudio
                           : header.isKeyPicture() ? FrameKind::kKey
                                                   : FrameKind::kPredicted);

        // With no packetiser the frame goes out whole, behind a header with a 32-bit length.
        if (!m_packetiser) {
            Bytes packet;
            MediaBase::ByteWriter out(packet);
            ZVInterleaveHeader{.channel = uint8_t(m_channels[track]), .length = uint32_t(frame.size())}.write(out);
            append(packet, frame.bytes());
            send(packet);
        } else if (m_packetiser->inputFrame(track, frame) == ITransformat::kOutputReady) {
            // One frame may yield several packets, which are all fetched before the next frame
            // goes in.
            for (CMediaFrame packets; m_packetiser->outputFrame(track, packets) == 0;)
                send(packets.bytes());
        }
    }

    // Both refer to members of the peer, which it destroys only after joining this thread.
    const PeerScript& m_script;
    Watched<Heard>& m_heard;
    std::vector<uint64_t> m_times; ///< Of the frames, in milliseconds from the first.

    std::string m_input;
    std::string m_sdp;
    SessionPacketType m_framing = SessionPacketType::Rtp;
    // Indexed by track; -1 until SETUP names a channel.
    std::array<int, 3> m_channels{-1, -1, -1};
    std::optional<CTransformatZV> m_packetiser;
    bool m_playing = false;
    size_t m_next = 0;
    Clock::time_point m_origin;
};

std::vector<PeerRequest> ScriptedRtspPeer::Heard::all(std::string_view method) const
{
    std::vector<PeerRequest> found = requests;
    std::erase_if(found, [&](const PeerRequest& request) { return request.method != method; });
    return found;
}

ScriptedRtspPeer::ScriptedRtspPeer(PeerScript script)
    : m_script(std::move(script)), m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    constexpr std::string_view kLoopback = "lo";
    sockaddr_in address{.sin_family = AF_INET};
    socklen_t length = sizeof(address);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (::setsockopt(m_listener.get(), SOL_SOCKET, SO_BINDTODEVICE, kLoopback.data(), kLoopback.size()) != 0 ||
        ::bind(m_listener.get(), generic, length) != 0 || ::listen(m_listener.get(), SOMAXCONN) != 0 ||
        ::getsockname(m_listener.get(), generic, &length) != 0)
        throw std::runtime_error("the peer cannot listen");
    m_port = ntohs(address.sin_port);
    // Started last, when the listener is ready and the port is known.
    m_acceptor = std::thread(&ScriptedRtspPeer::acceptClients, this);
}

ScriptedRtspPeer::~ScriptedRtspPeer()
{
    ::shutdown(m_listener.get(), SHUT_RDWR);
    // The shutdown above makes accept4 fail, which ends the loop. Joining first ensures that no
    // socket is added while the list is walked below. Shutting those down wakes the dialogues, and
    // their threads are joined as m_dialogues is destroyed, before m_sockets closes the
    // descriptors.
    m_acceptor.join();
    for (const Platform::FileDescriptor& socket : m_sockets)
        ::shutdown(socket.get(), SHUT_RDWR);
}

std::string ScriptedRtspPeer::url(const std::string& host) const
{
    return "rtsp://" + host + ":" + std::to_string(m_port) + "/cam/realmonitor?channel=1&subtype=0";
}

bool ScriptedRtspPeer::waitForRequests(std::string_view method, size_t count) const
{
    // Counts all requests since the peer started, not just those after this call.
    return m_heard.waitUntil([&](const Heard& heard) { return heard.all(method).size() >= count; });
}

void ScriptedRtspPeer::acceptClients()
{
    for (int socket = 0; (socket = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        // The list owns the descriptor until the peer is destroyed. The Dialogue borrows its
        // number, which is why hangUp shuts the connection down without closing it.
        m_sockets.emplace_back(socket);
        m_heard.update([](Heard& heard) { ++heard.connections; });
        m_dialogues.emplace_back([this, socket] { Dialogue(socket, *this).run(); });
    }
}

} // namespace Zarvo::Test
