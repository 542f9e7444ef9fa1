#pragma once

#include "streamsvr/protocol/mikey/MikeyPayload.h"

namespace Zarvo::StreamSvr {

enum class MikeyTimeType : uint8_t { NtpUtc = 0, Ntp = 1, Counter = 2 };

/// The timestamp (RFC 3830, section 6.6).
class CMikeyPayloadT : public CMikeyPayload {
public:
    static constexpr MikeyPayloadType kType = MikeyPayloadType::T;

    /// Now, as NtpUtc. Like the devices, it adds the zone's offset, so it is true UTC only in the zone UTC.
    CMikeyPayloadT();
    explicit CMikeyPayloadT(MediaBase::ByteReader& in);

    size_t length() const override { return m_timeType == MikeyTimeType::Counter ? 6 : 10; }
    void writeTo(MediaBase::ByteWriter& out) const override;
    void debugDump() const override;

    MikeyTimeType timeType() const { return m_timeType; }
    uint64_t timestamp() const { return m_timestamp; }
    /// True only for a stamp that is no time at all: devices' clocks are too far off for a window.
    bool offsetExceeds() const;

private:
    MikeyTimeType m_timeType = MikeyTimeType::NtpUtc;
    uint64_t m_timestamp = 0;
};

} // namespace Zarvo::StreamSvr
