#pragma once

#include "streamsvr/util/MediaFrame.h"

#include <memory>

namespace Zarvo::StreamSvr {

/// The base of the parameter blocks that adapters define.
class IMediaAdapterParameter {
public:
    virtual ~IMediaAdapterParameter() = default;
};

/// Rewrites the media that passes between a session and its channel, in both directions. A media index is a track,
/// which is half the channel number.
///
/// A channel makes an input() and the output() calls that follow it with no other in between, and holds a lock
/// meanwhile, so these two must not call the channel. The other operations come from the session's threads.
class IMediaAdapter {
public:
    /// The results of input(). Any other means that nothing is to come out.
    static constexpr int kOutputReady = 1;
    static constexpr int kFailed = -1;

    virtual ~IMediaAdapter() = default;

    virtual int setParameter(IMediaAdapterParameter* /*parameter*/) { return 0; }
    virtual int input(int mediaIndex, const CMediaFrame& in) = 0;
    /// 0 or more with a frame; -1 when none is left.
    virtual int output(int mediaIndex, CMediaFrame& out) = 0;
    /// Agrees with the caller on the RTP sequence number and time with which a track goes on.
    virtual void syncRtpInfo(int /*mediaIndex*/, uint16_t& /*sequence*/, uint32_t& /*rtpTime*/, uint32_t /*ssrc*/) {}
    /// Ends the adapter and deletes it.
    virtual void destroy() = 0;
};

struct MediaAdapterDestroyer {
    void operator()(IMediaAdapter* adapter) const { adapter->destroy(); }
};

/// Moves into a std::shared_ptr where an adapter has several holders.
using MediaAdapterPtr = std::unique_ptr<IMediaAdapter, MediaAdapterDestroyer>;

} // namespace Zarvo::StreamSvr
