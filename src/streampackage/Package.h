#pragma once

#include "streampackage/PackageRecords.h"

#include <atomic>

namespace Zarvo::Memory {
class CPacket;
}

namespace Zarvo::StreamPackage {

enum class EncryptType : int { Aes = 0 };

/// The base of every packer: it turns frames into the bytes of one container and hands them to the caller's output
/// callback. One thread at a time, unless a packer says otherwise. The operations return a Result.
class CPackage {
public:
    CPackage(ContainerType type, const PackageCallbacks& callbacks);
    virtual ~CPackage() = default;
    CPackage(const CPackage&) = delete;
    CPackage& operator=(const CPackage&) = delete;

    ContainerType containerType() const { return m_type; }
    int SetOutputCallback(decltype(PackageCallbacks::output) output, void* user);

    virtual int Open() { return kOk; }
    virtual int WriteHeader(const PackageStartInfo* startInfo) = 0;
    virtual int InputFrame(const PackageFrameInfo& frame) = 0;
    virtual int WriteTail() = 0;
    virtual int Close() { return kOk; }

    /// Like `InputFrame`, but builds the output in the packet. All but the PS packer set its used size.
    virtual int PackFrameToPacket(const PackageFrameInfo& /*frame*/, Memory::CPacket& /*packet*/) { return kOk; }

    /// Without an index: empties the record and answers 0.
    virtual int GetIndexInfo(PackageIndexInfo& info);

    /// An empty key ends the encryption.
    virtual int SetEncrypt(EncryptType /*type*/, ByteView /*key*/) { return kOk; }

    // For RTP. The header extension has its own two operations; the record's other values go through the last two.
    // What is set may be the very bytes that were read.
    virtual int SetExtensionData(ByteView /*data*/) { return kOk; }
    virtual ByteView GetExtensionData() const { return {}; }
    virtual void SetRtpParam(const PackageRtpParam& /*param*/) {}
    virtual void GetRtpParam(PackageRtpParam& /*param*/) const {}

    /// How often the output callback took less than it was given. Any thread may ask.
    unsigned shortWrites() const { return m_shortWrites; }

protected:
    /// With the defaults filled in.
    const PackageCallbacks& callbacks() const { return m_callbacks; }

    /// Both answer the count of bytes that the caller says it wrote.
    uint32_t output(ByteView piece);
    uint32_t outputAt(uint64_t position, ByteView piece);

private:
    uint32_t emit(ByteView piece, OutputOrigin origin, uint64_t position);

    const ContainerType m_type;
    PackageCallbacks m_callbacks;
    std::atomic<unsigned> m_shortWrites = 0;
};

} // namespace Zarvo::StreamPackage
