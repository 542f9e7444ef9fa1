// The words that media sessions, their sources, their sink and the transformats share. Plain values.
#pragma once

#include "infra/Function.h"
#include "streamsvr/util/MediaEventObserver.h"
#include "streamsvr/util/MediaFrame.h"

#include <cstdint>

namespace Zarvo::StreamSvr {

/// A track is addressed by its media index, from 0.
constexpr int kMaxMediaCount = 8;
constexpr int kAllMedia = -1;
constexpr int kNoMedia = -1;

constexpr bool isMediaIndex(int index)
{
    return index >= 0 && index < kMaxMediaCount;
}

/// The form of a track's packets. Stream parsers number theirs differently.
enum class SessionPacketType {
    None = -1,
    Zvav = 0,
    ZvavInterleaved = 1, ///< A ZVAV frame behind '$', a channel and a 32-bit length.
    Rtp = 2,
    TsOverRtp = 3,
    ZvavOverRtp = 5, ///< RTP whose payload is whole ZVAV frames.
    Ts = 7,          ///< All tracks in one transport stream.
    RawPayload = 8,  ///< The body of a ZVAV frame.
};

constexpr bool isRtp(SessionPacketType type)
{
    return type == SessionPacketType::Rtp || type == SessionPacketType::TsOverRtp ||
           type == SessionPacketType::ZvavOverRtp;
}

enum class DataSourceType { Live = 0, Vod = 1, None = 2 };

/// The events of stream sources, which reach an observer with a `StreamEventInfo`, and those of the transport, which
/// reach it with an `EventParameter`.
enum StreamEvent : int {
    streamEventInitSdpSuccess = 0, ///< The record has the SDP.
    streamEventInitSdpFailed = 1,  ///< Also stands for every event of a source that is not listed here.
    streamEventInitSdpChange = 2,  ///< The record has the new SDP.
    streamEventFilePlayComplete = 3,
    streamEventException = 4, ///< In either form: the source lost its input, or a frame to send is invalid.
    streamEventReceiveRtcpBYE = 5,
    streamEventRtcpOnSendMedia = 6, ///< For this and the next, the description holds the RTCP packet.
    streamEventRtcpOnReceiveMedia = 7,
    streamEventEncryptionChange = 8,
    streamEventLostFrame = kEventLostFrame,
    streamEventPacketArrived = 10, ///< A sign of life, with no parameter.
    streamEventPlaybackOver = 11,
    streamEventSourceReady = 12, ///< Follows `streamEventInitSdpSuccess`.
    streamEventSdpWillChange = 14,
};

/// The values of `StreamEventInfo::kind`.
constexpr int kSelectMediaByControl = 0; ///< The SDP is our own, as a server's is.
constexpr int kSelectMediaByOrder = 1;   ///< The SDP is the peer's.

/// What RTCP and a PLAY reply say about one track.
struct TrackInfo {
    uint8_t channel = 0;
    int mediaIndex = kNoMedia;
    uint32_t rtpTimestamp = 0;
    uint32_t octetCount = 0;
    uint32_t packetCount = 0;
    uint32_t ssrc = 0;
    uint32_t lostSinceReport = 0;
    uint32_t lostInTotal = 0;
    uint8_t fractionLost = 0; ///< Of the packets expected since the last report, in 256ths.
    uint16_t sequence = 0;    ///< The next to be sent, or the highest received.
    // Sent tracks: when rtpTimestamp was that of the media, by CTime::elapsedMs, and how fast it runs. 0 if unknown.
    uint64_t rtpTimestampAtMs = 0;
    uint32_t clockRate = 0;
    uint64_t mediaTimeMs = 0; ///< The frame's own time, which rtpTimestamp stands for, while rtpTimestampAtMs is known.
};

/// A local date and time. The year 0 stands for none.
struct ClockTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const ClockTime&) const = default;
};

using DataProc = Infra::TFunction2<void, int /*mediaIndex*/, const CMediaFrame&>;
using StreamEventProc = Infra::TFunction2<void, int /*event*/, StreamEventInfo*>;
using StartNotice = Infra::TFunction0<void>;

} // namespace Zarvo::StreamSvr
