#pragma once

#include "streampackage/Package.h"
#include "streampackage/PictureClock.h"
#include "streampackage/avi/AviHeaderList.h"
#include "streampackage/avi/AviRiff.h"

namespace Zarvo::StreamPackage {

/// An AVI file with video and one audio stream, which goes on as OpenDML past 1 GiB. Without a start record the
/// streams are those of the first key picture and of the first sound behind it. One thread at a time.
class CAviPacket : public CPackage {
public:
    using CPackage::CPackage;

    int WriteHeader(const PackageStartInfo* startInfo) override;

    /// kFileFull once the file has all the RIFFs that it can index.
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override;

private:
    void setUpStreams(const PackageStartInfo& start);
    void setUpStream(AviStream stream, const PackageFrameInfo& frame);
    void writeChunk(AviStream stream, const PackageFrameInfo& frame);
    uint64_t picturesMissingBefore(const PackageFrameInfo& picture);
    void closeRiff(bool openDml);
    void writeRiffHeaders();

    CAviHeaderList m_headerList;
    CAviRiff m_riff;
    size_t m_closedRiffs = 0;
    Bytes m_chunk;
    std::optional<int64_t> m_firstDecodeTime; ///< Of the first picture, on the source's clock.
    CPictureClock m_pictureClock;
};

} // namespace Zarvo::StreamPackage
