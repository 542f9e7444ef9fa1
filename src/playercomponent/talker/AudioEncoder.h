#pragma once

#include "mediabase/Bytes.h"

#include <memory>
#include <optional>

namespace Zarvo::QMCommon {

enum class TalkEncodeType : int { Pcm8 = 7, G711A = 14, Pcm16 = 16, G711U = 22 };

struct TalkAudioFormat {
    TalkEncodeType encodeType{};
    int sampleRate = 0;
    int sampleDepth = 0;
};

/// Encodes captured audio into a buffer of its own, in which a packer then builds the frame. One thread at a time.
class CAudioEncoder {
public:
    virtual ~CAudioEncoder() = default;

    /// Writes the body at `offset` and answers its length; nothing when it does not fit.
    std::optional<size_t> encode(ByteView pcm, size_t offset);
    MutableByteView buffer() { return m_buffer; }

private:
    static constexpr size_t kBufferSize = 8192;

    /// `out` has room for as many bytes as `pcm` holds.
    virtual size_t encodeInto(ByteView pcm, MutableByteView out) const = 0;

    Bytes m_buffer = Bytes(kBufferSize);
};

class CAudioEncoderManager {
public:
    /// Null for an unknown type.
    static std::unique_ptr<CAudioEncoder> getAudioEncoder(TalkEncodeType type);
};

} // namespace Zarvo::QMCommon
