#pragma once

#include "streamsvr/protocol/RtspSeparator.h"
#include "streamsvr/protocol/ZVSeparator.h"

#include <string>
#include <utility>
#include <vector>

namespace Zarvo::StreamSvr {

enum class Framing { Rtsp, RtspZeroCopy, ZV };

/// A channel number and the bytes.
using Packet = std::pair<int, std::string>;

inline std::unique_ptr<IStreamSeparator> makeSeparator(Framing framing)
{
    if (framing == Framing::ZV)
        return std::make_unique<CZVSeparator>();
    auto separator = std::make_unique<CRtspSeparator>();
    separator->setRtpPacketOptimizing(framing == Framing::RtspZeroCopy);
    return separator;
}

struct Separated {
    /// Read only now, so that a frame which was written over since it came out shows.
    std::vector<Packet> packets() const
    {
        std::vector<Packet> all;
        all.reserve(slots.size());
        for (const auto& slot : slots)
            all.emplace_back(slot.channel, asText(slot.frame.bytes()));
        return all;
    }

    std::vector<IStreamSeparator::PacketSlot> slots;
    bool failed = false;
};

/// Feeds `stream` as a transport would, in reads of at most `readSize` bytes.
inline Separated feed(IStreamSeparator& separator, std::string_view stream, size_t readSize = SIZE_MAX)
{
    Separated out;
    while (!stream.empty() && !out.failed) {
        const MutableByteView room = separator.getBuffer();
        if (room.empty())
            return {std::move(out.slots), true};
        const size_t size = stream.copy(reinterpret_cast<char*>(room.data()), std::min(room.size(), readSize));
        stream.remove_prefix(size);
        out.failed = separator.input(size) < 0;
        out.slots.insert(out.slots.end(), separator.getPackets().begin(), separator.getPackets().end());
    }
    return out;
}

/// '$', the channel, the length in `lengthBytes` bytes, and the payload.
inline std::string framed(int channel, const std::string& payload, int lengthBytes = 2)
{
    std::string bytes = {'$', static_cast<char>(channel)};
    while (lengthBytes-- > 0)
        bytes += static_cast<char>(payload.size() >> 8 * lengthBytes);
    return bytes + payload;
}

} // namespace Zarvo::StreamSvr
