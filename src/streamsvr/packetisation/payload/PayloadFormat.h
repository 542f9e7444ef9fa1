// What the RTP payload formats have in common. A cutter turns a frame into nodes, one for each packet; a depacketiser
// turns the packets of a frame into nodes that, written in order, are the frame. Neither copies the media nor keeps
// state of its own, so any thread may call them.
#pragma once

#include "mediabase/H265Headers.h"
#include "streamsvr/packetisation/RtpPacket.h"
#include "streamsvr/packetisation/StmpNode.h"

namespace Zarvo::StreamSvr {

/// With the RTP, UDP and IP headers and an extension, a packet of this payload still fits an Ethernet frame.
constexpr size_t kMaxRtpPayload = 1440;

/// A frame to cut. It is never empty.
struct StmpFrame {
    ByteView data;
    int kind;              ///< A `FrameKind`, or the subtype of an assist frame.
    Bytes& scratch;        ///< For a cutter that has to rewrite the data. It lives as long as the nodes.
    int bitsPerSample = 0; ///< Of sound that may be cut at any sample; 0 for sound in frames.
};

/// The latest parameter sets of a video track and what they say.
struct StmpParamCache {
    static constexpr size_t kMaxSize = 1023;

    Bytes data; ///< As they go before a key frame that lacks them.
    bool keyFrame = false;
    int width = 0;
    int height = 0;
    bool progressive = true;
    int frameRate = 0; ///< Whole pictures a second, where the parameter sets tell; 0 where they do not.
};

/// From the latest MPEG audio frame header.
struct StmpMpegAudio {
    int layer = 0;
    uint8_t sampleRateCode = 0;
    uint8_t channels = 0;
};

/// What the depacketisers know of a track.
struct StmpTrack {
    StmpParamCache cache;
    MediaBase::HevcSpsInfo hevcSps;
    MediaBase::HevcPpsInfo hevcPps;
    Bytes jpegTables; ///< The latest quantisation tables that came in a packet.
    StmpMpegAudio mpegAudio;
    int sampleRate = 8000;
    int channels = 1;
    uint8_t assistSubtype = 0xFF;
};

enum class StmpResult {
    UnsupportedUnit = -2,
    Malformed = -1,
    UnknownKind = 0,
    Frame = 1,
    OnlySei = 2,
    OnlyParameterSets = 3,
};

constexpr bool failed(StmpResult result)
{
    return result < StmpResult::UnknownKind;
}

/// The packets of one frame. There is at least one, and none has an empty payload.
using StmpPackets = std::span<const RtpPacket>;

/// Adds `data` in pieces of `pieceSize`; `decorate(node, offset, isLast)` gives each its headers.
template <class Decorator>
void addPieces(ByteView data, size_t pieceSize, StmpNodeList& out, Decorator decorate)
{
    for (size_t offset = 0; offset < data.size(); offset += pieceSize) {
        const size_t left = data.size() - offset;
        decorate(out.add(data.subspan(offset, std::min(left, pieceSize))), offset, left <= pieceSize);
    }
}

} // namespace Zarvo::StreamSvr
