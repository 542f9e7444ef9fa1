#include "streamsvr/protocol/mikey/KeyAgreementPSK.h"

#include "mediabase/ByteReader.h"
#include "streamsvr/protocol/mikey/MikeyCrypto.h"
#include "streamsvr/protocol/mikey/MikeyMessagePSK.h"

namespace Zarvo::StreamSvr {

std::unique_ptr<CMikeyMessage> CKeyAgreementPSK::createInitMessage()
{
    // A random one, as RFC 3830 section 6.1 asks, unless the bundle has one already.
    while (csbId() == 0)
        setCsbId(MediaBase::ByteReader(randomBytes(sizeof(uint32_t))).be32());
    return std::make_unique<CMikeyMessagePSK>(*this, MikeyEncryption::AesCm128, MikeyMacAlgorithm::HmacSha1);
}

Bytes CKeyAgreementPSK::derive(KeyDerivation kind, size_t length) const
{
    constexpr uint8_t kNoCryptoSession = 0xFF;
    return deriveKey(kNoCryptoSession, csbId(), m_psk, length, kind);
}

} // namespace Zarvo::StreamSvr
