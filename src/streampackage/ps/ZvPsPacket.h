#pragma once

#include "streampackage/HeaderValues.h"
#include "streampackage/PictureClock.h"
#include "streampackage/WaitingPictures.h"
#include "streampackage/ps/StdsPsPacket.h"

#include <optional>

namespace Zarvo::StreamPackage {

/// Our own flavour: the plain one with AAC too, and with a map whose "ZVSE" descriptors give each stream's format and
/// the date. One thread at a time.
class CZvPsPacket : public CStdsPsPacket {
public:
    CZvPsPacket() : CStdsPsPacket(kDtsLead) {}

    void PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    bool PackAudio(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackEnd(ByteWriter& out) override;
    size_t HeldSize() const override { return m_waiting.size() + m_soundBeforePictures.size(); }
    bool HoldsPicturesForUntimedSound() const override { return true; }

private:
    static constexpr uint32_t kDtsLead = 56'400;

    struct VideoEntry {
        MpegStreamType type = MpegStreamType::H264;
        uint16_t codecCode = 2;
    };

    void beginPicture(const PackageFrameInfo& frame, ByteWriter& out) override;
    /// Has `write` write the picture, behind the sound that waited for the first one.
    template <class Write>
    void packPicture(const PackageFrameInfo& frame, ByteWriter& out, const Write& write);
    void countPicture(const PackageFrameInfo& frame);
    void writeAudio(const PackageFrameInfo& frame, ByteWriter& out);
    void writeSoundBeforePictures(ByteWriter& out);
    void writeStreamMap(const PackageFrameInfo& frame, ByteWriter& out) const override;
    void writeVideoEntry(ByteWriter& out, uint32_t dateTime) const;
    void writeAudioEntry(ByteWriter& out, uint32_t dateTime) const;

    VideoEntry m_videoEntry;
    PackageFrameInfo m_lastAudio; ///< For its format; the payload is gone.
    uint64_t m_videoFrames = 0;
    /// On the source's clock, what the first picture's PTS stands for: its decoding where the pictures have times.
    std::optional<int64_t> m_firstPictureTime;
    bool m_timedPictures = false; ///< Whether the first picture has a time.
    /// How long the sound that came before the first picture starts ahead of its decoding: the pictures are as much
    /// later, and the packs' clock as much behind them.
    int64_t m_lead = 0;
    /// Of pictures whose decode times can be trusted.
    std::optional<CPictureClock> m_pictureClock;
    uint32_t m_untimedHeldBack = 0; ///< Ticks by which the sound of untimed pictures goes ahead of the latest one.
    uint64_t m_untimedSound = 0;    ///< Ticks of sound written.
    CSoundAloneClock m_soundAlone;  ///< Of the sound written before any picture.
    int64_t m_untimedWait = 0;      ///< Ticks of untimed sound that wait for the first picture.
    CWaitingPictures m_waiting;
    CSoundBeforePictures m_soundBeforePictures{maxProgramStreamSize};
    uint64_t m_audioFrames = 0;
    const int64_t m_creationTime = currentTime();
    int64_t m_currentTime = m_creationTime;
};

} // namespace Zarvo::StreamPackage
