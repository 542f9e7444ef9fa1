/*
 * Computes MD5 digests with OpenSSL's EVP functions. Bytes are added to one context; `hex`
 * finishes it and keeps the digits, whose presence marks the context as finished.
 */
#include "infra/Md5.h"

#include "infra/Assert.h"
#include "infra/Text.h"

#include <array>
#include <openssl/evp.h>
#include <openssl/md5.h>

namespace Zarvo::Utils {

CMd5::CMd5() : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    init();
}

void CMd5::init()
{
    m_hex.clear();
    const bool started = m_context && EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr) == 1;
    INFRA_ASSERT_MSG(started, "OpenSSL offers no MD5");
}

void CMd5::update(ByteView bytes)
{
    if (bytes.empty())
        return;
    // A finished context must be initialised again before it takes bytes. Empty input has already
    // returned, so it keeps the finished digest.
    if (!m_hex.empty())
        init();
    EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size());
}

void CMd5::update(std::string_view text)
{
    update(asBytes(text));
}

std::string CMd5::hex()
{
    // The context can be finalised just once, so repeated calls answer from `m_hex`.
    if (m_hex.empty()) {
        std::array<uint8_t, MD5_DIGEST_LENGTH> digest{};
        EVP_DigestFinal_ex(m_context.get(), digest.data(), nullptr);
        m_hex = Infra::hexText(digest);
    }
    return m_hex;
}

std::string md5Hex(std::string_view text)
{
    CMd5 md5;
    md5.update(text);
    return md5.hex();
}

} // namespace Zarvo::Utils
