#pragma once

namespace Zarvo::StreamSvr {

/// What a packet did to the frame being put together.
enum class PutResult {
    Error = -1,
    Taken = 0,
    Complete = 1,
    /// The packet belongs to the next frame and was not taken: put it again when this one has been released.
    CompleteBefore = 2,
};

} // namespace Zarvo::StreamSvr
