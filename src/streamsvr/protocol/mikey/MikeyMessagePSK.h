#pragma once

#include "streamsvr/protocol/mikey/MikeyMessage.h"
#include "streamsvr/protocol/mikey/MikeyPayloadKEMAC.h"

namespace Zarvo::StreamSvr {

class CKeyAgreementPSK;

/// The two messages of the pre-shared-key exchange (RFC 3830, section 3.1): the initiator's (HDR, T, SP, RAND, KEMAC)
/// and the responder's verification (HDR, T, V). One thread at a time.
class CMikeyMessagePSK : public CMikeyMessage {
public:
    /// A received message.
    explicit CMikeyMessagePSK(CMikeyPayloads payloads) : CMikeyMessage(std::move(payloads)) {}
    /// Builds the initiator message, and records its time and RAND in the agreement.
    CMikeyMessagePSK(CKeyAgreementPSK& agreement, MikeyEncryption encryption, MikeyMacAlgorithm macAlgorithm);

    bool checkAuthentication(CKeyAgreement& agreement) const override;
    bool setOffer(CKeyAgreement& agreement) override;
    std::unique_ptr<CMikeyMessage> makeResponse(const CKeyAgreement& agreement) const override;
    void readResponse(CKeyAgreement& agreement) const override;

    bool isInitMessage() const override { return dataType() == MikeyDataType::PskInit; }
    bool isVerificationMessage() const override { return dataType() == MikeyDataType::PskVerification; }
    KeyAgreementKind agreementKind() const override { return KeyAgreementKind::PreSharedKey; }

    /// The ERR payloads for what setOffer found wrong. They are for diagnosis: SDP has no way back to the initiator.
    const CMikeyPayloads& offerErrors() const { return m_offerErrors; }

private:
    void appendPolicies(const CKeyAgreement& agreement);
    void appendKemac(const CKeyAgreementPSK& agreement, MikeyEncryption encryption, MikeyMacAlgorithm macAlgorithm);

    bool VerifyKemac(CKeyAgreementPSK& agreement) const;
    bool VerifyV(CKeyAgreementPSK& agreement) const;
    bool verify_mac(CKeyAgreementPSK& agreement, const CMikeyMacPayload* payload,
                    std::optional<uint64_t> initiatorTime) const;

    bool takeHeader(CKeyAgreementPSK& agreement) const;
    void takePolicies(CKeyAgreement& agreement) const;
    bool takeTgk(CKeyAgreementPSK& agreement, const CMikeyPayloadKEMAC& kemac) const;

    CMikeyPayloads m_offerErrors;
};

} // namespace Zarvo::StreamSvr
