#pragma once

#include "streamsvr/protocol/mikey/MikeyPayload.h"

namespace Zarvo::StreamSvr {

enum class MikeyError : uint8_t { InvalidTimestamp = 1, Unspecified = 12 };

/// An error (RFC 3830, section 6.12). It is only ever built: a received message with one is refused.
class CMikeyPayloadERR : public CMikeyPayload {
public:
    static constexpr MikeyPayloadType kType = MikeyPayloadType::Err;

    explicit CMikeyPayloadERR(MikeyError error) : CMikeyPayload(kType), m_error(error) {}

    size_t length() const override { return 4; }

    void writeTo(MediaBase::ByteWriter& out) const override
    {
        out.u8(nextPayloadByte());
        out.u8(static_cast<uint8_t>(m_error));
        out.be16(0);
    }

private:
    MikeyError m_error;
};

} // namespace Zarvo::StreamSvr
