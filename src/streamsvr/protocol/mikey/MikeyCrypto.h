#pragma once

#include "mediabase/Bytes.h"

#include <array>
#include <stdexcept>

// The cryptography of MIKEY, on OpenSSL. Any thread may call these.

namespace Zarvo::StreamSvr {

/// OpenSSL refused an operation. CMikey turns this into a failed result.
class MikeyCryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using MikeyMac = std::array<uint8_t, 20>;

Bytes randomBytes(size_t count);

MikeyMac hmacSha1(ByteView key, ByteView data);
/// Takes the same time wherever they differ.
bool sameMac(const MikeyMac& a, const MikeyMac& b);

/// The pseudo-random function of RFC 3830, section 4.1.2, as devices compute it: when the key's length is a multiple
/// of 32, an empty piece stands in for its last 32 bytes.
Bytes mikeyPrf(ByteView key, ByteView label, size_t length);

/// AES-128 in counter mode (RFC 3711, section 4.1.1), with the block counter behind the IV.
struct AesCounterMode {
    std::array<uint8_t, 16> key{};
    std::array<uint8_t, 14> iv{};

    /// Also decrypts.
    Bytes encrypt(ByteView data) const;
};

} // namespace Zarvo::StreamSvr
