#pragma once

#include "infra/SharedPtr.h"
#include "streamsvr/media/MediaTypes.h"

#include <memory>
#include <string_view>

namespace Zarvo::StreamSvr {

class IMediaAdapter;
using SharedMediaAdapter = Memory::TSharedPtr<IMediaAdapter>;

constexpr std::string_view kOptionPacketSize = "PKTSIZE";
constexpr std::string_view kOptionSumVerify = "setOptimizingForSumVerify";

/// Converts the tracks of one stream from one packet form into another. One thread at a time. Unless said otherwise,
/// results are 0 or -1.
class ITransformat {
public:
    /// From `inputFrame`: call `outputFrame` until it fails, before the next input.
    static constexpr int kOutputReady = 1;

    virtual ~ITransformat() = default;

    /// Sets the tracks up from the SDP.
    virtual int setParameter(const StreamEventInfo& /*info*/) { return -1; }
    /// `kOutputReady`; 0 when there is nothing to take yet; -1 when the frame is refused.
    virtual int inputFrame(int index, const CMediaFrame& frame) = 0;
    virtual int outputFrame(int index, CMediaFrame& out) = 0;

    virtual int getTrackInfo(int /*trackId*/, TrackInfo& /*out*/) { return -1; }
    /// Gives a track its interleave channel. Only the first call for it counts.
    virtual int setTrack(int /*trackId*/, int /*channel*/) { return -1; }
    /// In place of a random one. Call it before `setParameter`.
    virtual int setSsrc(int /*trackId*/, uint32_t /*ssrc*/) { return -1; }
    /// Has the next frame, whatever its own time, go out with the numbers that `getTrackInfo` gave last.
    virtual int resyncTrack(int /*trackId*/) { return -1; }
    virtual int setOption(std::string_view /*name*/, int /*value*/) { return -1; }
    virtual int setMediaAdapter(const SharedMediaAdapter& /*adapter*/) { return -1; }
};

using TransformatPtr = std::unique_ptr<ITransformat>;
/// From the source form and the destination form. Null for a pair that it does not convert.
using TransformatCreateProc = Infra::TFunction2<TransformatPtr, SessionPacketType, SessionPacketType>;

} // namespace Zarvo::StreamSvr
