/*
 * Gives payloads that close a message a shared MAC field, with its reading and writing. Derived
 * classes call readMac and writeMac after their own fields, so that the MAC ends the message. When
 * sending, the payload is appended with a zeroed MAC first, the message is encoded to compute the
 * real one, and setMac then stores it.
 */
#pragma once

#include "streamsvr/protocol/mikey/MikeyCrypto.h"
#include "streamsvr/protocol/mikey/MikeyPayload.h"

namespace Zarvo::StreamSvr {

enum class MikeyMacAlgorithm : uint8_t { Null = 0, HmacSha1 = 1 };

/// A payload that ends with a MAC algorithm and, unless that is Null, the MAC of the whole message.
class CMikeyMacPayload : public CMikeyPayload {
public:
    MikeyMacAlgorithm macAlgorithm() const { return m_algorithm; }
    const MikeyMac& mac() const { return m_mac; }
    void setMac(const MikeyMac& mac) { m_mac = mac; }

protected:
    CMikeyMacPayload(MikeyPayloadType type, MikeyMacAlgorithm algorithm) : CMikeyPayload(type), m_algorithm(algorithm)
    {
    }
    CMikeyMacPayload(MikeyPayloadType type, MediaBase::ByteReader& in) : CMikeyPayload(type, in) {}

    ByteView macBytes() const { return m_algorithm == MikeyMacAlgorithm::Null ? ByteView() : m_mac; }

    void readMac(MediaBase::ByteReader& in)
    {
        // Stored before the MAC is read because macBytes sizes the read by it: 0 reads nothing, 1
        // reads 20 bytes.
        m_algorithm = MikeyMacAlgorithm{in.u8()};
        if (m_algorithm > MikeyMacAlgorithm::HmacSha1)
            in.fail();
        std::ranges::copy(in.bytes(macBytes().size()), m_mac.begin());
    }

    void writeMac(MediaBase::ByteWriter& out) const
    {
        out.u8(static_cast<uint8_t>(m_algorithm));
        out.bytes(macBytes());
    }

private:
    MikeyMacAlgorithm m_algorithm = MikeyMacAlgorithm::Null;
    MikeyMac m_mac{};
};

} // namespace Zarvo::StreamSvr
