#pragma once

#include "streamsvr/protocol/mikey/MikeyPayload.h"

namespace Zarvo::StreamSvr {

/// One security policy (RFC 3830, section 6.10).
class CMikeyPayloadSP : public CMikeyPayload {
public:
    static constexpr MikeyPayloadType kType = MikeyPayloadType::Sp;

    struct Param {
        uint8_t type;
        Bytes value; ///< At most 255 bytes.
    };

    CMikeyPayloadSP(uint8_t policy, uint8_t protocol) : CMikeyPayload(kType), m_policy(policy), m_protocol(protocol) {}
    explicit CMikeyPayloadSP(MediaBase::ByteReader& in);

    size_t length() const override { return 5 + paramsLength(); }
    void writeTo(MediaBase::ByteWriter& out) const override;
    void debugDump() const override;

    uint8_t policy() const { return m_policy; }
    uint8_t protocol() const { return m_protocol; }
    /// Appends, after removing any parameter of the same type.
    void addParam(uint8_t type, ByteView value);
    const Param* findParam(uint8_t type) const;
    size_t paramCount() const { return m_params.size(); }

private:
    size_t paramsLength() const;

    uint8_t m_policy;
    uint8_t m_protocol;
    std::vector<Param> m_params;
};

} // namespace Zarvo::StreamSvr
