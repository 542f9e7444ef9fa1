#pragma once

#include "streamapp/rtsp/RtspHeaderItem.h"
#include "streamapp/rtsp/RtspMethod.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Zarvo::StreamApp {

struct RtspBody {
    std::string contentType;
    std::string text;
};

/// One absolute time of a clock range; all zero when absent.
struct RtspClock {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;

    bool hasDate() const { return year > 0 && month > 0 && day > 0; }
    bool operator==(const RtspClock&) const = default;
};

enum class RtspRangeKind { Npt = 0, Clock = 1, Byte = 2, None = 4 };

/// A Range value. Only the fields of its kind have a meaning. A received open end reads as 0.
struct RtspRange {
    static constexpr double kNoNpt = -1.0;
    static constexpr int64_t kNoByteStart = -1;
    static constexpr int64_t kOpenByteEnd = std::numeric_limits<int64_t>::max();

    RtspRangeKind kind = RtspRangeKind::Npt;
    double nptStart = 0.0;
    double nptEnd = kNoNpt;
    RtspClock clockStart{};
    RtspClock clockEnd{};
    int64_t byteStart = 0;
    int64_t byteEnd = kOpenByteEnd;

    bool operator==(const RtspRange&) const = default;
};

/// The transport profile. The numbers are the sessions' packet types; any other number is written as Rtp.
enum class RtspPacketType {
    Private = 0,    ///< "ZV/AVP...": ZVAV frames in the kit's own framing.
    Rtp = 2,        ///< "RTP/AVP...".
    PrivateRtp = 9, ///< "ZV/RTP/TCP": whole ZVAV frames in interleaved RTP.
};

enum class RtspTransportKind {
    Interleaved = 0,
    Udp = 1,
    Zvtp = 2,
    InterleavedAlias = 3, ///< Written like Interleaved; no received value gives it.
    Multicast = 4,
};

/// A Transport value, as requested or as answered.
struct RtspTransport {
    uint32_t ssrc = 0;
    RtspPacketType packetType = RtspPacketType::Private;
    RtspTransportKind kind = RtspTransportKind::Interleaved;
    bool multicast = false;
    std::string destination{}; ///< The multicast group.
    int serverLow = 0;         ///< "server_port=", or the interleaved channels of a reply.
    int serverHigh = 0;
    int clientLow = 0; ///< "client_port=", the multicast "port=", or the interleaved channels of a request.
    int clientHigh = 0;
    int ttl = 0;
    std::string source{}; ///< "source=", or else the host of the dialogue's URL. A name is not resolved.

    bool operator==(const RtspTransport&) const = default;
};

/// The media index of what belongs to the whole presentation.
inline constexpr int kNoMediaIndex = -1;

enum class RtspKeyMgmt { None = -1, Mikey = 1 };

/// One SETUP to be sent (client) or received (server).
struct RtspSetupRequest {
    uint32_t cseq = 0; ///< 0 until the request is built.
    int mediaIndex = kNoMediaIndex;
    std::string control{}; ///< The medium's SDP control.
    std::string mode = "play";
    RtspTransport transport{};
    RtspHeaderList headers{};
    RtspKeyMgmt keyMgmt = RtspKeyMgmt::None;
};

struct RtspSetupReply {
    static constexpr int kNoTimeout = -1;

    uint32_t cseq = 0;
    RtspTransport transport{};
    int sessionTimeout = kNoTimeout; ///< Seconds; the server announces it unless it is negative.
    int mediaIndex = 0;
    RtspHeaderList headers{};
};

/// One entry of an RTP-Info header.
struct RtspRtpInfo {
    int mediaIndex = kNoMediaIndex;
    uint32_t rtptime = 0;
    uint16_t seq = 0;

    bool operator==(const RtspRtpInfo&) const = default;
};

/// One RTSP dialogue, on either side of the wire. It has no lock: its session guards it.
///
/// The side that sends a message fills that message's record, `headers` being extra headers to merge into it.
/// On the side that receives it the parser fills the record, and collects the header lines in `headers`.
struct RtspInfo {
    struct Request {
        uint32_t cseq = 0;
        RtspHeaderList headers;
    };
    struct BodyRequest : Request {
        RtspBody body;
    };
    struct UrlRequest : Request {
        std::string url; ///< Empty: the dialogue's URL.
    };
    struct PlayRequest : UrlRequest {
        bool useScale = false; ///< "Scale" rather than "Speed".
        /// "Frames: intra", or a Scale other than normal play.
        bool onlyKeyFrames = false;
        double scale = 1.0; ///< 0 is "full": as fast as possible.
        RtspRange range;
    };
    struct RecordRequest {
        uint32_t cseq = 0;
        RtspRange range;
        std::string url; ///< Empty: the dialogue's URL.
    };

    struct Reply {
        RtspHeaderList headers;
    };
    struct BodyReply : Reply {
        RtspBody body;
    };
    struct OptionsReply : Reply {
        std::vector<RtspMethod> publicMethods;
        RtspClock serverClock;
    };
    struct PlayReply : Reply {
        RtspRange range{.kind = RtspRangeKind::None};
        std::vector<RtspRtpInfo> rtpInfo;
    };

    /// Starts the dialogue anew. Header lists, bodies, the per-method URLs and the session time-out stay.
    void reset();

    std::string userAgent;        ///< "User-Agent" of requests, "Server" of responses.
    std::string url;              ///< A reply's Content-Base or Location replaces it.
    std::string session;          ///< Empty until known.
    RtspHeaderList commonHeaders; ///< Merged into every request and every status-only response.
    int sessionTimeout = 0;       ///< Seconds, as given with the session id; 0 when there was none.

    Request options;
    OptionsReply optionsReply;
    BodyRequest announce;
    Reply announceReply;
    Request describe;
    BodyReply describeReply;
    std::vector<RtspSetupRequest> setupRequests; ///< In the order in which they are sent.
    std::vector<RtspSetupReply> setupReplies;
    PlayRequest play;
    PlayReply playReply;
    RecordRequest record;
    Reply recordReply;
    Request pause;
    UrlRequest teardown;
    BodyRequest parameter; ///< SET_PARAMETER and GET_PARAMETER share it.
    BodyReply parameterReply;

    RtspMethod lastMethod = RtspMethod::Response; ///< Of the last request sent; the client session sets it.
    size_t nextSetupIndex = 0;                    ///< The entry of setupRequests that is built next.
    uint32_t nextCSeq = 1;
};

/// Erases every SETUP of that medium.
void eraseMediaTransports(std::vector<RtspSetupRequest>& setupRequests, int mediaIndex);

} // namespace Zarvo::StreamApp
