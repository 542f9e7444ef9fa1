#pragma once

#include "mediabase/Bytes.h"

#include <memory>

struct evp_cipher_ctx_st;

namespace Zarvo::MediaBase {

/// AES block by block, as encrypted frames and pictures use it. One thread at a time.
class AesEcb {
public:
    static constexpr size_t kBlockSize = 16;

    /// The bytes of `size` that fill whole blocks.
    static constexpr size_t wholeBlocks(size_t size) { return size - size % kBlockSize; }

    /// Takes 16, 24 or 32 bytes; any other length is refused and leaves the old key. Setting the same key again is
    /// cheap.
    bool setKey(ByteView key);
    bool hasKey() const { return !m_key.empty(); }

    /// Both work on the whole blocks of `in` and leave the rest of `out` alone. `in` and `out` are the same bytes or
    /// do not overlap. False without a key, or when `out` is too small.
    bool encrypt(ByteView in, MutableByteView out);
    bool decrypt(ByteView in, MutableByteView out);

private:
    struct ContextDeleter {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    using Context = std::unique_ptr<evp_cipher_ctx_st, ContextDeleter>;

    Bytes m_key;
    Context m_encryptor;
    Context m_decryptor;
};

} // namespace Zarvo::MediaBase
