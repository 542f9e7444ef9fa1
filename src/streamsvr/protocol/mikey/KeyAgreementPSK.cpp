#include "streamsvr/protocol/mikey/KeyAgreementPSK.h"

#include "streamsvr/protocol/mikey/MikeyMessagePSK.h"

namespace Zarvo::StreamSvr {

std::unique_ptr<CMikeyMessage> CKeyAgreementPSK::createInitMessage()
{
    return std::make_unique<CMikeyMessagePSK>(*this, MikeyEncryption::AesCm128, MikeyMacAlgorithm::HmacSha1);
}

Bytes CKeyAgreementPSK::derive(KeyDerivation kind, size_t length) const
{
    constexpr uint8_t kNoCryptoSession = 0xFF;
    return deriveKey(kNoCryptoSession, csbId(), m_psk, length, kind);
}

} // namespace Zarvo::StreamSvr
