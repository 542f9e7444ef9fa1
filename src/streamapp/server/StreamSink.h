#pragma once

#include "streamsvr/media/MediaTypes.h"

namespace Zarvo::StreamApp {

/// Takes what a client sends on the back channel of one session. `put` comes from a reactor thread, and never during
/// or after `deinit`. Results are 0 or -1.
class IStreamSink {
public:
    virtual ~IStreamSink() = default;

    /// The sink may raise stream events through `eventProc` until its `deinit` returns.
    virtual int start(const StreamSvr::StreamEventProc& eventProc) = 0;
    virtual int put(int mediaIndex, const StreamSvr::CMediaFrame& frame) = 0;
    /// The form in which it wants its frames.
    virtual StreamSvr::SessionPacketType getPacketType() { return StreamSvr::SessionPacketType::Zvav; }
    /// 0 leaves the choice to the session.
    virtual uint32_t getSsrc() { return 0; }
    virtual void deinit() = 0;
};

} // namespace Zarvo::StreamApp
