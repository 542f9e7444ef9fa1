#pragma once

namespace Zarvo::StreamConvertor {

/// Why a conversion failed. Unscoped, because the codes travel as the thread's last error.
enum ConvertResult : int {
    kOk = 0,
    kNoHandle = 1,
    kUnsupported = 2, ///< No converter for the destination, or a video codec that it cannot carry.
    kBadInput = 4,    ///< A bad argument, or bytes that the parser refused.
    kCannotOpenFile = 5,
    kWriteFailed = 7,
    kNoMemory = 9,
    kNoPacket = 12,
    kNotOpen = 13,
    kKeyMismatch = 14,
};

} // namespace Zarvo::StreamConvertor
