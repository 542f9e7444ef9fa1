#pragma once

#include "streamsvr/util/MediaFrame.h"

namespace Zarvo::StreamApp {

enum class Assembly { Failed = -1, Incomplete = 0, Complete = 1 };

/// Joins the pieces in which a device delivers a large frame. One thread at a time.
class CFrameAssembler {
public:
    /// The piece must have a header. A frame in one piece is shared, not copied, and may come between another's pieces.
    Assembly add(const Stream::CMediaFrame& piece, StreamSvr::CMediaFrame& whole);

private:
    Stream::CMediaFrame m_assembly;
};

} // namespace Zarvo::StreamApp
