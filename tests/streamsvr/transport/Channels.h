#pragma once

#include "infra/Time.h"
#include "netframework/Fixtures.h"
#include "streamsvr/transport/Separating.h"
#include "streamsvr/transport/TransportChannel.h"

namespace Zarvo::StreamSvr {

using Test::eventually;
using Test::Watched;
using Packets = std::vector<Packet>;

inline CMediaFrame frameOf(std::string_view bytes)
{
    return CMediaFrame::copyOf(asBytes(bytes));
}

/// Notes what a channel's callbacks get.
struct Inbox {
    int note(int channel, std::string_view bytes)
    {
        notedAtMs.update([](std::vector<uint64_t>& all) { all.push_back(Infra::CTime::elapsedMs()); });
        packets.update([&](Packets& all) { all.emplace_back(channel, bytes); });
        return 0;
    }

    CTransportChannel::MediaCallback mediaCallback()
    {
        return [this](int channel, const CMediaFrame& packet) { return note(channel, asText(packet.bytes())); };
    }

    Packets waitFor(size_t count) const
    {
        EXPECT_TRUE(packets.waitUntil([&](const Packets& all) { return all.size() >= count; }));
        return packets.get();
    }

    Watched<Packets> packets;
    /// When each came, on the thread that called back: set before the packet shows in `packets`.
    Watched<std::vector<uint64_t>> notedAtMs;
};

} // namespace Zarvo::StreamSvr
