#pragma once

#include "streampackage/ps/PSPackaging.h"

#include <optional>

namespace Zarvo::StreamPackage {

/// The "gaysps" flavour. Sound goes into the pack of the last picture, at its time. One thread at a time.
class CGaysPsPacket : public IPSPackaging {
public:
    void PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackFrame(const PackageFrameInfo& frame, ByteWriter& out) override;

    /// G.711 (A-law only at 8 kHz), G.729, G.723, G.722.1, MPEG audio and AAC.
    bool PackAudio(const PackageFrameInfo& frame, ByteWriter& out) override;

private:
    void writeHeaders(ByteWriter& out) const;

    CGaysPsWriter m_writer;
    std::optional<int64_t> m_firstPictureTime; ///< On the source's clock; -1 where it has none.
    MpegStreamType m_soundType = MpegStreamType::G711; ///< What the map names for the sound.
};

} // namespace Zarvo::StreamPackage
