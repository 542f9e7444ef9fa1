#include "platform/Random.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>

namespace Zarvo::Platform {

namespace {

/// Threads use OpenSSL up to their very end, which may come after the process's exit handlers have run: OpenSSL must
/// not tear itself down in one of them. Every program that draws numbers from here has this run before its main.
[[gnu::constructor]] void keepCryptoToTheEnd()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace

void fillRandom(std::span<uint8_t> bytes)
{
    if (RAND_bytes_ex(nullptr, bytes.data(), bytes.size(), 0) != 1) {
        std::fputs("zavirezer: the system's random source failed\n", stderr);
        std::abort();
    }
}

uint32_t random32()
{
    std::array<uint8_t, sizeof(uint32_t)> bytes;
    fillRandom(bytes);
    return std::bit_cast<uint32_t>(bytes);
}

} // namespace Zarvo::Platform
