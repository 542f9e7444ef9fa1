/*
 * Looks up the log name of a packet form in a table indexed by the enumerator's value, so both
 * must keep the same order.
 */
#include "streamsvr/packetisation/PacketType.h"

#include <array>
#include <cstddef>

namespace Zarvo::StreamSvr {

const char* packetTypeName(PacketType type)
{
    static constexpr std::array kNames = {"Unknown",   "RTP",           "TS",         "PS",         "Private",
                                          "Raw Frame", "Private Frame", "Frame Auto", "Ts Over Rtp"};
    const auto index = static_cast<size_t>(type);
    // A negative value turns huge in the cast, so it too reads as Unknown.
    return kNames[index < kNames.size() ? index : 0];
}

} // namespace Zarvo::StreamSvr
