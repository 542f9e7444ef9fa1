#pragma once

#include <cstdint>

namespace Zarvo::StreamApp {

/// How a stream is encrypted. The defaults say that it is not.
struct StreamClientEncryptInfo {
    static constexpr int32_t kNotConfigured = 3;

    int32_t encryptLevel = kNotConfigured;    ///< 0: the frames are plain.
    int32_t zvEncryptAlg = kNotConfigured;    ///< 0: AES-128.
    int32_t keyExchangeType = kNotConfigured; ///< 0: MIKEY with a pre-shared key.
    char psk[1024] = {};                      ///< NUL-terminated.
    int32_t pskLen = 0;
    int32_t dataUnvarnished = 0; ///< Set: frames are passed on as they come, encrypted or not.
};

static_assert(sizeof(StreamClientEncryptInfo) == 1044, "callers state this length");

} // namespace Zarvo::StreamApp
