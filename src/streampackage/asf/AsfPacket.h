#pragma once

#include "streampackage/CallerBlock.h"
#include "streampackage/MediaClock.h"
#include "streampackage/Package.h"
#include "streampackage/PictureClock.h"
#include "streampackage/SoundBeforePictures.h"
#include "streampackage/SoundGaps.h"
#include "streampackage/asf/AsfObjects.h"

namespace Zarvo::StreamPackage {

/// ASF from the first key picture on. Pictures are timed by the source's decode times, or by their count, and sound by
/// its length; sound that comes before the first key picture waits for it. A file gets its index and counts at the end;
/// a stream is never rewritten, and so always announces sound. One thread at a time.
class CAsfPacket : public CPackage {
public:
    CAsfPacket(ContainerType type, const PackageCallbacks& callbacks);

    int WriteHeader(const PackageStartInfo* /*startInfo*/) override { return kOk; }
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override;
    int Close() override;

private:
    bool started() const { return m_frameDuration != 0; }

    int pack(const PackageFrameInfo& frame);
    /// Whether `picture`, the first, waits for the next one to tell whether the stream reorders pictures.
    bool waitsForTheNext(const PackageFrameInfo& picture) const;
    /// Writes the first picture, which waited, as `next` shows it.
    int packFirstPicture(const PackageFrameInfo* next);

    ByteView takeKeyFrame(const PackageFrameInfo& frame, ByteWriter& out);
    /// Whether the file can carry the frame: the broadcast form only the sound that its headers state.
    bool carries(const PackageFrameInfo& frame) const;
    void packVideo(const PackageFrameInfo& frame, ByteWriter& out);
    void packAudio(const PackageFrameInfo& frame, ByteWriter& out);
    /// Of a stream, whose `headers` go out with the first picture: states there when the first picture or sound is
    /// shown.
    void stateStart(MutableByteView headers);
    /// Writes the sound that waited for the first picture, in its place beside it.
    void writeSoundBeforePictures(const PackageFrameInfo& firstPicture, ByteWriter& out);
    void writeObject(ByteWriter& out, const AsfMediaObject& object);
    void lastsUntil(uint64_t timeMs);
    CMediaClock videoClockInMs() const;
    /// Writes the pictures that wait, the first of them shown at `firstShownMs`, to what is released.
    void releaseHeld(uint32_t firstShownMs);
    void writeReleased();

    CCallerBlock m_buffer;
    AsfHeaders m_headers;
    uint64_t m_position = 0;

    uint32_t m_frameDuration = 0; ///< Of the last key picture, in ticks of 90 kHz.
    bool m_keepsConfigurationInFrames = false;
    /// The stream reorders pictures but their decode times do not show it: they are shown by their presentation
    /// times, from the first picture's decoding on.
    bool m_showsByPresentationTimes = false;
    CPictureClock m_videoClock;
    std::optional<int64_t> m_firstDecodeTime; ///< Of the first picture written, on the source's clock.
    uint8_t m_videoObjects = 0;
    AsfIndexEntry m_lastKeyFrame;
    std::vector<AsfIndexEntry> m_index;

    /// Untimed pictures that a decoder reorders: a reference picture waits for the next one to know when it is shown.
    struct Held {
        Bytes data;
        bool keyFrame = false;
        uint32_t timeMs = 0;
    };
    bool m_holdsReferences = false;
    std::vector<Held> m_held;
    /// MPEG-2 states in none of its headers that it reorders pictures, and some encoders stamp the pictures in the
    /// order decoded, which only the second picture shows: the first one waits for it.
    struct FirstPicture {
        PackageFrameInfo frame;
        Bytes data;
    };
    std::optional<FirstPicture> m_firstPicture;
    Bytes m_released; ///< Written by the last call, behind what it wrote itself.

    /// When the first picture or sound is shown.
    std::optional<uint32_t> m_firstShownMs;

    CMediaClock m_audioClock{CMediaClock::kMilliseconds};
    CSoundGaps m_soundGaps;
    uint8_t m_audioObjects = 0; ///< The number of the last object of sound, which wraps.
    bool m_soundStarted = false;
    CSoundBeforePictures m_soundBeforePictures{
        [](ByteView sound) { return asfPacketsFor(sound.size(), true) * kAsfPacketSize; }};
    /// How far the sound that came before the first picture starts ahead of it: every picture is as much later.
    uint32_t m_leadMs = 0;
};

} // namespace Zarvo::StreamPackage
