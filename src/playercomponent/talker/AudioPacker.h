#pragma once

#include "playercomponent/talker/AudioEncoder.h"

namespace Zarvo::QMCommon {

/// Builds a frame around a body that stands in a buffer, behind the room for the header. One thread at a time.
class IAudioPacker {
public:
    virtual ~IAudioPacker() = default;

    virtual size_t headerSize() const = 0;
    /// The frame, at the start of `buffer`; empty when it does not fit. A `special` body is a message, not audio.
    virtual ByteView pack(MutableByteView buffer, size_t bodyLength, const TalkAudioFormat& format, bool special) = 0;
};

/// The 8-byte header of older devices.
class OldPacker : public IAudioPacker {
public:
    size_t headerSize() const override { return 8; }
    ByteView pack(MutableByteView buffer, size_t bodyLength, const TalkAudioFormat& format, bool special) override;
};

class ZVAVAudioPacker : public IAudioPacker {
public:
    size_t headerSize() const override;
    ByteView pack(MutableByteView buffer, size_t bodyLength, const TalkAudioFormat& format, bool special) override;

private:
    uint32_t m_sequence = 0;
    uint16_t m_timestamp = 0;
};

} // namespace Zarvo::QMCommon
