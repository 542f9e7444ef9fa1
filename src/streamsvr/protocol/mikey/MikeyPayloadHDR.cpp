#include "streamsvr/protocol/mikey/MikeyPayloadHDR.h"

#include "infra/Print.h"

#include <array>

namespace Zarvo::StreamSvr {
namespace {

constexpr uint8_t kVerificationBit = 0x80;

constexpr std::array kDataTypeNames = {"Pre-shared", "PS ver msg",  "Public key", "PK ver msg",
                                       "D-H init",   "D-H resp",    "Error",      "DHMAC init",
                                       "DHMAC resp", "RSA-R I_MSG", "RSA-R R_MSG"};
constexpr std::array kPrfNames = {"MIKEY-1", "MIKEY-256", "MIKEY-384", "MIKEY-512"};
constexpr std::array kMapTypeNames = {"SRTP-ID"};

std::string nameOf(std::span<const char* const> names, uint8_t value)
{
    return value < names.size() ? names[value] : "unknown (" + std::to_string(value) + ")";
}

} // namespace

CMikeyPayloadHDR::CMikeyPayloadHDR(MikeyDataType dataType, bool wantsVerification, uint32_t csbId, CsIdMapType mapType,
                                   CMikeySrtpIdMap map)
    : CMikeyPayload(kType),
      m_dataType(dataType),
      m_wantsVerification(wantsVerification),
      m_csbId(csbId),
      m_mapType(mapType),
      m_map(std::move(map))
{
}

CMikeyPayloadHDR::CMikeyPayloadHDR(MediaBase::ByteReader& in) : CMikeyPayload(kType)
{
    m_version = in.u8();
    m_dataType = MikeyDataType{in.u8()};
    setNextPayloadType(MikeyPayloadType{in.u8()});
    const uint8_t flagAndPrf = in.u8();
    m_wantsVerification = flagAndPrf & kVerificationBit;
    m_prf = flagAndPrf & ~kVerificationBit;
    m_csbId = in.be32();
    const uint8_t entryCount = in.u8();
    m_mapType = CsIdMapType{in.u8()};
    m_map = CMikeySrtpIdMap(in, entryCount);
}

void CMikeyPayloadHDR::writeTo(MediaBase::ByteWriter& out) const
{
    out.u8(m_version);
    out.u8(static_cast<uint8_t>(m_dataType));
    out.u8(nextPayloadByte());
    out.u8((m_wantsVerification ? kVerificationBit : 0) | m_prf);
    out.be32(m_csbId);
    out.u8(csCount());
    out.u8(static_cast<uint8_t>(m_mapType));
    m_map.writeTo(out);
}

void CMikeyPayloadHDR::debugDump() const
{
    Infra::printInfo("MikeyPayloadHDR: version=<%d> datatype=<%s> next_payload=%d V=%d PRF_func=<%s> CSB_id=<%u> "
                     "#CS=<%d CS ID map type=<%s>\n\n\n",
                     m_version, nameOf(kDataTypeNames, static_cast<uint8_t>(m_dataType)).c_str(), nextPayloadByte(),
                     m_wantsVerification, nameOf(kPrfNames, m_prf).c_str(), m_csbId, csCount(),
                     nameOf(kMapTypeNames, static_cast<uint8_t>(m_mapType)).c_str());
    m_map.debugDump();
}

} // namespace Zarvo::StreamSvr
