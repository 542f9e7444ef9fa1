#pragma once

#include "streamsvr/protocol/mikey/MikeyPayload.h"

namespace Zarvo::StreamSvr {

/// The random value that goes into every key of an exchange (RFC 3830, section 6.11).
class CMikeyPayloadRAND : public CMikeyPayload {
public:
    static constexpr MikeyPayloadType kType = MikeyPayloadType::Rand;

    /// 16 fresh bytes.
    CMikeyPayloadRAND();
    explicit CMikeyPayloadRAND(MediaBase::ByteReader& in);

    size_t length() const override { return 2 + m_rand.size(); }
    void writeTo(MediaBase::ByteWriter& out) const override;
    void debugDump() const override;

    ByteView rand() const { return m_rand; }

private:
    Bytes m_rand;
};

} // namespace Zarvo::StreamSvr
