/*
 * Drives a pre-shared-key exchange for either role and hands out traffic keys afterwards. Each
 * message operation that starts an exchange replaces the agreement object, which then carries the
 * keys, the session map and the received offer. The state tells the shared helpers which role is
 * running and tells GenerateTEK whether the keys may be used. The public operations take the
 * mutex, and the private helpers expect it to be held; since it is not recursive, a helper must
 * not call a public operation.
 */
#include "streamsvr/protocol/mikey/Mikey.h"

#include "infra/Base64.h"
#include "infra/Print.h"
#include "streamsvr/protocol/mikey/KeyAgreementPSK.h"

// File and line go ahead of the caller's arguments, so a format has to begin with a string and an
// integer placeholder.
#define MIKEY_ERROR(format, ...) Infra::printError(format, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace Zarvo::StreamSvr {
namespace {

constexpr size_t kTgkLength = 192;
constexpr size_t kMaxDecodedLength = 2048;
/// The header counts the crypto sessions in one byte, and each sender takes two.
constexpr size_t kMaxSenders = 127;

/// Runs a step that uses OpenSSL, whose refusal gives the empty result.
template <class Step>
auto attempt(Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const MikeyCryptoError& error) {
        MIKEY_ERROR("%s:%d %s failed\n", error.what());
        return {};
    }
}

// The comparison is strict to leave room for a terminator: with a capacity of 1024, a text of 1023
// characters passes and one of 1024 gives nullopt.
std::optional<std::string> encodeWithin(const CMikeyMessage& message, size_t capacity)
{
    std::string text = Utils::Base64::encode(message.encodedBytes());
    return text.size() < capacity ? std::optional(std::move(text)) : std::nullopt;
}

} // namespace

CMikey::CMikey() = default;
CMikey::~CMikey() = default;

int CMikey::SetMikeyConfig(KeyExchangeType type, std::string_view psk)
{
    const std::lock_guard lock(m_mutex);
    m_exchangeType = type;
    if (type != KeyExchangeType::PreSharedKey) {
        MIKEY_ERROR("%s:%d Unsupport Key Exchange Type\n");
        return -1;
    }
    // The length is checked before the cut at the first NUL, so 1024 characters are refused even
    // with a NUL at position 10.
    if (!psk.data() || psk.size() > kMaxKeyLength) {
        // Going on with the old key, at first the empty one, would accept anybody's message.
        m_exchangeType = KeyExchangeType::NotConfigured;
        MIKEY_ERROR("%s:%d SetMikeyConfig fail.\n");
        return -1;
    }
    // Without a NUL, find gives npos and substr keeps the whole text. An agreement that already
    // exists holds its own copy of the old key, so the new one takes effect with the next
    // exchange.
    m_psk = psk.substr(0, psk.find('\0'));
    return 0;
}

int CMikey::addSender(uint32_t ssrc)
{
    const std::lock_guard lock(m_mutex);
    // The set drops duplicates and iterates by ascending SSRC, so the order of the calls does not
    // decide the session numbers. Adding 300 and then 100 makes 100 the first stream.
    m_senders.insert(ssrc);
    return 0;
}

std::optional<std::string> CMikey::InitiatorCreateMessage(size_t capacity)
{
    const std::lock_guard lock(m_mutex);
    // Must come before makeOffer, because createKeyAgreement reads the state to decide whether to
    // enter the senders.
    m_state = State::Initiator;
    auto text = attempt([&] { return makeOffer(capacity); });
    // Keys that no peer was told of are of no use.
    if (!text)
        m_agreement.reset();
    return text;
}

bool CMikey::ResponderAuthenticate(std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    // Set before the message is looked at, so that after a failure GenerateTEK refuses to use the
    // half-filled agreement.
    m_state = State::Authenticating;
    const bool authenticated = attempt([&] { return takeOffer(text); });
    if (authenticated)
        m_state = State::Authenticated;
    return authenticated;
}

std::optional<std::string> CMikey::ResponderCreateMessage(size_t capacity)
{
    const std::lock_guard lock(m_mutex);
    if (m_exchangeType == KeyExchangeType::NotConfigured || !m_agreement) {
        MIKEY_ERROR("%s:%d ResponderCreateMessage Fail.\n");
        return std::nullopt;
    }
    if (!m_agreement->initMessage()) {
        MIKEY_ERROR("%s %d Build ResponderMessage Fail .No initData\n");
        return std::nullopt;
    }

    std::unique_ptr<CMikeyMessage> response;
    if (m_state == State::Authenticated) {
        // Fills in the responder's SSRCs first, since makeResponse copies the session map into the
        // header of its message.
        addSenderToKa();
        response = attempt([this] { return m_agreement->initMessage()->makeResponse(*m_agreement); });
    }
    if (!response) {
        MIKEY_ERROR("%s %d Build ResponderMessage Fail\n");
        return std::nullopt;
    }
    auto text = encodeWithin(*response, capacity);
    if (!text)
        MIKEY_ERROR("%s:%d ResponderCreateMessage Fali.\n");
    return text;
}

