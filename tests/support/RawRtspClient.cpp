/*
 * Plays the client's side of an RTSP conversation over one blocking socket. Received bytes collect
 * in m_received, and readOne cuts one whole unit off the front, a '$' packet or a message, and
 * queues it by kind. nextMessage and nextPacket call it until their own queue has something, so
 * what arrives of the other kind waits its turn. ask rests on send and nextMessage, play on ask,
 * and the session and the width of the interleaved length carry over between requests.
 */
#include "support/RawRtspClient.h"

#include "mediabase/ByteReader.h"
#include "platform/Socket.h"
#include "support/Wait.h"

#include <stdexcept>

namespace Zarvo::Test {

namespace {

Platform::FileDescriptor connectTo(int port, int receiveBuffer)
{
    Platform::FileDescriptor socket(Platform::openSocket(AF_INET, SOCK_STREAM));
    Platform::setBlocking(socket.get(), true);
    // Set before connecting, because TCP settles its window scaling during the handshake.
    if (receiveBuffer > 0)
        Platform::setSocketOption(socket.get(), SOL_SOCKET, SO_RCVBUF, receiveBuffer);
    auto address = Platform::resolveHost("127.0.0.1", AF_INET).value();
    address.setPort(static_cast<uint16_t>(port));
    if (::connect(socket.get(), &address.any, address.length()) != 0)
        throw std::runtime_error("nobody listens on port " + std::to_string(port));
    return socket;
}

} // namespace

std::string RawMessage::header(std::string_view name) const
{
    // The line break in the key ties the name to the start of a line, so "Session" is not found
    // inside "X-Session". Case and the single space must match exactly.
    const std::string key = "\r\n" + std::string(name) + ": ";
    const size_t line = text.find(key);
    if (line == std::string::npos)
        return {};
    const size_t start = line + key.size();
    return text.substr(start, text.find("\r\n", start) - start);
}

RawRtspClient::RawRtspClient(int port, int receiveBuffer) : RawRtspClient(connectTo(port, receiveBuffer)) {}

RawRtspClient::RawRtspClient(Platform::FileDescriptor socket) : m_socket(std::move(socket))
{
    // Rounded down to whole seconds. A timeval of zero would switch the timeout off, so kPatience
    // must be at least one second.
    const timeval patience{std::chrono::duration_cast<std::chrono::seconds>(kPatience).count(), 0};
    Platform::setSocketOption(m_socket.get(), SOL_SOCKET, SO_RCVTIMEO, patience);
}

RawMessage RawRtspClient::ask(const std::string& method, const std::string& url, const std::string& headers,
                              const std::string& body)
{
    // Switched before the request goes out, so that packets right behind the reply are already cut
    // with a 4-byte length. It stays so for the rest of the connection.
    if (headers.find("ZV/AVP/TCP") != std::string::npos)
        m_lengthSize = 4;
    send(method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++m_cseq) + "\r\n" + headers +
         (m_session.empty() ? "" : "Session: " + m_session + "\r\n") +
         (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" + body);
    // The oldest queued message counts as the reply and its CSeq is not compared, so take the
    // server's own requests with nextMessage beforehand.
    RawMessage reply = nextMessage();
    // "4711;timeout=60" is kept as "4711"; without a semicolon the whole value is.
    if (const std::string session = reply.header("Session"); !session.empty())
        m_session = session.substr(0, session.find(';'));
    return reply;
}

void RawRtspClient::play(const std::string& url, const std::string& profile, std::initializer_list<int> tracks)
{
    const auto require = [](const RawMessage& reply) {
        if (reply.status != 200)
            throw std::runtime_error("the server answered: " + reply.text);
    };
    require(ask("DESCRIBE", url));
    for (const int track : tracks)
        require(ask("SETUP", url + "/trackID=" + std::to_string(track), "Transport: " + profile + ";unicast\r\n"));
    require(ask("PLAY", url));
}

void RawRtspClient::send(std::string_view bytes)
{
    ::send(m_socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

RawMessage RawRtspClient::nextMessage()
{
    // While media keep flowing the socket's timeout does not strike, so this deadline ends the
    // wait for a message.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (m_messages.empty()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the server sends media only");
        if (!readOne())
            return {};
    }
    RawMessage message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

std::optional<RawPacket> RawRtspClient::nextPacket()
{
    while (m_packets.empty()) {
        if (!readOne())
            return std::nullopt;
    }
    RawPacket packet = std::move(m_packets.front());
    m_packets.pop_front();
    return packet;
}

// Reads until m_received holds at least `size` bytes. A surplus stays there for the next unit.
// False means the connection has ended or failed; an interrupted read is repeated.
bool RawRtspClient::fill(size_t size)
{
    while (m_received.size() < size) {
        char buffer[8192];
        const ssize_t count = ::recv(m_socket.get(), buffer, sizeof buffer, 0);
        if (count < 0 && errno == EAGAIN)
            throw std::runtime_error("the server is silent");
        if (count > 0)
            m_received.append(buffer, static_cast<size_t>(count));
        else if (count == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool RawRtspClient::readOne()
{
    const size_t headerSize = 2 + m_lengthSize;
    if (!fill(headerSize))
        return false;
    size_t size = 0;
    if (m_received[0] == '$') {
        MediaBase::ByteReader header(asBytes(m_received).subspan(1));
        const int channel = header.u8();
        // With 2-byte lengths, '$' 00 00 0A gives 4 + 10 = 14 bytes in all.
        size = headerSize + (m_lengthSize == 2 ? header.be16() : header.be32());
        if (!fill(size))
            return false;
        m_packets.push_back({channel, copyOf(asBytes(m_received).subspan(headerSize, size - headerSize))});
    } else {
        while (m_received.find("\r\n\r\n") == std::string::npos) {
            // Asking for one byte more than is held forces another read, which may bring far more.
            if (!fill(m_received.size() + 1))
                return false;
        }
        RawMessage message{.text = m_received.substr(0, m_received.find("\r\n\r\n") + 4)};
        // The "0" in front makes a missing header parse as 0, while "15" becomes "015" and still
        // gives 15.
        size = message.text.size() + std::stoul("0" + message.header("Content-Length"));
        if (!fill(size))
            return false;
        message.text = m_received.substr(0, size);
        if (message.text.starts_with("RTSP/1.0 "))
            message.status = std::stoi(message.text.substr(9));
        m_messages.push_back(std::move(message));
    }
    // Removed only once the unit is complete and copied to its queue.
    m_received.erase(0, size);
    return true;
}

int rtpH264NalType(ByteView rtp)
{
    MediaBase::ByteReader reader(rtp);
    const bool extended = (reader.u8() & 0x10) != 0;
    // With the byte already read this passes the 12 fixed bytes of the header. The packet must
    // have no CSRC list, which would be taken for payload.
    reader.skip(11);
    if (extended) {
        reader.skip(2);
        reader.skip(reader.be16() * size_t{4});
    }
    constexpr int kFragment = 28; // FU-A
    const int type = reader.u8() & 0x1F;
    // A fragment carries the real type in its second byte: 7C 85 gives 28 first, then 5.
    return type == kFragment ? reader.u8() & 0x1F : type;
}

int countRtpGaps(RawRtspClient& client, int frames)
{
    int gaps = 0;
    std::optional<uint16_t> expected;
    while (frames > 0) {
        const RawPacket packet = client.nextPacket().value();
        if (packet.channel != 0)
            continue;
        MediaBase::ByteReader rtp(packet.data);
        frames -= (rtp.be16() & 0x80) != 0; // The marker bit ends a picture.
        const uint16_t sequence = rtp.be16();
        // The first packet is compared with itself and so counts no gap. A jump counts once,
        // however many packets are missing.
        gaps += sequence != expected.value_or(sequence);
        // Narrowing to 16 bits makes 0 follow 65535.
        expected = sequence + 1;
    }
    return gaps;
}

} // namespace Zarvo::Test
