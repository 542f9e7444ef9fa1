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

/// The decoding time stamp's 33 bits, where the packet has one apart from its PTS.
std::optional<uint64_t> pesDts(ByteView packet);

/// The upper 32 of the PTS's 33 bits, which count kHalvedTicksPerMs.
std::optional<uint32_t> halvedPts(ByteView packet);
constexpr uint32_t kHalvedTicksPerMs = 45;

} // namespace Zarvo::StreamParser
