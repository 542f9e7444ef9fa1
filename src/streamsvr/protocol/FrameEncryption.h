#pragma once

#include "streamsvr/util/MediaFrame.h"

// Encrypts what follows the header of a ZVAV frame with AES-128, block by block (ECB), as devices expect it.
// Key pictures are always transformed, data frames never, and the others when `all` is set; for a frame that is not,
// `out` shares `in`. Both return 0, or -1 with `out` unchanged. Any thread may call them.

namespace Zarvo::StreamSvr {

using FrameKey = std::array<uint8_t, 16>;

/// The last block is padded, so `out` may be up to 15 bytes longer than its header says.
int encryptFrame(const CMediaFrame& in, CMediaFrame& out, const FrameKey& key, bool all);

/// A decrypted frame has the length that its header says, and none of the attributes of `in`.
int decryptFrame(const CMediaFrame& in, CMediaFrame& out, const FrameKey& key, bool all);

} // namespace Zarvo::StreamSvr