std::optional<MikeyTek> CMikey::GenerateTEK(uint32_t ssrc)
{
    const std::lock_guard lock(m_mutex);
    // An initiator may derive keys as soon as its offer exists, without waiting for a
    // verification. A responder has to have authenticated the offer.
    const bool agreed = m_agreement && (m_state == State::Initiator || m_state == State::Authenticated);
    if (m_exchangeType == KeyExchangeType::NotConfigured || !agreed) {
        MIKEY_ERROR("%s:%d GenerateTEK Error,exchange_type=%d, ka=%p, state=%d\n", static_cast<int>(m_exchangeType),
                    static_cast<void*>(m_agreement.get()), static_cast<int>(m_state));
        return std::nullopt;
    }
    return attempt([&] {
        MikeyTek tek{};
        std::ranges::copy(m_agreement->makeTek(m_agreement->csIdForSsrc(ssrc), tek.size()), tek.begin());
        return std::optional(tek);
    });
}

bool CMikey::createKeyAgreement()
{
    if (m_exchangeType != KeyExchangeType::PreSharedKey) {
        MIKEY_ERROR("%s:%d UNKOWN ExchageKeyType\n");
        return false;
    }
    // Discards the previous agreement with its keys, RAND and received offer, so nothing carries
    // over between exchanges.
    m_agreement = std::make_unique<CKeyAgreementPSK>(asBytes(m_psk));
    // For a responder this random TGK is a placeholder that takeTgk overwrites with the
    // initiator's.
    m_agreement->createTgk(kTgkLength);
    // A responder's session map comes with the offer, so its own senders have to wait until
    // ResponderCreateMessage.
    if (m_state == State::Initiator)
        addSenderToKa();
    return true;
}

/// The initiator's n-th stream is crypto session 2n - 1; session 2n is kept for the responder's n-th.
void CMikey::addSenderToKa()
{
    m_agreement->setCsIdMapType(CsIdMapType::SrtpId);
    size_t responderCsId = 0;
    for (const uint32_t ssrc : m_senders) {
        // With two senders the responder's sessions are 2 and 4, matching the empty entries that
        // the initiator adds after its own sessions 1 and 3.
        responderCsId += 2;
        if (m_state == State::Initiator) {
            const uint8_t policy = m_agreement->addDefaultSrtpPolicy();
            m_agreement->addSrtpIdEntry(ssrc, 0, policy);
            // The zero SSRC holds the place that the responder fills through setEntrySsrc. Both
            // directions of a pair share one policy.
            m_agreement->addSrtpIdEntry(0, 0, policy);
        } else {
            m_agreement->setEntrySsrc(ssrc, responderCsId);
            m_agreement->setEntryRoc(0, responderCsId);
        }
    }
}

std::optional<std::string> CMikey::makeOffer(size_t capacity)
{
    if (m_senders.empty() || m_senders.size() > kMaxSenders || m_exchangeType == KeyExchangeType::NotConfigured ||
        !createKeyAgreement()) {
        MIKEY_ERROR("%s:%d InitiatorCreateMessage Fail.\n");
        return std::nullopt;
    }
    auto text = encodeWithin(*m_agreement->createInitMessage(), capacity);
    if (!text)
        MIKEY_ERROR("%s:%d Mikey Message length error.\n");
    return text;
}

bool CMikey::takeOffer(std::string_view text)
{
    // The decoded length is bounded before anything is decoded. By then createKeyAgreement has
    // already replaced the old agreement, so an oversized text also ends the previous exchange.
    if (m_exchangeType == KeyExchangeType::NotConfigured || !createKeyAgreement() ||
        Utils::Base64::decodedLength(text) > kMaxDecodedLength) {
        MIKEY_ERROR("%s:%d ResponderAuthenticate  MikeyMessage Error!\n");
        return false;
    }

    // The agreement owns the parsed message, because ResponderCreateMessage later asks that same
    // object for the response.
    m_agreement->setInitMessage(parseMessage(Utils::Base64::decode(text)));
    CMikeyMessage* offer = m_agreement->initMessage();
    if (!offer) {
        MIKEY_ERROR("%s:%d Responder Parse Initiator MIKEYMessage Fail.\n");
        return false;
    }
    // The order matters: checkAuthentication proves the MAC before setOffer copies keys and
    // policies out of the message.
    if (!offer->checkAuthentication(*m_agreement) || !offer->setOffer(*m_agreement)) {
        MIKEY_ERROR("%s:%d ResponderAuthenticate fail.\n");
        return false;
    }
    return true;
}

} // namespace Zarvo::StreamSvr
