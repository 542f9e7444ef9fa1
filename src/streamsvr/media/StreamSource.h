// What feeds the sending side of a media session: a camera's encoder, a recording, a microphone.
//
// A data source drives a stream source with none of its own locks held, from the threads of its sessions. The source
// may call its two procedures from any thread, also from inside `init` and `start`, but gives the frames of one track
// one at a time. Its duties in return:
// - The event procedure may call straight back into the source, `stop` included. So raise events without a lock that
//   those operations take, and do not let `stop` wait for the calling thread.
// - Once `deinit` or `destroy` has returned, neither procedure is running or will run. These two are never called from
//   inside one. They do not delete the source: the data source drops its pointer right after.
//
// Results are negative on failure.
#pragma once

#include "infra/Time.h"
#include "streamsvr/media/MediaTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Zarvo::StreamSvr {

/// What live and recorded sources have in common.
class IStreamSourceBase {
public:
    virtual ~IStreamSourceBase() = default;

    /// The source raises `streamEventInitSdpSuccess` when it is ready, or `streamEventInitSdpFailed`.
    virtual int init(const StreamEventProc& eventProc) = 0;
    virtual int start(const DataProc& frameProc) = 0;
    /// May come without a `start`.
    virtual void stop() = 0;

    virtual int enableMedia(int mediaIndex) = 0;
    virtual int disableMedia(int mediaIndex) = 0;

    /// The form of the frames that it delivers.
    virtual SessionPacketType getPacketType() = 0;
    /// One SSRC for each media index, if the source keeps any.
    virtual std::vector<uint32_t> getSsrcList() { return {}; }
};

/// A stream that all sessions with the same source id share.
class ILiveStreamSource : public IStreamSourceBase {
public:
    /// Makes the next picture a key frame.
    virtual int setIFrame() { return -1; }
    virtual void deinit() = 0;
};

enum class VodOption { IFramesOnly = 0 };

/// A recording, played for one session.
class IVodStreamSource : public IStreamSourceBase {
public:
    virtual void destroy() = 0;

    virtual int pause() { return -1; }
    virtual int resume() { return -1; }
    /// Starts again after `streamEventFilePlayComplete`.
    virtual bool playRepeat() { return false; }
    virtual int stepFrame(int /*frames*/) { return -1; }
    /// A negative speed plays backward.
    virtual int setSpeed(float /*speed*/) { return -1; }
    virtual int getSpeed(float& /*speed*/) { return -1; }
    virtual int setOption(VodOption /*option*/, bool /*on*/) { return -1; }

    virtual int getTimeRange(Infra::CTime& /*begin*/, Infra::CTime& /*end*/) { return -1; }
    virtual int getDuration(int64_t& /*microseconds*/) { return -1; }
    /// The time of the frame being played.
    virtual int getCurTime(Infra::CTime& /*now*/) { return -1; }
    virtual int limitByTime(const Infra::CTime& /*begin*/, const Infra::CTime& /*end*/) { return -1; }
    virtual int seekByTime(const Infra::CTime& /*time*/) { return -1; }

    virtual int getByteRange(int64_t& /*begin*/, int64_t& /*end*/) { return -1; }
    virtual int getCurPos(int64_t& /*position*/) { return -1; }
    virtual int limitByByte(int64_t /*begin*/, int64_t /*end*/) { return -1; }
    virtual int seekByByte(int64_t /*position*/) { return -1; }
};

// These make the source for an id or URL, and answer null for an unknown one. The maker may keep a share, to feed it.
using LiveSourceCreateProc = Infra::TFunction1<std::shared_ptr<ILiveStreamSource>, const std::string&>;
using VodSourceCreateProc = Infra::TFunction1<std::shared_ptr<IVodStreamSource>, const std::string&>;

} // namespace Zarvo::StreamSvr
