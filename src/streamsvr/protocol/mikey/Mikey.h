#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Zarvo::StreamSvr {

class CKeyAgreementPSK;

/// Other values can be configured, and make every message operation fail.
enum class KeyExchangeType { PreSharedKey = 0, NotConfigured = 3 };

/// A traffic-encrypting key.
using MikeyTek = std::array<uint8_t, 16>;

/// One MIKEY endpoint (RFC 3830) with a pre-shared key. Messages go in and out as Base64 text. Any thread may call it.
///
/// Initiator: SetMikeyConfig and addSender for each stream, InitiatorCreateMessage, then GenerateTEK.
/// Responder: SetMikeyConfig, ResponderAuthenticate, ResponderCreateMessage, then GenerateTEK.
class CMikey {
public:
    static constexpr size_t kMaxKeyLength = 1023;
    /// The room for a message's text and a terminator that peers provide.
    static constexpr size_t kTextCapacity = 1024;

    CMikey();
    ~CMikey();

    /// The key counts up to its first NUL. Returns 0 or -1.
    int SetMikeyConfig(KeyExchangeType type, std::string_view psk);
    /// Returns 0.
    int addSender(uint32_t ssrc);

    /// Starts a new exchange: earlier traffic keys no longer match. The text must be shorter than `capacity`.
    std::optional<std::string> InitiatorCreateMessage(size_t capacity = kTextCapacity);

    /// Starts a new exchange from the initiator's message. True when it is genuine and its keys were taken.
    bool ResponderAuthenticate(std::string_view text);
    /// The verification message, if the authenticated initiator asked for one.
    std::optional<std::string> ResponderCreateMessage(size_t capacity = kTextCapacity);

    /// The key of a stream, once an exchange has succeeded. All SSRCs that the exchange did not name share one key.
    std::optional<MikeyTek> GenerateTEK(uint32_t ssrc);

private:
    enum class State { New, Initiator, Authenticating, Authenticated };

    bool createKeyAgreement();
    void addSenderToKa();
    std::optional<std::string> makeOffer(size_t capacity);
    bool takeOffer(std::string_view text);

    std::mutex m_mutex;
    std::unique_ptr<CKeyAgreementPSK> m_agreement;
    State m_state = State::New;
    KeyExchangeType m_exchangeType = KeyExchangeType::NotConfigured;
    std::string m_psk;
    std::set<uint32_t> m_senders;
};

} // namespace Zarvo::StreamSvr
