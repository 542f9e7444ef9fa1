#pragma once

#include "streampackage/CallerBlock.h"
#include "streampackage/MediaClock.h"
#include "streampackage/Package.h"
#include "streampackage/PictureClock.h"
#include "streampackage/SoundBeforePictures.h"
#include "streampackage/WaitingPictures.h"
#include "streampackage/flv/FlvTags.h"

#include <optional>

namespace Zarvo::StreamPackage {

/// FLV with H.264 and PCM, from the first key picture on; other codecs are ignored. Pictures are timed by the source's
/// decode times, or by their count; sound by its own times beside timed pictures, and else by its samples, from the
/// first picture's decoding or from the untimed picture that it first follows. Sound that comes before the first key
/// picture waits for it. A file gets its duration at the end; a
/// stream is never rewritten. One thread at a time.
class CFlvPacket : public CPackage {
public:
    CFlvPacket(ContainerType type, const PackageCallbacks& callbacks);

    int WriteHeader(const PackageStartInfo* /*startInfo*/) override { return kOk; }
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override;

private:
    bool isStream() const { return containerType() == ContainerType::FlvStream; }
    bool started() const { return m_frameRate != 0; }
    /// Ticks of 90 kHz in milliseconds.
    static uint32_t inMs(int64_t ticks)
    {
        constexpr int64_t kTicksPerMs = 90;
        return static_cast<uint32_t>(ticks / kTicksPerMs);
    }

    void start(const PackageFrameInfo& keyFrame, ByteWriter& out);
    void packVideo(const PackageFrameInfo& frame, ByteWriter& out);
    /// Returns when the picture is shown, in milliseconds.
    int64_t writePicture(const PackageFrameInfo& frame, bool isKeyFrame, ByteWriter& out);
    void packAudio(const PackageFrameInfo& frame, ByteWriter& out);
    /// Of the frame of sound that is written next: its tag's time.
    uint32_t soundTimeOf(const PackageFrameInfo& frame);
    void writeSound(const PackageFrameInfo& frame, uint32_t time, ByteWriter& out);
    /// Writes the first picture and the sound that waited for it, each in its place beside the other.
    void writeFirstPictureWithSound(const PackageFrameInfo& firstPicture, bool isKeyFrame, ByteWriter& out);
    /// Where the pictures start beside the sound that waited for the first of them.
    void placeSoundBeforePictures(const PackageFrameInfo& firstPicture);
    void append(ByteView tags);
    /// The most that a frame of sound makes.
    static size_t soundTagSize(ByteView sound);

    CCallerBlock m_buffer;
    FlvMetadata m_metadata;
    uint32_t m_frameRate = 0; ///< Of the first key picture.
    CPictureClock m_clock;
    uint32_t m_lastPictureMs = 0;
    /// Of sound without times beside both: where it begins, and how far its samples have run since.
    std::optional<uint32_t> m_soundStartMs;
    CMediaClock m_soundClock{CMediaClock::kMilliseconds};
    int64_t m_firstPictureTime = -1; ///< On the source's clock, in ticks of 90 kHz; -1 for none.
    /// Where the source times its reordered pictures: when the first was decoded, on the source's clock. Pictures are
    /// then shown as much later than their tags' times as they are held back.
    std::optional<int64_t> m_firstDecodeTime;
    /// The stream reorders pictures but their decode times do not show it: they are shown by their presentation
    /// times, from the first picture's decoding on.
    bool m_showsByPresentationTimes = false;
    CWaitingPictures m_waiting;
    CSoundBeforePictures m_soundBeforePictures{soundTagSize};
    /// How far the sound that came before the first picture starts ahead of it: every tag is as much later.
    uint32_t m_leadMs = 0;
};

} // namespace Zarvo::StreamPackage
