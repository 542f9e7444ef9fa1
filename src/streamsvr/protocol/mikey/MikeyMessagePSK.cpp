/*
 * Builds, authenticates and reads the messages of a pre-shared-key exchange. An offer carries the
 * header, time, policies and RAND, and ends with the encrypted TGK under a MAC. The receiver calls
 * checkAuthentication first, which puts the RAND and CSB ID into the agreement, then setOffer,
 * which moves the contents over, and then makeResponse. Both MAC and encryption keys come from the
 * agreement, so it has to hold the right CSB ID, RAND and time before each step that derives one.
 */
#include "streamsvr/protocol/mikey/MikeyMessagePSK.h"

#include "streamsvr/protocol/mikey/KeyAgreementPSK.h"
#include "streamsvr/protocol/mikey/MikeyPayloadERR.h"
#include "streamsvr/protocol/mikey/MikeyPayloadKeyData.h"
#include "streamsvr/protocol/mikey/MikeyPayloadRAND.h"
#include "streamsvr/protocol/mikey/MikeyPayloadSP.h"
#include "streamsvr/protocol/mikey/MikeyPayloadT.h"
#include "streamsvr/protocol/mikey/MikeyPayloadV.h"
#include "streamsvr/util/LogPrinter.h"

#include <map>

namespace Zarvo::StreamSvr {
namespace {

/// The MAC of a message that ends with a MAC field. A verification also covers the initiator's time, which ties it to
/// its offer.
MikeyMac computeMac(const CMikeyPayloads& message, const CKeyAgreementPSK& agreement,
                    std::optional<uint64_t> initiatorTime)
{
    // The MAC payload must already be in the message, since the last 20 bytes are cut off whatever
    // they hold. A 300-byte offer is covered for 280 bytes; a 100-byte verification for 80, plus 8
    // for the time, which is not itself sent behind the message.
    Bytes covered = message.encodedBytes();
    covered.resize(covered.size() - sizeof(MikeyMac));
    if (initiatorTime)
        MediaBase::ByteWriter(covered).be64(*initiatorTime);
    return hmacSha1(agreement.deriveAuthKey(sizeof(MikeyMac)), covered);
}

/// RFC 3830, section 4.2.3: the IV is the salt mixed with the CSB ID and the initiator's time.
AesCounterMode deriveKemacKeys(const CKeyAgreementPSK& agreement, uint64_t initiatorTime)
{
    AesCounterMode cipher;
    std::ranges::copy(agreement.deriveEncrKey(cipher.key.size()), cipher.key.begin());

    // Two zero bytes, four of CSB ID and eight of time fill the 14 bytes exactly. The salt of
    // equal length is then XORed over them.
    MediaBase::ByteWriter iv(cipher.iv);
    iv.be16(0);
    iv.be32(agreement.csbId());
    iv.be64(initiatorTime);
    std::ranges::transform(cipher.iv, agreement.deriveSaltKey(cipher.iv.size()), cipher.iv.begin(), std::bit_xor());
    return cipher;
}

void appendHeader(CMikeyPayloads& message, MikeyDataType dataType, const CKeyAgreement& agreement)
{
    message.appendPayload<CMikeyPayloadHDR>(dataType, dataType == MikeyDataType::PskInit, agreement.csbId(),
                                            agreement.csIdMapType(), agreement.csIdMap());
}

void appendVerification(CMikeyPayloads& message, const CKeyAgreementPSK& agreement)
{
    // Appended before the MAC is computed, because the MAC also covers this payload's own leading
    // fields. With the Null algorithm none is set.
    auto& verification = message.appendPayload<CMikeyPayloadV>(agreement.macAlgorithm());
    if (verification.macAlgorithm() == MikeyMacAlgorithm::HmacSha1)
        verification.setMac(computeMac(message, agreement, agreement.timeReceived()));
}

} // namespace

CMikeyMessagePSK::CMikeyMessagePSK(CKeyAgreementPSK& agreement, MikeyEncryption encryption,
                                   MikeyMacAlgorithm macAlgorithm)
{
    // The header copies the session map and CSB ID as they are now, so the agreement needs its
    // senders and ID beforehand.
    appendHeader(*this, MikeyDataType::PskInit, agreement);
    // The time and the RAND are stored in the agreement as they are appended, because appendKemac
    // derives its keys and IV from them. The KEMAC comes last so that its MAC covers the rest of
    // the message.
    agreement.setTimeSent(appendPayload<CMikeyPayloadT>().timestamp());
    appendPolicies(agreement);
    agreement.setRand(appendPayload<CMikeyPayloadRAND>().rand());
    agreement.setMacAlgorithm(macAlgorithm);
    appendKemac(agreement, encryption, macAlgorithm);
}

void CMikeyMessagePSK::appendPolicies(const CKeyAgreement& agreement)
{
    // Groups the flat parameter list into one payload for each pair of policy and protocol. Two
    // senders with default policies 0 and 1 bring 26 parameters, which become two payloads of 13.
    std::map<std::pair<uint8_t, uint8_t>, CMikeyPayloadSP*> appended;
    for (const PolicyParam& param : agreement.policies()) {
        // A new map entry starts as null, which marks a pair that has no payload yet. The
        // reference lets the assignment below update the map.
        CMikeyPayloadSP*& payload = appended[{param.policy, param.protocol}];
        if (!payload)
            payload = &appendPayload<CMikeyPayloadSP>(param.policy, param.protocol);
        payload->addParam(param.type, param.value);
    }
}

void CMikeyMessagePSK::appendKemac(const CKeyAgreementPSK& agreement, MikeyEncryption encryption,
                                   MikeyMacAlgorithm macAlgorithm)
{
    CMikeyPayloads keys;
    // The TGK is wrapped as a key data payload before encryption, because takeTgk parses the
    // decrypted bytes as a payload chain.
    keys.appendPayload<CMikeyPayloadKeyData>(MikeyKeyType::Tgk, agreement.tgk());
    Bytes data = keys.encodedBytes();
    if (encryption != MikeyEncryption::Null)
        data = deriveKemacKeys(agreement, agreement.timeSent()).encrypt(data);

    auto& kemac = appendPayload<CMikeyPayloadKEMAC>(encryption, data, macAlgorithm);
    // Has to follow the append: the MAC covers the encrypted data inside this payload too.
    if (macAlgorithm == MikeyMacAlgorithm::HmacSha1)
        kemac.setMac(computeMac(*this, agreement, std::nullopt));
}

bool CMikeyMessagePSK::checkAuthentication(CKeyAgreement& agreement) const
{
    auto* psk = dynamic_cast<CKeyAgreementPSK*>(&agreement);
    if (!psk)
        return false;

    // A fresh responder has no RAND, and without it the authentication key cannot match. An
    // initiator keeps the one it sent, since the verification built by makeResponse carries none.
    if (psk->rand().empty()) {
        const auto* rand = findPayload<CMikeyPayloadRAND>();
        if (!rand) {
            STREAM_LOG(Error, "mikey message no find rand payload!\n");
            return false;
        }
        psk->setRand(rand->rand());
    }
    return isInitMessage() ? VerifyKemac(*psk) : isVerificationMessage() && VerifyV(*psk);
}

bool CMikeyMessagePSK::VerifyKemac(CKeyAgreementPSK& agreement) const
{
    if (lastPayload()->payloadType() != MikeyPayloadType::Kemac)
        STREAM_LOG(Error, "payload->Type() = %d invaild!\n", static_cast<int>(lastPayload()->payloadType()));
    // Set before the MAC check because the authentication key is derived from it. At this point
    // the value is still unproven.
    agreement.setCsbId(csbId());
    if (verify_mac(agreement, findPayload<CMikeyPayloadKEMAC>(), std::nullopt))
        return true;
    STREAM_LOG(Error, "VerifyKemac error !\n");
    return false;
}

bool CMikeyMessagePSK::VerifyV(CKeyAgreementPSK& agreement) const
{
    // The initiator compares with its own ID instead of adopting the received one, so an answer to
    // another exchange stops here.
    if (agreement.csbId() != csbId()) {
        STREAM_LOG(Error, "CSB ID is not macth!\n");
        return false;
    }
    if (verify_mac(agreement, findPayload<CMikeyPayloadV>(), agreement.timeSent()))
        return true;
    STREAM_LOG(Error, "VerifyV error !\n");
    return false;
}

bool CMikeyMessagePSK::verify_mac(CKeyAgreementPSK& agreement, const CMikeyMacPayload* payload,
                                  std::optional<uint64_t> initiatorTime) const
{
    // A Null algorithm counts as a failure. It also has no MAC bytes at the end, so computeMac
    // would cut off other content.
    if (!payload || payload->macAlgorithm() != MikeyMacAlgorithm::HmacSha1)
        return false;
    if (sameMac(payload->mac(), computeMac(*this, agreement, initiatorTime)))
        return true;
    agreement.setAuthError("MAC mismatch.");
    STREAM_LOG(Error, "CMikeyPayloads::verify_mac error \n");
    return false;
}

bool CMikeyMessagePSK::setOffer(CKeyAgreement& agreement)
{
    auto* psk = dynamic_cast<CKeyAgreementPSK*>(&agreement);
    if (!psk) {
        STREAM_LOG(Error, " error ka == NULL \n");
        return false;
    }
    // Makes sure there is a header, which takeHeader dereferences without a check.
    if (!dataType()) {
        STREAM_LOG(Error, "error\n");
        return false;
    }
    const auto* time = findPayload<CMikeyPayloadT>();
    if (!isInitMessage() || !takeHeader(*psk) || !time) {
        STREAM_LOG(Error, " error\n");
        return false;
    }

    if (time->offsetExceeds())
        m_offerErrors.appendPayload<CMikeyPayloadERR>(MikeyError::InvalidTimestamp);
    // Needed before takeTgk, which rebuilds the IV from the initiator's time, and later for the
    // MAC of the verification.
    psk->setTimeReceived(time->timestamp());
    takePolicies(agreement);

    const auto* rand = findPayload<CMikeyPayloadRAND>();
    const auto* kemac = findPayload<CMikeyPayloadKEMAC>();
    if (!rand || !kemac) {
        m_offerErrors.appendPayload<CMikeyPayloadERR>(MikeyError::Unspecified);
        return false;
    }
    psk->setRand(rand->rand());
    // Remembered so that the verification answers with the algorithm of the offer.
    psk->setMacAlgorithm(kemac->macAlgorithm());
    return takeTgk(*psk, *kemac);
}

bool CMikeyMessagePSK::takeHeader(CKeyAgreementPSK& agreement) const
{
    const CMikeyPayloadHDR& header = *findPayload<CMikeyPayloadHDR>();
    agreement.setCsCount(header.csCount());
    agreement.setCsbId(header.csbId());
    agreement.setWantsVerification(header.wantsVerification());
    // The count, CSB ID and verification wish are already stored when another map type is refused,
    // but the session map stays as it was.
    if (header.csIdMapType() != CsIdMapType::SrtpId && header.csIdMapType() != CsIdMapType::SrtpIdAlias)
        return false;
    agreement.setCsIdMap(header.csIdMap());
    agreement.setCsIdMapType(header.csIdMapType());
    return true;
}

void CMikeyMessagePSK::takePolicies(CKeyAgreement& agreement) const
{
    for (const auto& payload : payloads()) {
        const auto* policy = dynamic_cast<const CMikeyPayloadSP*>(payload.get());
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end. For payloads of other kinds the pointer is null and the loop does not run.
        for (int type = 0; policy && type <= UINT8_MAX; ++type) {
            if (const auto* param = policy->findParam(static_cast<uint8_t>(type)))
                agreement.setPolicyParam({policy->policy(), policy->protocol(), param->type, param->value});
        }
    }
}

bool CMikeyMessagePSK::takeTgk(CKeyAgreementPSK& agreement, const CMikeyPayloadKEMAC& kemac) const
{
    const auto keys =
        kemac.decodeSubPayloads(MikeyPayloadType::KeyData, deriveKemacKeys(agreement, agreement.timeReceived()));
    if (!keys) {
        STREAM_LOG(Error, "subPayloads is null \n");
        return false;
    }
    // This is a view into the decoded payloads, so setTgk has to copy it before they go out of
    // scope.
    const ByteView tgk = keys->findPayload<CMikeyPayloadKeyData>()->keyData();
    if (tgk.empty()) {
        STREAM_LOG(Error, "keyData is null \n");
        return false;
    }
    agreement.setTgk(tgk);
    return true;
}

std::unique_ptr<CMikeyMessage> CMikeyMessagePSK::makeResponse(const CKeyAgreement& agreement) const
{
    const auto* psk = dynamic_cast<const CKeyAgreementPSK*>(&agreement);
    if (!psk || !psk->wantsVerification())
        return nullptr;

    // The base class is enough here, because the caller does no more than encode the result.
    auto response = std::make_unique<CMikeyMessage>();
    appendHeader(*response, MikeyDataType::PskVerification, agreement);
    response->appendPayload<CMikeyPayloadT>();
    // Comes last, since its MAC covers the header and time appended above.
    appendVerification(*response, *psk);
    return response;
}

void CMikeyMessagePSK::readResponse(CKeyAgreement& agreement) const
{
    const auto* header = findPayload<CMikeyPayloadHDR>();
    if (!header) {
        STREAM_LOG(Error, "parse response no find hdr!\n");
        return;
    }
    STREAM_LOG(Error, " SetCsIdMap\n");
    // A map of another type is replaced by an empty one, which also drops the entries the
    // initiator had made.
    agreement.setCsIdMap(header->csIdMapType() == CsIdMapType::SrtpId ? header->csIdMap() : CMikeySrtpIdMap());
    takePolicies(agreement);
}

} // namespace Zarvo::StreamSvr
