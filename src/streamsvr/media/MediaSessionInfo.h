// The records with which an owner sets up and plays a media session. Plain values.
#pragma once

#include "streamsvr/media/StreamSource.h"
#include "streamsvr/media/transformat/Transformat.h"

#include <array>

namespace Zarvo::StreamSvr {

enum class DataDirection { None = 0, Receive = 1, Send = 2, Both = 3 };

constexpr bool receives(DataDirection direction)
{
    return direction == DataDirection::Receive || direction == DataDirection::Both;
}

constexpr bool sends(DataDirection direction)
{
    return direction == DataDirection::Send || direction == DataDirection::Both;
}

struct MediaSourceInfo {
    DataDirection direction = DataDirection::None;
    // For sending.
    DataSourceType sourceType = DataSourceType::Live;
    std::string sourceId{}; ///< The id of a live source, or the URL of a recording.
    LiveSourceCreateProc liveCreateProc{};
    VodSourceCreateProc vodCreateProc{};
};

/// The packet type and `needRtcp` hold for the whole session: the last track configured decides.
struct MediaConfigInfo {
    int mediaIndex = 0;
    DataDirection direction = DataDirection::None;
    int rtpChannel = 0;
    int rtcpChannel = 0;
    SessionPacketType packetType = SessionPacketType::Zvav;
    int packetSize = 0;
    // For the conversions that the library does not make itself; see `createServerTransformat`.
    TransformatCreateProc sourceTransformatProc{};
    TransformatCreateProc sinkTransformatProc{};
    StreamEventInfo description{}; ///< The SDP, for receiving.
    bool needRtcp = false;
};

struct MediaConfigResult {
    int mediaIndex = kNoMedia;
    uint32_t ssrc = 0; ///< 0 when the source gives none.
};

enum class RangeType { Npt = 0, Clock = 1, Byte = 2, None = 4 };

/// Only the pair that `type` names has a meaning.
struct MediaRange {
    RangeType type = RangeType::None;
    double nptStart = 0; ///< Seconds from the recording's begin. Negative: from where it stands.
    double nptEnd = 0;   ///< 0 or less: open.
    ClockTime clockStart{};
    ClockTime clockEnd{};
    int64_t byteStart = 0;
    int64_t byteEnd = 0;
};

struct MediaPlayInfo {
    int mediaIndex = kAllMedia;
    double speed = 1;
    MediaRange range{};
    bool iFramesOnly = false;
};

struct MediaPlayResponse {
    int mediaIndex = kAllMedia;
    MediaRange range;
    /// A track that is not played has the media index `kNoMedia`.
    std::array<TrackInfo, kMaxMediaCount> tracks;
};

enum class SessionParameter {
    SumVerify = 0,      ///< Not 0: frames made from RTP get no checksum record. Set it before `initDataSource`.
    ByteStatistics = 1, ///< Not 0: count the bytes sent.
};

struct SessionFlow {
    DataSourceType sourceType = DataSourceType::None;
    uint64_t bytesSent = 0;
};

} // namespace Zarvo::StreamSvr
