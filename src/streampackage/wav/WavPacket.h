#pragma once

#include "streampackage/HeaderValues.h"
#include "streampackage/Package.h"

namespace Zarvo::StreamPackage {

/// A WAVE file of 16-bit PCM, of the rate, channels and speakers that its first frame states (mono at 8 kHz where it
/// states none). It takes PCM as it is, expands A-law, and refuses other codecs. One thread at a time.
class CWavPacket : public CPackage {
public:
    static constexpr uint32_t kSampleRate = 8000; ///< Where the first frame states none.

    using CPackage::CPackage;

    int WriteHeader(const PackageStartInfo* startInfo) override;
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override;
    int GetIndexInfo(PackageIndexInfo& /*info*/) override { return 0; }

private:
    void writeFileHeader();
    uint32_t headerSize() const;

    uint32_t m_length = 0; ///< Of the file; 0 until it is started.
    WaveFormat m_format{.sampleRate = kSampleRate};
    bool m_hasFormat = false; ///< Once the first frame has given it.
};

} // namespace Zarvo::StreamPackage
