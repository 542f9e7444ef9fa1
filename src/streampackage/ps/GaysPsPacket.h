#pragma once

#include "streampackage/ps/PSPackaging.h"

#include <optional>
#include <utility>

namespace Zarvo::StreamPackage {

/// The "gaysps" flavour. Sound goes into the pack of the last picture. One thread at a time.
class CGaysPsPacket : public IPSPackaging {
public:
    void PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackFrame(const PackageFrameInfo& frame, ByteWriter& out) override;

    /// G.711 at 8 kHz in one channel, which goes as A-law, G.729, G.723, G.722.1, MPEG audio and AAC.
    bool PackAudio(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackEnd(ByteWriter& out) override { releaseSound(out); }
    size_t HeldSize() const override { return m_soundBeforePictures.size(); }

private:
    void nextTimes(const PackageFrameInfo& frame);
    /// Of the latest picture, in ticks of 90 kHz.
    uint64_t packTicks() const;
    uint64_t presentationTicks() const;
    void writePicture(const PackageFrameInfo& frame, ByteWriter& out) const;
    void writeHeaders(ByteWriter& out);
    void writeSound(const PackageFrameInfo& frame, ByteWriter& out);
    void releaseSound(ByteWriter& out);

    CGaysPsWriter m_writer;
    std::optional<int64_t> m_firstDecodeTime; ///< On the source's clock; -1 where the pictures have no times.
    std::optional<std::pair<uint64_t, uint64_t>> m_times; ///< The latest picture's decode and presentation ticks.
    MpegStreamType m_soundType = MpegStreamType::G711;    ///< What the map names for the sound.
    bool m_wroteHeaders = false;
    CSoundBeforePictures m_soundBeforePictures{maxProgramStreamSize};
    MpegStreamType m_soundBeforePicturesType = MpegStreamType::G711; ///< Of the latest sound that waits.
    /// How long the timed sound that came before the first picture starts ahead of its decoding: the pictures are shown
    /// as much later.
    int64_t m_lead = 0;
    CPeerSoundClock m_soundClock;
    Bytes m_alaw; ///< Of the latest sound, where it came as µ-law.
};

} // namespace Zarvo::StreamPackage
