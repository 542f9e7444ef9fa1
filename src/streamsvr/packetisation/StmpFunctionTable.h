#pragma once

#include "streamsvr/packetisation/payload/PayloadFormat.h"
#include "streamsvr/protocol/EncodeType.h"

namespace Zarvo::StreamSvr {

/// The routines of one RTP payload format. The tables are constant: any thread may use them.
struct StmpFunctionTable {
    /// Null for an encode type that does not travel in RTP.
    static const StmpFunctionTable* find(EncodeType type);

    EncodeType encodeType;
    /// Adds nothing when it refuses the frame.
    void (*cut)(const StmpFrame& frame, StmpNodeList& out);
    /// Null for TS, which has a demultiplexer instead.
    StmpResult (*assemble)(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
    /// Whether a frame can begin with this payload. Null where a payload does not tell.
    bool (*startsFrame)(ByteView payload);
    /// Whether a frame that no marker has ended is still good when the packet after it is lost.
    bool completeWithoutMarker = false;
};

} // namespace Zarvo::StreamSvr
