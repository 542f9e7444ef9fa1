#pragma once

#include "streampackage/Package.h"

namespace Zarvo::StreamPackage {

/// A WAVE file of 16-bit mono PCM at 8 kHz, whatever rate the frames state. It takes PCM as it is, expands A-law, and
/// ignores other codecs. One thread at a time.
class CWavPacket : public CPackage {
public:
    static constexpr uint32_t kSampleRate = 8000;

    using CPackage::CPackage;

    int WriteHeader(const PackageStartInfo* startInfo) override;
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override;
    int GetIndexInfo(PackageIndexInfo& /*info*/) override { return 0; }

private:
    void writeFileHeader();

    uint32_t m_length = 0; ///< Of the file; 0 until it is started.
};

} // namespace Zarvo::StreamPackage
