#pragma once

#include "streamsvr/protocol/mikey/MikeyPayload.h"
#include "streamsvr/protocol/mikey/MikeySrtpIdMap.h"

namespace Zarvo::StreamSvr {

enum class MikeyDataType : uint8_t { PskInit = 0, PskVerification = 1, Error = 6 };

/// Some peers label the same map with 7.
enum class CsIdMapType : uint8_t { SrtpId = 0, SrtpIdAlias = 7 };

/// The common header (RFC 3830, section 6.1). Its map is read as an SRTP-ID map whatever its type says.
class CMikeyPayloadHDR : public CMikeyPayload {
public:
    static constexpr MikeyPayloadType kType = MikeyPayloadType::Hdr;

    /// With the PRF MIKEY-1.
    CMikeyPayloadHDR(MikeyDataType dataType, bool wantsVerification, uint32_t csbId, CsIdMapType mapType,
                     CMikeySrtpIdMap map);
    explicit CMikeyPayloadHDR(MediaBase::ByteReader& in);

    size_t length() const override { return 10 + m_map.length(); }
    void writeTo(MediaBase::ByteWriter& out) const override;
    void debugDump() const override;

    MikeyDataType dataType() const { return m_dataType; }
    bool wantsVerification() const { return m_wantsVerification; }
    uint32_t csbId() const { return m_csbId; }
    uint8_t csCount() const { return static_cast<uint8_t>(m_map.entries().size()); }
    CsIdMapType csIdMapType() const { return m_mapType; }
    const CMikeySrtpIdMap& csIdMap() const { return m_map; }

private:
    uint8_t m_version = 1;
    MikeyDataType m_dataType{};
    bool m_wantsVerification = false;
    uint8_t m_prf = 0;
    uint32_t m_csbId = 0;
    CsIdMapType m_mapType{};
    CMikeySrtpIdMap m_map;
};

} // namespace Zarvo::StreamSvr
