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

/// Whether a recording must end at this answer of its converter's input: a write failed, memory ran out, or pictures
/// came that the file cannot carry, after which what follows would no longer be in step with what came before.
inline bool endsRecording(int code)
{
    return code == kWriteFailed || code == kNoMemory || code == kUnsupported;
}

} // namespace Zarvo::StreamConvertor
