#pragma once

#include "streamsvr/protocol/mikey/MikeyPayloadHDR.h"
#include "streamsvr/protocol/mikey/MikeyPayloads.h"

namespace Zarvo::StreamSvr {

class CKeyAgreement;

enum class KeyAgreementKind { Unsupported = -1, PreSharedKey = 1 };

/// A chain of payloads that begins with the common header. This base stands for messages that lead to no keys, and
/// refuses every step of an exchange. One thread at a time.
class CMikeyMessage : public CMikeyPayloads {
public:
    CMikeyMessage() = default;
    explicit CMikeyMessage(CMikeyPayloads payloads) : CMikeyPayloads(std::move(payloads)) {}

    /// Whether the message is genuine. It comes before the steps below.
    virtual bool checkAuthentication(CKeyAgreement& agreement) const;
    /// Takes the keys and parameters of an initiator message. False when it yields no key.
    virtual bool setOffer(CKeyAgreement& agreement);
    /// The verification message, or null when the offer asked for none.
    virtual std::unique_ptr<CMikeyMessage> makeResponse(const CKeyAgreement& agreement) const;
    /// Takes the crypto sessions and policies of a verification message.
    virtual void readResponse(CKeyAgreement& agreement) const;

    virtual bool isInitMessage() const { return false; }
    virtual bool isVerificationMessage() const { return false; }
    virtual KeyAgreementKind agreementKind() const;

    /// 0 without a header.
    uint32_t csbId() const;
    std::optional<MikeyDataType> dataType() const;

private:
    void reportUnsupported() const;
};

/// Null when the bytes are malformed or of another key exchange.
std::unique_ptr<CMikeyMessage> parseMessage(ByteView bytes);

} // namespace Zarvo::StreamSvr
