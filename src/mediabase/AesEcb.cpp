/*
 * Runs AES in ECB mode through OpenSSL. setKey prepares one context for each direction, and
 * encrypt and decrypt reuse them through transform. Blocks are not chained, so no block's result
 * depends on an earlier call.
 */
#include "mediabase/AesEcb.h"

#include <openssl/evp.h>

#include <climits>

namespace Zarvo::MediaBase {

namespace {

const EVP_CIPHER* cipherFor(size_t keySize)
{
    switch (keySize) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    case 32:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

// With padding left on, decryption would hold back the last block until a final call, which
// transform does not make.
bool prepare(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ByteView key, bool encrypting)
{
    return context && EVP_CipherInit_ex(context, cipher, nullptr, key.data(), nullptr, encrypting) == 1 &&
           EVP_CIPHER_CTX_set_padding(context, 0) == 1;
}

bool transform(EVP_CIPHER_CTX* context, ByteView in, MutableByteView out)
{
    // Of 40 bytes the first 32 are worked on. The size must also fit the int that OpenSSL takes.
    const size_t size = AesEcb::wholeBlocks(in.size());
    if (!context || size > out.size() || size > INT_MAX)
        return false;
    int written = 0;
    return size == 0 || EVP_CipherUpdate(context, out.data(), &written, in.data(), static_cast<int>(size)) == 1;
}

} // namespace

void AesEcb::ContextDeleter::operator()(EVP_CIPHER_CTX* context) const
{
    EVP_CIPHER_CTX_free(context);
}

bool AesEcb::setKey(ByteView key)
{
    const EVP_CIPHER* cipher = cipherFor(key.size());
    if (!cipher)
        return false;
    // An empty key has been refused above, so it cannot pass as equal to the empty m_key of a new
    // object.
    if (std::ranges::equal(key, m_key))
        return true;

    // Both are prepared before either member changes, so a failure here leaves the old key
    // working.
    Context encryptor(EVP_CIPHER_CTX_new());
    Context decryptor(EVP_CIPHER_CTX_new());
    if (!prepare(encryptor.get(), cipher, key, true) || !prepare(decryptor.get(), cipher, key, false))
        return false;
    m_encryptor = std::move(encryptor);
    m_decryptor = std::move(decryptor);
    m_key = copyOf(key);
    return true;
}

bool AesEcb::encrypt(ByteView in, MutableByteView out)
{
    return transform(m_encryptor.get(), in, out);
}

bool AesEcb::decrypt(ByteView in, MutableByteView out)
{
    return transform(m_decryptor.get(), in, out);
}

} // namespace Zarvo::MediaBase
