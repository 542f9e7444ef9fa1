#pragma once

#include "streampackage/PictureClock.h"
#include "streampackage/ps/PSPackaging.h"

#include <optional>

namespace Zarvo::StreamPackage {

/// The plain flavour. Its sound is MPEG audio or AAC. One thread at a time.
class CStdsPsPacket : public IPSPackaging {
public:
    explicit CStdsPsPacket(uint32_t dtsLead = 50'000) : m_writer(kPtsLead, dtsLead) {}

    void PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    bool PackAudio(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackEnd(ByteWriter& out) override { releaseSound(out); }
    size_t HeldSize() const override { return m_soundBeforePictures.size(); }

protected:
    virtual void writeStreamMap(const PackageFrameInfo& frame, ByteWriter& out) const;
    /// Moves the clock on to the picture, and opens its pack. Pictures keep the source's times where they have them,
    /// and else are as far apart as the stream says.
    virtual void beginPicture(const PackageFrameInfo& frame, ByteWriter& out);
    const CPsWriter& writer() const { return m_writer; }
    CPsWriter& writer() { return m_writer; }
    CSourcePictureTimes& pictureTimes() { return m_pictureTimes; }

    /// Sound with the source's times keeps its distance to the first picture, and untimed sound beside pictures runs by
    /// its length from the first one's decoding; other sound goes with the latest.
    uint64_t soundPts(const PackageFrameInfo& sound);

private:
    static constexpr uint32_t kPtsLead = 60'000;

    void packPicture(const PackageFrameInfo& frame, bool withHeaders, ByteWriter& out);
    void writeSound(const PackageFrameInfo& frame, ByteWriter& out);
    void releaseSound(ByteWriter& out);

    CPsWriter m_writer;
    std::optional<int64_t> m_firstPictureTime; ///< On the source's clock; -1 where it has none.
    CSourcePictureTimes m_pictureTimes;
    MpegStreamType m_soundType = MpegStreamType::G711; ///< What the map names for the sound.
    CSoundBeforePictures m_soundBeforePictures{maxProgramStreamSize};
    MpegStreamType m_soundBeforePicturesType = MpegStreamType::G711; ///< Of the latest sound that waits.
    Bytes m_firstPicture;                                            ///< While the sound that leads it is written.
    uint64_t m_untimedSound = 0;     ///< Ticks of the untimed sound written beside pictures.
    CSoundAloneClock m_soundAlone;   ///< Of the sound written before any picture.
    bool m_openedSoundAlone = false; ///< Whether the first frame of sound alone got its own pack.
};

} // namespace Zarvo::StreamPackage
