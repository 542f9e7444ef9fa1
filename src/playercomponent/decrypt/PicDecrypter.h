#pragma once

namespace Zarvo::QMCommon {

enum class DecryptResult : int {
    Ok = 0,
    BadFrame = 1,
    WrongKey = 2,
    NotAes = 4,
    BufferTooSmall = 5,
    Error = 99,
};

/// Decrypts the pictures that a device uploads, each of which is one ZVAV frame. Any thread may call it.
class CPicDecrypter {
public:
    /// `outLength` is the room in `out`, for which the frame's length always suffices; on success it becomes the
    /// picture's length. Any pointer may be null.
    static DecryptResult decryptData(const char* frame, int length, const char* key, char* out, int& outLength);
};

} // namespace Zarvo::QMCommon
