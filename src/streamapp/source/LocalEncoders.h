#pragma once

#include "infra/component/ComPtr.h"
#include "streamapp/device/Encoders.h"
#include "streamapp/source/MediaInfo.h"

#include <array>
#include <bitset>
#include <mutex>

namespace Zarvo::StreamApp {

/// The device's encoders of one stream: one for video and one for each audio track. They are looked up when they are
/// first needed.
///
/// One thread at a time, but any thread may call `forceIFrame` meanwhile, also from inside a procedure.
class CLocalEncoders {
public:
    /// By track.
    using Set = std::bitset<kTrackAudio + kAudioTrackCount>;

    CLocalEncoders(const Media::EncoderProc& videoProc, const Media::EncoderProc& audioProc)
        : m_videoProc(videoProc), m_audioProc(audioProc)
    {
    }

    /// Answers those of `wanted` that the device has.
    Set find(Set wanted, int channelNo, int subtype);
    /// Starts those that do not run yet. They must have been found.
    void start(Set encoders);
    /// Waits for the procedures of those that it stops.
    void stopAllBut(Set kept);

    /// True also when there is no video.
    bool forceIFrame();

private:
    bool lookUp(int track, int channelNo, int subtype);
    void run(int track, bool on);

    const Media::EncoderProc m_videoProc;
    const Media::EncoderProc m_audioProc;
    std::mutex m_videoMutex; ///< Between the writing of `m_video` and `forceIFrame`.
    Component::TComPtr<Media::IDevVideoEnc> m_video;
    std::array<Component::TComPtr<Media::IDevAudioEnc>, kAudioTrackCount> m_audio;
    Set m_found;
    Set m_running;
};

} // namespace Zarvo::StreamApp
