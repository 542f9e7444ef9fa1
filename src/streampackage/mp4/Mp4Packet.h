#pragma once

#include "streampackage/CallerBlock.h"
#include "streampackage/Package.h"
#include "streampackage/SoundBeforePictures.h"
#include "streampackage/SoundGaps.h"
#include "streampackage/mp4/Movie.h"

#include <mutex>

namespace Zarvo::StreamPackage {

/// Packs MP4 files and QuickTime movies with one video and one audio track. Samples leave as they come; their tables
/// stay in memory until the end. The file is "ftyp", "free", "mdat", "moov", or has "moov" in front of "mdat" when the
/// room reserved there is enough.
///
/// The movie begins at the first key frame. Sound that comes before it waits for it, where no picture was left out
/// before it: muxers send sound ahead of the pictures beside which it is heard. Where both tracks bring the source's
/// times, the one that began later there starts as much later in the movie, after an empty edit. Frames that no track
/// can take are dropped without an error. A gap that the source keeps in its sound alone stays as long in the movie:
/// the sample before it lasts that much longer.
///
/// `GetIndexInfo` may be called from any thread while frames arrive. The output callback runs under the packer's lock.
class CMp4Packet : public CPackage {
public:
    CMp4Packet(ContainerType type, const PackageCallbacks& callbacks);

    static bool carriesVideo(EncodeType codec);

    int Open() override;
    int WriteHeader(const PackageStartInfo* startInfo) override;
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override;
    int Close() override;
    int GetIndexInfo(PackageIndexInfo& info) override;

private:
    enum class SampleForm { AsItIs, LengthPrefixed };

    bool isOpen() const { return m_movie && !m_sampleBuffer.empty(); }
    CBox_trak* trackFor(const Mp4TrackInfo& info, ByteView frame);
    void inputVideo(const PackageFrameInfo& frame);
    void inputAudio(const PackageFrameInfo& frame);
    void writeAudio(const PackageFrameInfo& frame);
    /// Before the `samples` of sound that `frame` brings, a gap that the source keeps silent.
    void keepGapBefore(const PackageFrameInfo& frame, CBox_trak& track, size_t samples);
    /// Once the first picture is written: the sound that came before it, but for timed sound further ahead of it than
    /// the movie would place it.
    void releaseSoundBeforePictures(int64_t firstPictureTime);
    MutableByteView sampleRoom(ByteView data);
    void writeSample(CBox_trak* track, ByteView data, SampleForm form = SampleForm::AsItIs, bool sync = false,
                     int64_t presentationTime = -1, bool bidirectional = false);

    void writeFreeSpace(uint32_t payloadSize);
    Bytes mediaDataHeader(bool large) const;
    void widenMediaDataHeader();
    void writeMovie(ByteView movie);
    void append(ByteView piece);

    const BoxVariant m_variant;

    /// Recursive, so that the output callback may ask for the index.
    std::recursive_mutex m_mutex;
    std::optional<CBox_moov> m_movie;
    CCallerBlock m_sampleBuffer;
    CCallerBlock m_indexBuffer;
    uint64_t m_position = 0;
    uint64_t m_freePosition = 0;
    uint64_t m_mediaDataPosition = 0; ///< Also the end of the "free" box.
    uint32_t m_firstHeldBack = 0;     ///< Of the first picture, in ticks of the movie's time scale.
    CSoundBeforePictures m_soundBeforePictures{[](ByteView payload) { return payload.size(); }};
    /// Whether pictures before the first key picture were dropped, as where a stream was cut within a group of
    /// pictures: the sound that went with them is dropped too.
    bool m_picturesLeftOut = false;
    CSoundGaps m_soundGaps;
};

} // namespace Zarvo::StreamPackage
