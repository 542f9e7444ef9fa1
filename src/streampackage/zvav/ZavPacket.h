#pragma once

#include "mediabase/Zvav.h"
#include "streampackage/Package.h"
#include "streampackage/zvav/Aes.h"
#include "streampackage/zvav/ZavExtensions.h"

namespace Zarvo::StreamPackage {

/// Wraps every frame into one ZVAV frame; a recording is just those in a row. Video is refused until its first key
/// picture. With a key, the range that a frame names leaves encrypted. One thread at a time.
class CZavPacket : public CPackage {
public:
    using CPackage::CPackage;

    int WriteHeader(const PackageStartInfo* startInfo) override;
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override { return kOk; }

    /// Refuses the frame unless the packet could hold it with the longest extension area.
    int PackFrameToPacket(const PackageFrameInfo& frame, Memory::CPacket& packet) override;
    int SetEncrypt(EncryptType type, ByteView key) override;

private:
    bool pack(const PackageFrameInfo& frame, MediaBase::ByteWriter& out);
    bool wantsEncryption(const PackageFrameInfo& frame) const;
    bool accept(const PackageFrameInfo& frame);
    bool encrypt(const PackageFrameInfo& frame);
    MediaBase::ZVAVFrameHeader nextVideoHeader(const PackageFrameInfo& frame, const ZavVideoFormat& video);
    MediaBase::ZVAVFrameHeader nextOtherHeader(const PackageFrameInfo& frame);
    int64_t secondsOf(const PackageFrameInfo& frame) const;

    std::optional<ZavVideoFormat> m_video;
    uint32_t m_videoSequence = 1;
    uint32_t m_otherSequence = 1; ///< Audio and private data count together.

    int64_t m_startTime = 0;
    int64_t m_frameTime = 0;
    uint16_t m_lastVideoMilliseconds = 0;

    std::unique_ptr<IEncrypt> m_cipher;
    Bytes m_encryptedBody;
    Bytes m_frame;
};

} // namespace Zarvo::StreamPackage
