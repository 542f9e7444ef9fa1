/*
 * Checks the MIKEY key exchange with a pre-shared key, largely on encoded bytes, with the openssl
 * command line as a second implementation. An Endpoint lets the tests handle raw messages, though
 * CMikey itself takes and gives Base64. The usual path is an offer from the initiator,
 * authentication and an answer by the responder, then GenerateTEK on both sides. The helpers
 * derive the keys again from fields cut out of an offer at fixed offsets, so they fit offers with
 * a single sender. Later tests go below CMikey to the key agreement, message and payload classes.
 */
#include "streamsvr/protocol/mikey/Mikey.h"
#include "LogCapture.h"
#include "infra/Base64.h"
#include "infra/Text.h"
#include "streamsvr/protocol/mikey/KeyAgreementPSK.h"
#include "streamsvr/protocol/mikey/MikeyMessagePSK.h"
#include "streamsvr/protocol/mikey/MikeyPayloadSP.h"
#include "streamsvr/protocol/mikey/MikeyPayloadT.h"
#include "support/Files.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <ctime>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;
using namespace Zarvo::Test;
using testing::HasSubstr;
using testing::Not;
namespace Base64 = Utils::Base64;

namespace {

constexpr std::string_view kPsk = "open sesame 1234";

// Where the fields of an initiator message with one sender lie.
constexpr size_t kCsbId = 4;
// A 10-byte header and two map entries of 9 bytes end at 28, and two bytes of the T payload come
// before its timestamp. A second sender would add 18 bytes and move this offset and those below.
constexpr size_t kTime = 30;
constexpr size_t kRand = 84;
constexpr size_t kKemac = 100;
// The KEMAC has 4 bytes of header, 196 of encrypted data and one for the MAC algorithm: 100 + 201
// = 301.
constexpr size_t kMac = 301;

struct Endpoint : CMikey {
    explicit Endpoint(std::initializer_list<uint32_t> senders = {}, std::string_view psk = kPsk)
    {
        EXPECT_EQ(SetMikeyConfig(KeyExchangeType::PreSharedKey, psk), 0);
        for (const uint32_t ssrc : senders)
            addSender(ssrc);
    }

    Bytes offer() { return Base64::decode(InitiatorCreateMessage().value()); }
    bool accepts(ByteView message) { return ResponderAuthenticate(Base64::encode(message)); }
};

std::string hex(ByteView bytes)
{
    std::string text;
    for (const uint8_t byte : bytes)
        text += Infra::formatString("%02x", byte);
    return text;
}

// The result is a view into the argument, so the Bytes must outlive it.
ByteView part(const Bytes& bytes, size_t offset, size_t size)
{
    return ByteView(bytes).subspan(offset, size);
}

Bytes operator^(Bytes a, const Bytes& b)
{
    std::ranges::transform(a, b, a.begin(), std::bit_xor());
    return a;
}

Bytes openssl(const std::string& arguments, ByteView input = {})
{
    const TempDir folder;
    return copyOf(asBytes(outputOf("openssl " + arguments + " < " + folder.write("in", input))));
}

/// HMAC pads its key with zeros, so one zero byte stands for the empty key.
Bytes tlsPrf(ByteView secret, const std::string& hexSeed, int length)
{
    // With SHA1 as its digest, OpenSSL runs a single HMAC-SHA1 expansion, without the MD5 half of
    // the TLS 1.0 function.
    return openssl("kdf -binary -keylen " + std::to_string(length) + " -kdfopt digest:SHA1 -kdfopt hexsecret:" +
                   (secret.empty() ? "00" : hex(secret)) + " -kdfopt hexseed:" + hexSeed + " TLS1-PRF");
}

std::string csbIdOf(const Bytes& offer)
{
    return hex(part(offer, kCsbId, 4));
}

// The pre-shared key has 16 bytes and fits into one 32-byte piece of the MIKEY PRF, which lets a
// single tlsPrf call stand for the whole function. A kPsk of 32 bytes or more would need the
// handling of pieces shown in the PRF test.
Bytes transportKey(const Bytes& offer, const std::string& constant, int length)
{
    return tlsPrf(asBytes(kPsk), constant + "ff" + csbIdOf(offer) + hex(part(offer, kRand, 16)), length);
}

Bytes macOf(ByteView covered, const Bytes& offer)
{
    return openssl("mac -binary -digest SHA1 -macopt hexkey:" + hex(transportKey(offer, "2d22ac75", 20)) + " HMAC",
                   covered);
}

Bytes decryptedKeyData(const Bytes& offer)
{
    // The IV is a 14-byte salt XORed with two zero bytes, the 4-byte CSB ID and the 8-byte
    // timestamp. The two zero bytes appended for openssl are the start of the block counter.
    const Bytes iv =
        transportKey(offer, "29b88916", 14) ^ fromHex("0000" + csbIdOf(offer) + hex(part(offer, kTime, 8)));
    return openssl("enc -d -aes-128-ctr -K " + hex(transportKey(offer, "150533e1", 16)) + " -iv " + hex(iv) + "0000",
                   part(offer, kKemac + 4, 196));
}

/// The offer with one byte changed, under a MAC that is right for the change.
Bytes signedChange(const Bytes& offer, size_t offset, uint8_t value)
{
    // The old MAC is cut off and a new one appended. Its key comes from the unchanged offer, so a
    // change to the CSB ID or the RAND would make the receiver derive another key and find a
    // mismatch.
    Bytes changed = copyOf(part(offer, 0, kMac));
    changed[offset] = value;
    append(changed, macOf(changed, offer));
    return changed;
}

} // namespace

