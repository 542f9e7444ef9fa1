/*
 * Holds the mutable state of a key exchange and derives keys from it. The TGK, RAND and CSB ID
 * must be in place before makeTek, because deriveKey mixes them into its result. Crypto sessions
 * live in an optional map that the first added entry creates, while policy parameters form a flat
 * list keyed by policy, protocol and type.
 */
#include "streamsvr/protocol/mikey/KeyAgreement.h"

#include "streamsvr/protocol/mikey/MikeyCrypto.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {
namespace {

/// By parameter type (RFC 3830, section 6.10.1).
constexpr std::array<uint8_t, 13> kDefaultSrtpPolicy = {
    1,  // encryption algorithm: AES-CM
    16, // session encryption key length
    1,  // authentication algorithm: HMAC-SHA-1
    20, // session authentication key length
    14, // session salt key length
    0,  // pseudo-random function: AES-CM
    0,  // key derivation rate
    1,  // SRTP encryption: on
    1,  // SRTCP encryption: on
    0,  // sender's FEC order: FEC-SRTP
    1,  // SRTP authentication: on
    10, // authentication tag length
    0,  // SRTP prefix length
};

auto isParam(uint8_t policy, uint8_t protocol, uint8_t type)
{
    // Captures by copy, so the predicate stays valid after the caller's arguments are gone.
    return [=](const PolicyParam& param) {
        return param.policy == policy && param.protocol == protocol && param.type == type;
    };
}

} // namespace

void CKeyAgreement::createTgk(size_t length)
{
    m_tgk = randomBytes(length);
}

void CKeyAgreement::addSrtpIdEntry(uint32_t ssrc, uint32_t roc, uint8_t policy, size_t csId)
{
    if (!m_csId_map)
        m_csId_map.emplace();
    m_csId_map->addSrtpIdEntry(ssrc, roc, policy, csId);
    if (csId == 0)
        ++m_csCount;
}

void CKeyAgreement::setEntrySsrc(uint32_t ssrc, size_t csId)
{
    if (checkMap())
        m_csId_map->setEntrySsrc(ssrc, csId);
}

void CKeyAgreement::setEntryRoc(uint32_t roc, size_t csId)
{
    if (checkMap())
        m_csId_map->setEntryRoc(roc, csId);
}

uint8_t CKeyAgreement::csIdForSsrc(uint32_t ssrc) const
{
    // Without a map the answer is 0, and GenerateTEK then derives a key for session 0 instead of
    // failing.
    return checkMap() ? m_csId_map->csIdForSsrc(ssrc) : 0;
}

bool CKeyAgreement::checkMap() const
{
    if (!m_csId_map)
        STREAM_LOG(Error, "m_csId_map is NULL\n");
    return m_csId_map.has_value();
}

uint8_t CKeyAgreement::addDefaultSrtpPolicy(uint8_t protocol)
{
    uint8_t policy = 0;
    // With policies 0 and 1 in the list this stops at 2. The bound keeps the counter from wrapping
    // to 0, so the search ends at 255 at the latest.
    while (policy < UINT8_MAX && std::ranges::count(m_policies, policy, &PolicyParam::policy) > 0)
        ++policy;

    if (protocol != kSrtpProtocol) {
        STREAM_LOG(Error, "not support proto type : %d\n", protocol);
        return policy;
    }
    uint8_t type = 0;
    for (const uint8_t value : kDefaultSrtpPolicy)
        setPolicyParam({policy, protocol, type++, {value}});
    return policy;
}

void CKeyAgreement::setPolicyParam(PolicyParam param)
{
    // The replacement goes to the end of the list, so changing a parameter also changes its place.
    // Pointers from an earlier findPolicyParam may dangle afterwards.
    std::erase_if(m_policies, isParam(param.policy, param.protocol, param.type));
    m_policies.push_back(std::move(param));
}

const PolicyParam* CKeyAgreement::findPolicyParam(uint8_t policy, uint8_t protocol, uint8_t type) const
{
    const auto found = std::ranges::find_if(m_policies, isParam(policy, protocol, type));
    return found == m_policies.end() ? nullptr : &*found;
}

Bytes CKeyAgreement::makeTek(uint8_t csId, size_t length) const
{
    return deriveKey(csId, m_csbId, m_tgk, length, KeyDerivation::Tek);
}

Bytes CKeyAgreement::deriveKey(uint8_t csId, uint32_t csbId, ByteView inputKey, size_t length, KeyDerivation kind) const
{
    // The label is 4 bytes of constant, 1 of session number, 4 of CSB ID and then the RAND: 25
    // bytes for a 16-byte RAND. Both peers must build it identically, or their keys differ.
    Bytes label;
    MediaBase::ByteWriter out(label);
    out.be32(static_cast<uint32_t>(kind));
    out.u8(csId);
    out.be32(csbId);
    out.bytes(m_rand);
    return mikeyPrf(inputKey, label, length);
}

} // namespace Zarvo::StreamSvr
