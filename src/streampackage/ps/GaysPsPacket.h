#pragma once

#include "streampackage/ps/PSPackaging.h"

namespace Zarvo::StreamPackage {

/// The "gaysps" flavour. Sound goes into the pack of the last picture, at its time. One thread at a time.
class CGaysPsPacket : public IPSPackaging {
public:
    void PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackFrame(const PackageFrameInfo& frame, ByteWriter& out) override;

    /// A-law only at 8 kHz.
    void PackAudio(const PackageFrameInfo& frame, ByteWriter& out) override;

private:
    CGaysPsWriter m_writer;
};

} // namespace Zarvo::StreamPackage
