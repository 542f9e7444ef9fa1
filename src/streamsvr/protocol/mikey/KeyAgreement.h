#pragma once

#include "streamsvr/protocol/mikey/MikeyMessage.h"

namespace Zarvo::StreamSvr {

/// The constants that keep the derived keys apart (RFC 3830, sections 4.1.3 and 4.1.4).
enum class KeyDerivation : uint32_t {
    Tek = 0x2AD01C64,
    TekSalt = 0x39A2C14B,
    TransportEncryption = 0x150533E1,
    TransportSalt = 0x29B88916,
    TransportAuthentication = 0x2D22AC75,
    SessionEncryption = 0x15798CEF,
    SessionAuthentication = 0x1B5C7973,
};

constexpr uint8_t kSrtpProtocol = 0;

struct PolicyParam {
    uint8_t policy;
    uint8_t protocol;
    uint8_t type;
    Bytes value;
};

/// The state of one MIKEY exchange, and the keys that follow from it. One thread at a time.
class CKeyAgreement {
public:
    virtual ~CKeyAgreement() = default;

    virtual KeyAgreementKind agreementKind() const = 0;
    virtual const char* typeName() const { return "KeyAgreement"; }
    virtual std::unique_ptr<CMikeyMessage> createInitMessage() = 0;

    /// The key from which the traffic keys are generated.
    ByteView tgk() const { return m_tgk; }
    size_t tgkLength() const { return m_tgk.size(); }
    void setTgk(ByteView tgk) { m_tgk = copyOf(tgk); }
    void createTgk(size_t length);
    ByteView rand() const { return m_rand; }
    void setRand(ByteView rand) { m_rand = copyOf(rand); }
    uint32_t csbId() const { return m_csbId; }
    void setCsbId(uint32_t csbId) { m_csbId = csbId; }

    // The crypto sessions; see CMikeySrtpIdMap.
    uint8_t csCount() const { return m_csCount; }
    void setCsCount(uint8_t count) { m_csCount = count; }
    CsIdMapType csIdMapType() const { return m_csIdMapType; }
    void setCsIdMapType(CsIdMapType type) { m_csIdMapType = type; }
    CMikeySrtpIdMap csIdMap() const { return m_csId_map.value_or(CMikeySrtpIdMap()); }
    void setCsIdMap(const CMikeySrtpIdMap& map) { m_csId_map = map; }
    void addSrtpIdEntry(uint32_t ssrc, uint32_t roc, uint8_t policy, size_t csId = 0);
    void setEntrySsrc(uint32_t ssrc, size_t csId);
    void setEntryRoc(uint32_t roc, size_t csId);
    uint8_t csIdForSsrc(uint32_t ssrc) const;

    const std::vector<PolicyParam>& policies() const { return m_policies; }
    /// Adds the default parameters under the lowest free policy number, which it returns. Only SRTP has any.
    uint8_t addDefaultSrtpPolicy(uint8_t protocol = kSrtpProtocol);
    /// Appends, after removing any parameter of the same policy, protocol and type.
    void setPolicyParam(PolicyParam param);
    const PolicyParam* findPolicyParam(uint8_t policy, uint8_t protocol, uint8_t type) const;

    /// The initiator message that a responder received, or null.
    CMikeyMessage* initMessage() const { return m_initMessage.get(); }
    void setInitMessage(std::unique_ptr<CMikeyMessage> message) { m_initMessage = std::move(message); }
    const std::string& authError() const { return m_authError; }
    void setAuthError(std::string_view text) { m_authError = text; }

    Bytes makeTek(uint8_t csId, size_t length) const;
    Bytes deriveKey(uint8_t csId, uint32_t csbId, ByteView inputKey, size_t length, KeyDerivation kind) const;

private:
    bool checkMap() const;

    std::vector<PolicyParam> m_policies;
    Bytes m_tgk;
    Bytes m_rand;
    uint32_t m_csbId = 0;
    std::optional<CMikeySrtpIdMap> m_csId_map;
    uint8_t m_csCount = 0;
    CsIdMapType m_csIdMapType = CsIdMapType::SrtpId;
    std::unique_ptr<CMikeyMessage> m_initMessage;
    std::string m_authError;
};

} // namespace Zarvo::StreamSvr
