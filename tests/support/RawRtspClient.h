#pragma once

#include "mediabase/Bytes.h"
#include "platform/FileDescriptor.h"

#include <deque>
#include <optional>
#include <string>

namespace Zarvo::Test {

struct RawMessage {
    int status = 0; ///< 0 for a request of the server's, and when the connection has closed.
    std::string text;

    /// Empty when there is none.
    std::string header(std::string_view name) const;
};

struct RawPacket {
    int channel = 0;
    Bytes data;
};

/// Speaks RTSP by hand over loopback, with none of the kit's code, so that a test decides every byte. What waits in
/// vain throws. One thread at a time.
class RawRtspClient {
public:
    /// A `receiveBuffer` above 0 sets the socket's.
    explicit RawRtspClient(int port, int receiveBuffer = 0);
    explicit RawRtspClient(Platform::FileDescriptor socket);

    /// `headers` are whole lines. It adds the CSeq, and the session once a reply has named it.
    RawMessage ask(const std::string& method, const std::string& url, const std::string& headers = "",
                   const std::string& body = "");
    /// DESCRIBE, SETUP of each track, and PLAY, all of which must succeed.
    void play(const std::string& url, const std::string& profile = "RTP/AVP/TCP",
              std::initializer_list<int> tracks = {0});

    void send(std::string_view bytes);
    RawMessage nextMessage();
    /// Nothing once the connection has closed.
    std::optional<RawPacket> nextPacket();
    /// Forgets the packets that came before the last message.
    void dropPackets() { m_packets.clear(); }
    /// Those that came before the last message and have not been read.
    size_t packetsWaiting() const { return m_packets.size(); }
    /// Reads on until the server hangs up. False if a message comes first.
    bool endsSilently() { return nextMessage().text.empty(); }

private:
    bool fill(size_t size);
    bool readOne();

    Platform::FileDescriptor m_socket;
    std::string m_received;
    std::deque<RawMessage> m_messages;
    std::deque<RawPacket> m_packets;
    std::string m_session;
    int m_cseq = 0;
    size_t m_lengthSize = 2; ///< Of the interleave header.
};

/// The type of the H.264 NAL unit that an RTP packet begins, or that a fragment of it belongs to.
int rtpH264NalType(ByteView rtp);

/// Reads `frames` pictures of track 0 in standard RTP, and says how often the sequence number jumped.
int countRtpGaps(RawRtspClient& client, int frames);

} // namespace Zarvo::Test
