#pragma once

#include "streampackage/HeaderValues.h"
#include "streampackage/ps/StdsPsPacket.h"

namespace Zarvo::StreamPackage {

/// Our own flavour: the plain one with AAC too, and with a map whose "ZVSE" descriptors give each stream's format and
/// the date. One thread at a time.
class CZvPsPacket : public CStdsPsPacket {
public:
    CZvPsPacket() : CStdsPsPacket(kDtsLead, false) {}

    void PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    void PackFrame(const PackageFrameInfo& frame, ByteWriter& out) override;
    bool PackAudio(const PackageFrameInfo& frame, ByteWriter& out) override;

private:
    static constexpr uint32_t kDtsLead = 56'400;

    struct VideoEntry {
        MpegStreamType type = MpegStreamType::H264;
        uint16_t codecCode = 2;
    };

    void countPicture(const PackageFrameInfo& frame);
    void writeStreamMap(const PackageFrameInfo& frame, ByteWriter& out) const override;
    void writeVideoEntry(ByteWriter& out, uint32_t dateTime) const;
    void writeAudioEntry(ByteWriter& out, uint32_t dateTime) const;

    VideoEntry m_videoEntry;
    PackageFrameInfo m_lastAudio; ///< For its format; the payload is gone.
    uint64_t m_videoFrames = 0;
    uint64_t m_audioFrames = 0;
    const int64_t m_creationTime = currentTime();
    int64_t m_currentTime = m_creationTime;
};

} // namespace Zarvo::StreamPackage
