#pragma once

#include "streamsvr/protocol/mikey/MikeyMacPayload.h"

namespace Zarvo::StreamSvr {

/// The responder's proof that it knows the key (RFC 3830, section 6.9).
class CMikeyPayloadV : public CMikeyMacPayload {
public:
    static constexpr MikeyPayloadType kType = MikeyPayloadType::V;

    explicit CMikeyPayloadV(MikeyMacAlgorithm algorithm) : CMikeyMacPayload(kType, algorithm) {}
    explicit CMikeyPayloadV(MediaBase::ByteReader& in) : CMikeyMacPayload(kType, in) { readMac(in); }

    size_t length() const override { return 2 + macBytes().size(); }
    void writeTo(MediaBase::ByteWriter& out) const override;
    void debugDump() const override;
};

} // namespace Zarvo::StreamSvr
