/*
 * Wraps the OpenSSL primitives that the exchange needs: random bytes, HMAC-SHA-1, the
 * key-derivation function and AES in counter mode. The derivation function is built from the HMAC
 * here, and its output feeds the cipher and the message MACs. A refusal by OpenSSL surfaces as an
 * exception from require, so callers never see a partly filled result.
 */
#include "streamsvr/protocol/mikey/MikeyCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace Zarvo::StreamSvr {
namespace {

constexpr size_t kPrfPieceSize = 32;

void require(bool succeeded, const char* operation)
{
    if (!succeeded)
        throw MikeyCryptoError(operation);
}

void mixInPiece(ByteView piece, ByteView label, Bytes& out)
{
    // The chain value is rehashed for each block, and each block is the HMAC of that value
    // followed by the label. A 16-byte result takes one round and drops the last 4 bytes of the
    // MAC. XOR lets several key pieces share one buffer, which must start zeroed.
    MikeyMac chain = hmacSha1(piece, label);
    for (size_t done = 0; done < out.size(); chain = hmacSha1(piece, chain)) {
        Bytes input = copyOf(chain);
        append(input, label);
        for (const uint8_t byte : hmacSha1(piece, input)) {
            if (done < out.size())
                out[done++] ^= byte;
        }
    }
}

} // namespace

Bytes randomBytes(size_t count)
{
    Bytes bytes(count);
    require(RAND_bytes(bytes.data(), static_cast<int>(count)) == 1, "RAND_bytes");
    return bytes;
}

MikeyMac hmacSha1(ByteView key, ByteView data)
{
    // To OpenSSL a null key means "the previous one", not an empty one.
    const void* keyBytes = key.empty() ? static_cast<const void*>("") : key.data();
    MikeyMac mac{};
    require(HMAC(EVP_sha1(), keyBytes, static_cast<int>(key.size()), data.data(), data.size(), mac.data(), nullptr),
            "HMAC");
    return mac;
}

bool sameMac(const MikeyMac& a, const MikeyMac& b)
{
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Bytes mikeyPrf(ByteView key, ByteView label, size_t length)
{
    Bytes out(length);
    // A 192-byte key gives five pieces of 32 and then an empty one, since 32 % 32 is 0; a 40-byte
    // key gives pieces of 32 and 8. Peers must split alike to get the same keys.
    for (; key.size() > kPrfPieceSize; key = key.subspan(kPrfPieceSize))
        mixInPiece(key.first(kPrfPieceSize), label, out);
    mixInPiece(key.first(key.size() % kPrfPieceSize), label, out);
    return out;
}

Bytes AesCounterMode::encrypt(ByteView data) const
{
    std::array<uint8_t, 16> counter{};
    // The last two bytes stay zero and count the blocks.
    std::ranges::copy(iv, counter.begin());

    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    Bytes out(data.size());
    int written = 0;
    require(context && EVP_EncryptInit_ex(context.get(), EVP_aes_128_ctr(), nullptr, key.data(), counter.data()) == 1 &&
                EVP_EncryptUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) == 1,
            "AES-CTR");
    // Counter mode is a stream cipher without padding, so the output is as long as the input and
    // no final call is needed.
    return out;
}

} // namespace Zarvo::StreamSvr
