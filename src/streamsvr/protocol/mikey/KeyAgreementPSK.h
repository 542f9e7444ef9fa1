#pragma once

#include "streamsvr/protocol/mikey/KeyAgreement.h"
#include "streamsvr/protocol/mikey/MikeyMacPayload.h"

namespace Zarvo::StreamSvr {

/// An exchange whose messages are protected by keys derived from a pre-shared one. One thread at a time.
class CKeyAgreementPSK : public CKeyAgreement {
public:
    explicit CKeyAgreementPSK(ByteView psk) : m_psk(copyOf(psk)) {}

    KeyAgreementKind agreementKind() const override { return KeyAgreementKind::PreSharedKey; }
    /// With AES-CM-128 and HMAC-SHA-1-160.
    std::unique_ptr<CMikeyMessage> createInitMessage() override;

    // The keys that protect the messages. They depend on the CSB ID and the RAND.
    Bytes deriveEncrKey(size_t length) const { return derive(KeyDerivation::TransportEncryption, length); }
    Bytes deriveSaltKey(size_t length) const { return derive(KeyDerivation::TransportSalt, length); }
    Bytes deriveAuthKey(size_t length) const { return derive(KeyDerivation::TransportAuthentication, length); }

    // The initiator message's timestamp, as the initiator sent it and as the responder read it.
    uint64_t timeSent() const { return m_timeSent; }
    void setTimeSent(uint64_t time) { m_timeSent = time; }
    uint64_t timeReceived() const { return m_timeReceived; }
    void setTimeReceived(uint64_t time) { m_timeReceived = time; }

    MikeyMacAlgorithm macAlgorithm() const { return m_macAlgorithm; }
    void setMacAlgorithm(MikeyMacAlgorithm algorithm) { m_macAlgorithm = algorithm; }
    bool wantsVerification() const { return m_wantsVerification; }
    void setWantsVerification(bool wanted) { m_wantsVerification = wanted; }

private:
    Bytes derive(KeyDerivation kind, size_t length) const;

    Bytes m_psk;
    uint64_t m_timeSent = 0;
    uint64_t m_timeReceived = 0;
    MikeyMacAlgorithm m_macAlgorithm = MikeyMacAlgorithm::Null;
    bool m_wantsVerification = false;
};

} // namespace Zarvo::StreamSvr
