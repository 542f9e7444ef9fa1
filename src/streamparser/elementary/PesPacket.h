// The PES packet of ISO/IEC 13818-1, 2.4.3.6, for the transport and program stream parsers. Each function takes the
// bytes from the packet's start code on, as many as there are. They keep no state: any thread may call them.
#pragma once

#include "mediabase/Bytes.h"

#include <optional>

namespace Zarvo::StreamParser {

struct PesPayload {
    size_t packetLength = 0; ///< As the packet states it, with its first six bytes.
    ByteView data;           ///< Cut to what is there; empty if the header is longer than the packet.
};

PesPayload pesPayload(ByteView packet);

/// The low 32 bits of the PTS. A part whose marker bit is clear counts as 0.
std::optional<uint32_t> pesPts(ByteView packet);

/// The upper 32 of the PTS's 33 bits, which count kHalvedTicksPerMs.
std::optional<uint32_t> halvedPts(ByteView packet);
constexpr uint32_t kHalvedTicksPerMs = 45;

/// Frames per second by the step from `previousPts` (0: none yet) to the packet's PTS, which takes its place. Nothing
/// for the first PTS, a repeated one and a packet without; 0 for a step backwards.
std::optional<int32_t> pesFrameRate(ByteView packet, uint32_t& previousPts);

} // namespace Zarvo::StreamParser
