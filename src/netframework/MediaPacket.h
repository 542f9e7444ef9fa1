#pragma once

#include <cstdint>
#include <memory>

namespace Zarvo::NetFramework {

/// A piece of media handed to the network layer. Its length travels beside it.
class CMediaPacket {
public:
    virtual ~CMediaPacket() = default;

    /// Gives the packet up; it must not be used afterwards. Called on whichever thread lets go of it last.
    virtual void release() = 0;

    /// The packet's bytes, which stay in place until release().
    virtual const uint8_t* getData() const = 0;
};

struct MediaPacketReleaser {
    void operator()(CMediaPacket* packet) const { packet->release(); }
};

using MediaPacketPtr = std::unique_ptr<CMediaPacket, MediaPacketReleaser>;

} // namespace Zarvo::NetFramework
