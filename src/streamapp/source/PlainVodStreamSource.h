#pragma once

#include "streamapp/source/VodStreamSource.h"

#include <bitset>

namespace Zarvo::StreamApp {

/// A playback source that describes its media: it runs the recording until it knows them, stops it, and announces the
/// SDP. From `start` on, it delivers the frames of the enabled tracks.
class CPlainVodStreamSource : public CVodStreamSource {
public:
    int start(const StreamSvr::DataProc& frameProc) override;
    int enableMedia(int mediaIndex) override { return switchMedia(mediaIndex, true); }
    int disableMedia(int mediaIndex) override { return switchMedia(mediaIndex, false); }

protected:
    static constexpr int kMaxFramesOfOneKind = 50;

    using CVodStreamSource::CVodStreamSource;

    // These are called with `m_mutex` held.
    /// After each frame that was learnt from: whether to wait no longer.
    virtual bool knowsEnough(const StreamSvr::CMediaFrame& frame) = 0;
    /// Adds to an SDP whose media are there.
    virtual void completeSdp() = 0;
    /// Whether no pictures are to be expected, or none that can be described after this many.
    bool lacksVideo(int videoFrameLimit) const;
    bool reachedFrameLimit() const;

    /// Takes the packet if the media are still being learnt, or could not be.
    bool learnFrom(const Memory::CPacket& packet);
    void deliver(const StreamSvr::CMediaFrame& frame, bool withAssistFrames);

    // Guarded by `m_mutex`.
    int m_frameLimit = 100;
    int m_videoFrameCount = 0;
    int m_audioFrameCount = 0;

private:
    int switchMedia(int mediaIndex, bool on);
    SdpProgress initMediaInfo(const StreamSvr::CMediaFrame& frame);
    SdpProgress init_sdp();

    std::bitset<StreamSvr::kMaxMediaCount> m_mediaEnable;
};

} // namespace Zarvo::StreamApp
