#pragma once

#include "streamparser/ParserFrameInfo.h"

#include <optional>

namespace Zarvo::StreamParser {

/// What a frame's extension records mean for the parser itself.
struct ZVAVExtensions {
    enum class CheckMethod : uint8_t { WordSum = 0, Xor = 1, Crc32 = 2 };

    struct Verification {
        uint32_t value = 0;
        CheckMethod method{};

        bool accepts(ByteView body) const;
    };

    std::optional<Verification> verification;
    bool encryptedBody = false;
    bool encryptedRegion = false;
    bool layered = false;
};

/// Reads a frame's extension area into `frame`, whose sequence must be set. Its data pointers then lead into `records`.
/// A record that does not fit the area ends the walk. Any thread may call it.
ZVAVExtensions readZVAVExtensions(ByteView records, ParserFrameInfo& frame);

} // namespace Zarvo::StreamParser
