#pragma once

#include "streampackage/Package.h"
#include "streampackage/PictureClock.h"
#include "streampackage/SoundBeforePictures.h"
#include "streampackage/SoundGaps.h"
#include "streampackage/WaitForSound.h"
#include "streampackage/avi/AviHeaderList.h"
#include "streampackage/avi/AviRiff.h"

namespace Zarvo::StreamPackage {

/// Whether the output can go back to complete what it wrote, or takes every byte in order.
enum class AviForm { File, Stream };

/// An AVI file with video and one audio stream, which goes on as OpenDML past 1 GiB. Without a start record the
/// streams are those of the first key picture and of the first sound, and the sound that comes before that picture
/// waits for it. A stream has one RIFF with no index, and its header goes out once it can state both streams: with
/// the first sound behind the first picture, or two seconds of pictures without (longer where it is told to wait
/// longer). One thread at a time.
/// The silence of a codec whose silence is one byte repeated, in whole units: a sample of each channel, code words
/// that fill whole bytes, or a block that decodes on its own.
struct AviSilence {
    uint8_t byte = 0;
    uint32_t unitBytes = 0;
    uint32_t unitSamples = 1;   ///< Of each channel.
    uint64_t unitsPerChunk = 0; ///< A second's, or one where each chunk is to be one unit.
};

class CAviPacket : public CPackage {
public:
    CAviPacket(ContainerType type, const PackageCallbacks& callbacks, AviForm form = AviForm::File)
        : CPackage(type, callbacks), m_isStream(form == AviForm::Stream), m_longestWaitForSound(Waiting::kUsualWait)
    {
    }

    int WriteHeader(const PackageStartInfo* startInfo) override;

    /// kFileFull once the file has all the RIFFs that it can index.
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override;

    /// Of a stream whose input has ended: its header goes out with the streams that it has, and the chunks behind it.
    void sendWhatWaits() { sendHeaderWhenReady(true); }

    /// Of a stream whose first sound is known to come that late: its header waits for it up to `ticks` of 90 kHz of
    /// pictures, no less than usual, as far as the chunks that it holds meanwhile allow. Before the first frame.
    void waitForSoundUpTo(int64_t ticks);

    /// Whether sound came that the stream left out, since its header had gone out without a sound stream.
    bool leftOutLateSound() const { return m_lateSoundLeftOut; }

private:
    /// The converters' wait for the first sound, which the stream's header follows.
    using Waiting = TWaitForSound<PackageFrameInfo, &PackageFrameInfo::payload, &PackageFrameInfo::setPayload>;

    void setUpStreams(const PackageStartInfo& start);
    void setUpStream(AviStream stream, const PackageFrameInfo& frame);
    int inputFrame(const PackageFrameInfo& frame);
    void writeChunk(AviStream stream, const PackageFrameInfo& frame);
    /// Of the first sound, which the header or silence places behind the first picture.
    void startSound(const PackageFrameInfo& sound);
    /// The sound has no times: a gap that the source keeps in it becomes as long a silence, where its codec has one.
    void fillGapBefore(const PackageFrameInfo& sound);
    void writeSilence(const PackageFrameInfo& sound, const AviSilence& silence, uint64_t units);
    /// Of the first picture, once its time is known.
    void placeAfterSound(const PackageFrameInfo& picture);
    uint64_t picturesMissingBefore(const PackageFrameInfo& picture);
    void closeRiff(bool openDml);
    /// Of a picture in a new RIFF: the last one of the RIFF before is no key frame when this is shown before it.
    void decideKeyBeforeRiff(const PackageFrameInfo& picture);
    void writeRiffHeaders();
    /// Of a stream. At the end, with whatever streams there are.
    void sendHeaderWhenReady(bool atEnd = false);

    const bool m_isStream;
    /// A stream's chunks, until its header goes out ahead of them.
    std::optional<Bytes> m_unsent;
    /// How long a stream's pictures wait for the first sound before its header goes out, in ticks of 90 kHz.
    int64_t m_longestWaitForSound;
    bool m_lateSoundLeftOut = false;

    CAviHeaderList m_headerList;
    CAviRiff m_riff;
    size_t m_closedRiffs = 0;
    /// Of the RIFF closed last, until the picture that follows its last one decides.
    std::optional<AviKeyFlags> m_keyBeforeRiff;
    Bytes m_chunk;
    /// On the source's clock, where the file's time begins: the first picture's decoding, less the empty chunks ahead
    /// of it.
    std::optional<int64_t> m_origin;
    std::optional<int64_t> m_firstShown; ///< On the source's clock, when the first picture is shown.
    CPictureClock m_pictureClock;
    CSoundGaps m_soundGaps;
    Bytes m_silence;
    CSoundBeforePictures m_soundBeforePictures{[](ByteView sound) { return sound.size() + 9; }};
    uint64_t m_leadingPictures = 0; ///< Empty chunks for the sound that starts ahead of the first picture.
};

} // namespace Zarvo::StreamPackage
