#pragma once

#include "mediabase/AesEcb.h"

namespace Zarvo::StreamPackage {

/// A block cipher for frame payloads. One thread at a time.
class IEncrypt {
public:
    virtual ~IEncrypt() = default;

    virtual bool IsReady() const = 0;
    virtual bool SetKey(ByteView key) = 0;

    /// Both transform the whole blocks of `input` and leave the rest of `output` alone; the two may be the same bytes.
    /// `Encrypt` refuses an input without a whole block.
    virtual bool Encrypt(ByteView input, MutableByteView output) = 0;
    virtual bool Decrypt(ByteView input, MutableByteView output) = 0;
};

/// AES in electronic-codebook mode, with a key of 16, 24 or 32 bytes.
class CAes : public IEncrypt {
public:
    bool IsReady() const override { return m_cipher.hasKey(); }
    bool SetKey(ByteView key) override { return m_cipher.setKey(key); }

    bool Encrypt(ByteView input, MutableByteView output) override
    {
        return input.size() >= MediaBase::AesEcb::kBlockSize && m_cipher.encrypt(input, output);
    }

    bool Decrypt(ByteView input, MutableByteView output) override { return m_cipher.decrypt(input, output); }

private:
    MediaBase::AesEcb m_cipher;
};

} // namespace Zarvo::StreamPackage