TEST(MikeyCrypto, PrfIsTheTlsPrfOverPiecesOf32Bytes)
{
    const Bytes key = noise(64);
    const Bytes label = noise(25, 2);
    const auto piece = [&](size_t offset, size_t size) { return tlsPrf(part(key, offset, size), hex(label), 45); };

    for (const size_t size : {0, 1, 16, 31})
        EXPECT_EQ(mikeyPrf(part(key, 0, size), label, 45), piece(0, size)) << size;
    EXPECT_EQ(mikeyPrf(part(key, 0, 33), label, 45), piece(0, 32) ^ piece(32, 1));
    // Devices leave out a last piece that is full.
    EXPECT_EQ(mikeyPrf(part(key, 0, 32), label, 45), piece(0, 0));
    // Of these 64 bytes the second 32 have no influence: an empty piece takes their place.
    EXPECT_EQ(mikeyPrf(key, label, 45), piece(0, 32) ^ piece(0, 0));
}

TEST(MikeyCrypto, CounterModeGivesTheKeystreamOfRfc3711)
{
    AesCounterMode cipher;
    std::ranges::copy(fromHex("2B7E151628AED2A6ABF7158809CF4F3C"), cipher.key.begin());
    std::ranges::copy(fromHex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD"), cipher.iv.begin());
    // Encrypting zeros yields the bare keystream. 36 bytes are two AES blocks and a quarter of a
    // third.
    EXPECT_EQ(cipher.encrypt(Bytes(36)),
              fromHex("E03EAD0935C95E80E166B16DD92B4EB4 D23513162B02D0F72A43A2FE4A5F97AB 41E95B3B"));
}

TEST(Mikey, BothMessagesAndTheTrafficKeyCheckOutWithOpenssl)
{
    Endpoint initiator({0x11223344});
    const Bytes offer = initiator.offer();
    ASSERT_EQ(offer.size(), 321);
    EXPECT_NE(csbIdOf(offer), "00000000") << "RFC 3830 6.1 has it random";
    // One sender takes two map entries: its own SSRC and a zero one, which the responder replaces
    // with its own SSRC in the answer.
    EXPECT_EQ(copyOf(part(offer, 0, kTime)),
              fromHex("01 00 05 80" + csbIdOf(offer) + "02 00  00 11223344 00000000  00 00000000 00000000  0a 00"));
    // Length 0x27 is 39, for 13 parameters of 3 bytes. With the 5 bytes before them and the 2-byte
    // RAND header behind, that makes the 46 bytes compared.
    EXPECT_EQ(copyOf(part(offer, kTime + 8, 46)), fromHex("0b 00 00 0027 000101 010110 020101 030114 04010e 050100 "
                                                          "060100 070101 080101 090100 0a0101 0b010a 0c0100  01 10"));
    EXPECT_EQ(hex(part(offer, kKemac, 4)) + hex(part(offer, kMac - 1, 1)), "000100c401");
    EXPECT_EQ(copyOf(part(offer, kMac, 20)), macOf(part(offer, 0, kMac), offer));

    const Bytes keyData = decryptedKeyData(offer);
    ASSERT_EQ(hex(part(keyData, 0, 4)), "000000c0");
    Bytes tek(16);
    // The 192-byte key splits into six pieces of 32, and the last one, being full, counts as
    // empty. In the label, the CS ID 01 follows the constant, where transportKey has ff.
    for (size_t i = 0; i < 6; ++i)
        tek = tek ^ tlsPrf(part(keyData, 4 + 32 * i, i < 5 ? 32 : 0),
                           "2ad01c6401" + csbIdOf(offer) + hex(part(offer, kRand, 16)), 16);
    EXPECT_EQ(copyOf(initiator.GenerateTEK(0x11223344).value()), tek);

    Endpoint responder({0x55});
    ASSERT_TRUE(responder.accepts(offer));
    // Creating the answer must leave the state intact, so that a second one passes the same
    // checks.
    for (int repeat = 0; repeat < 2; ++repeat) {
        const Bytes response = Base64::decode(responder.ResponderCreateMessage().value());
        ASSERT_EQ(response.size(), 60);
        EXPECT_EQ(copyOf(part(response, 0, kTime)),
                  fromHex("01 01 05 00" + csbIdOf(offer) + "02 00  00 11223344 00000000  00 00000055 00000000  09 00"));
        // The MAC covers the answer's first 40 bytes and then the timestamp of the offer, which
        // ties the answer to that one offer.
        Bytes covered = copyOf(part(response, 0, 40));
        append(covered, part(offer, kTime, 8));
        EXPECT_EQ(copyOf(part(response, 40, 20)), macOf(covered, offer));
    }
}

TEST(Mikey, EndpointsAgreeOnOneKeyForEachStream)
{
    Endpoint initiator({7, 5});
    Endpoint responder;
    std::set<MikeyTek> keys;
    for (int exchange = 0; exchange < 2; ++exchange) {
        const Bytes offer = initiator.offer();
        EXPECT_THAT(parseMessage(offer)->findPayload<CMikeyPayloadHDR>()->csIdMap().entries(),
                    testing::ElementsAreArray<CMikeySrtpIdMap::Entry>({{0, 5, 0}, {0, 0, 0}, {1, 7, 0}, {1, 0, 0}}));
        ASSERT_TRUE(responder.accepts(offer));
        for (const uint32_t ssrc : {5, 7, 99}) {
            EXPECT_EQ(responder.GenerateTEK(ssrc), initiator.GenerateTEK(ssrc));
            keys.insert(responder.GenerateTEK(ssrc).value());
        }
        EXPECT_EQ(responder.GenerateTEK(99), responder.GenerateTEK(100));
    }
    // Two exchanges give three keys apiece: one for stream 5, one for 7, and one shared by SSRCs
    // outside the map.
    EXPECT_EQ(keys.size(), 6);
}

TEST(Mikey, RefusesAWrongKeyAChangedByteAndACutMessage)
{
    const Bytes offer = Endpoint({5}).offer();
    EXPECT_FALSE(Endpoint({}, "open sesame 1235").accepts(offer));

    Endpoint responder;
    // Accepting the genuine offer first gives the responder a state to lose: the checks after the
    // loop show that a refused message also drops the earlier key.
    ASSERT_TRUE(responder.accepts(offer));
    const LogCapture quiet;
    for (size_t i = 0; i < offer.size(); ++i) {
        Bytes changed = offer;
        changed[i] ^= 1;
        EXPECT_FALSE(responder.accepts(changed)) << i;
        EXPECT_FALSE(responder.accepts(part(offer, 0, i))) << i;
    }
    EXPECT_EQ(responder.GenerateTEK(5), std::nullopt);
    EXPECT_EQ(responder.ResponderCreateMessage(), std::nullopt);
}

TEST(Mikey, RefusesAGenuineMessageThatYieldsNoKey)
{
    const Bytes offer = Endpoint({5}).offer();
    // The new MAC matches the changed bytes, so a refusal has to come from the content. Counter
    // mode passes a flipped bit on to the plain text: at kKemac + 6 the key length 0x00c0 becomes
    // 0x01c0, or 448 where 192 bytes follow, and at kKemac + 7 the low byte c0 becomes 0.
    const std::tuple<const char*, size_t, uint8_t, bool> cases[] = {
        {"map type 7", 9, 7, true},
        {"map type 1", 9, 1, false},
        {"a verification without a V payload", 1, 1, false},
        {"another key exchange", 1, 2, false},
        {"an error message", 1, 6, false},
        {"an ID payload", 2, 6, false},
        {"unknown encryption", kKemac + 1, 2, false},
        {"key data longer than the KEMAC", kKemac + 6, offer[kKemac + 6] ^ 1, false},
        {"an empty key", kKemac + 7, offer[kKemac + 7] ^ 192, false},
        {"no MAC", kMac - 1, 0, false},
    };
    for (const auto& [name, offset, value, accepted] : cases) {
        Endpoint responder;
        EXPECT_EQ(responder.accepts(signedChange(offer, offset, value)), accepted) << name;
        EXPECT_EQ(responder.GenerateTEK(5).has_value(), accepted) << name;
    }

    Endpoint responder;
    // Byte 3 carries the 0x80 flag that asks for a verification. Without it the offer is accepted,
    // but no answer can be created.
    EXPECT_TRUE(responder.accepts(signedChange(offer, 3, 0)));
    EXPECT_EQ(responder.ResponderCreateMessage(), std::nullopt) << "no verification was asked for";
}

TEST(Mikey, RefusesToWorkWithoutItsSettingsOrRoom)
{
    LogCapture log;
    EXPECT_EQ(Endpoint().InitiatorCreateMessage(), std::nullopt);
    EXPECT_THAT(log.take(), testing::ContainsRegex(" src/streamsvr/protocol/mikey/[A-Za-z]+\\.cpp:[0-9]+ "
                                                   "InitiatorCreateMessage Fail\\."));

    Endpoint endpoint({5}, std::string(1023, 'k'));
    EXPECT_EQ(endpoint.GenerateTEK(5), std::nullopt);
    // 321 bytes give 107 * 4 = 428 Base64 characters, and the limit must be one greater than that.
    EXPECT_EQ(endpoint.InitiatorCreateMessage(429).value().size(), 428);
    EXPECT_EQ(endpoint.InitiatorCreateMessage(428), std::nullopt);
    // The failed attempt has also dropped the key of the offer before it.
    EXPECT_EQ(endpoint.GenerateTEK(5), std::nullopt);

    EXPECT_EQ(endpoint.SetMikeyConfig(KeyExchangeType{1}, kPsk), -1);
    EXPECT_EQ(endpoint.InitiatorCreateMessage(), std::nullopt);
    EXPECT_THAT(log.take(), HasSubstr("UNKOWN ExchageKeyType"));

    CMikey responder;
    EXPECT_EQ(responder.SetMikeyConfig(KeyExchangeType::PreSharedKey, std::string(1024, 'k')), -1);
    // A refused key must not leave the responder working with an empty one, so an offer made under
    // the empty key has to fail here.
    EXPECT_FALSE(responder.ResponderAuthenticate(Endpoint({5}, "").InitiatorCreateMessage().value()));
}

TEST(Mikey, NoKeyReachesALog)
{
    LogCapture log;
    testing::internal::CaptureStdout();
    Endpoint initiator({5});
    Endpoint responder;
    const Bytes offer = initiator.offer();
    EXPECT_TRUE(responder.accepts(offer) && responder.ResponderCreateMessage());
    const MikeyTek tek = responder.GenerateTEK(5).value();
    EXPECT_FALSE(responder.accepts(signedChange(offer, 9, 1)) || responder.GenerateTEK(5));
    EXPECT_FALSE(Endpoint({}, "wrong").accepts(offer));

    const Bytes keyData = decryptedKeyData(offer);
    CKeyAgreementPSK unencrypted(asBytes(kPsk));
    // With Null encryption the key stands in plain text in the message, so the dump itself has to
    // hold it back.
    unencrypted.setTgk(part(keyData, 4, 192));
    const auto dump = [](const CMikeyPayloads& chain) {
        for (const auto& payload : chain.payloads())
            payload->debugDump();
    };
    dump(*parseMessage(offer));
    dump(CMikeyPayloads::parse(MikeyPayloadType::KeyData, keyData).value());
    dump(CMikeyMessagePSK(unencrypted, MikeyEncryption::Null, MikeyMacAlgorithm::HmacSha1));

    const std::string written = log.take() + testing::internal::GetCapturedStdout();
    // RAND is sent in the clear and has to appear. Without this check, the searches below would
    // also pass on an empty capture.
    EXPECT_THAT(written, HasSubstr("randDataPtr=<" + hex(part(offer, kRand, 16))));
    for (const Bytes& key : {copyOf(asBytes(kPsk)), copyOf(tek), copyOf(part(keyData, 4, 16)),
                             transportKey(offer, "2d22ac75", 20), transportKey(offer, "150533e1", 16)}) {
        EXPECT_THAT(written, Not(HasSubstr(hex(key))));
        EXPECT_THAT(written, Not(HasSubstr(std::string(asText(key)))));
    }
}

TEST(MikeyMessage, TheInitiatorVerifiesAndReadsTheResponse)
{
    CKeyAgreementPSK initiator(asBytes(kPsk));
    initiator.createTgk(16);
    initiator.setCsbId(0xCAFE);
    for (const uint32_t ssrc : {5, 0})
        initiator.addSrtpIdEntry(ssrc, 0, 0);

    Endpoint responder({6});
    ASSERT_TRUE(responder.accepts(initiator.createInitMessage()->encodedBytes()));
    const auto response = parseMessage(Base64::decode(responder.ResponderCreateMessage().value()));
    ASSERT_TRUE(response->checkAuthentication(initiator));
    // This brings SSRC 6 from the answer into the initiator's map, so it comes before csIdForSsrc.
    response->readResponse(initiator);
    EXPECT_EQ(initiator.makeTek(initiator.csIdForSsrc(6), 16), copyOf(responder.GenerateTEK(6).value()));

    initiator.setTimeSent(initiator.timeSent() + 1);
    EXPECT_FALSE(response->checkAuthentication(initiator)) << "the response to another offer";
    EXPECT_EQ(initiator.authError(), "MAC mismatch.");
}

TEST(MikeyPayloads, ReadCountersAndRepeatedParametersAndRefuseOverlongOnes)
{
    // Parameter 1 comes twice, with 11 and then 33. The later one counts and keeps its later
    // place, so the length falls from 10 to 7.
    auto chain =
        CMikeyPayloads::parse(MikeyPayloadType::T, fromHex("0a 02 00000007  00 01 00 000a 010111 02022222 010133"));
    ASSERT_TRUE(chain);
    const auto* time = chain->findPayload<CMikeyPayloadT>();
    EXPECT_EQ(time->timestamp(), 7);
    EXPECT_TRUE(time->offsetExceeds());
    EXPECT_EQ(chain->findPayload<CMikeyPayloadSP>()->paramCount(), 2);
    chain->removePayload(time);
    EXPECT_EQ(chain->encodedBytes(), fromHex("00 01 00 0007 02022222 010133"));

    // The 2-byte value runs past the declared length of 3, and the byte 22 behind it must not be
    // used to complete it.
    EXPECT_FALSE(CMikeyPayloads::parse(MikeyPayloadType::Sp, fromHex("00 01 00 0003 010211 22")));
}

TEST(MikeyPayloads, TimeIsNtpShiftedByTheZone)
{
    setenv("TZ", "CST-8", 1);
    tzset();
    const auto before = std::time(nullptr);
    // The upper half holds NTP seconds, counted from 1900, and 2208988800 is the distance to 1970.
    // CST-8 is the POSIX notation for UTC+8; the stamp lies eight hours behind UTC, which are
    // added back here.
    const auto seconds = static_cast<uint32_t>((CMikeyPayloadT().timestamp() >> 32) - 2208988800 + 8 * 3600);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, std::time(nullptr) + 1);
    unsetenv("TZ");
    tzset();
}
