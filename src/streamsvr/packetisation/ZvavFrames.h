// ZVAV frames as the converters meet them: encoders take the body out, decoders put the envelope around.
#pragma once

#include "mediabase/Zvav.h"

#include <array>

namespace Zarvo::StreamSvr {

class CMediaFrame;

/// The body of a ZVAV frame, or all of anything else. Nothing for a ZVAV frame too short for its envelope.
std::optional<ByteView> zvavPayload(ByteView frame);

/// The size of header and extension records, if `data` begins with a ZVAV header.
std::optional<size_t> zvavHeaderSize(ByteView data);

/// Nothing, and a log line, for what is no ZVAV assist frame.
std::optional<uint8_t> assistSubtype(ByteView frame);

/// Makes one track's running time out of the 16-bit times of its ZVAV frames. One thread at a time.
class ZVAVClock {
public:
    /// Gives the track's next frame its presentation time and its wall-clock time.
    void stamp(const MediaBase::ZVAVFrameHeader& header, CMediaFrame& frame);

private:
    std::optional<uint64_t> m_timeMs;
    uint16_t m_lastField = 0;
};

/// Writes the envelope of a ZVAV frame around a body that the caller puts in place: set the attributes, the type
/// first; ask for the `layout`; copy the body; `write`. One thread at a time.
class ZVAVFrameBuilder {
public:
    struct Layout {
        size_t payloadOffset;
        size_t totalLength;
    };

    void setChannel(uint8_t channel) { m_header.channel = channel; }
    /// From a `FrameKind`. Sets the subtype too.
    void setType(int frameKind);
    void setSubtype(uint8_t subtype) { m_header.subtype = subtype; }
    void setSequence(uint32_t sequence) { m_header.sequence = sequence; }
    void setMilliseconds(uint16_t milliseconds) { m_header.timestamp = milliseconds; }
    /// The header holds it as local time.
    void setDateTime(uint64_t utcSeconds);
    /// Video or audio, as the type is.
    void setCodec(uint8_t codec) { m_codec = codec; }
    void setOmitChecksum(bool omit) { m_omitChecksum = omit; }

    // For key pictures.
    void setResolution(int width, int height);
    void setScanFlag(uint8_t interlaced) { m_scanFlag = interlaced; }
    void setFrameRate(uint8_t frameRate) { m_frameRate = frameRate; }

    // For audio.
    void setAudio(uint8_t channels, uint8_t sampleRateCode);
    void setAudioExtra(uint8_t trackCount, uint8_t trackIndex) { m_audioExtra = {trackCount, trackIndex}; }

    Layout layout(size_t payloadLength);
    /// `frame` has the length of the latest layout and holds the body. Returns the body's offset.
    size_t write(MutableByteView frame) const;

private:
    void writeExtensions(MediaBase::ByteWriter& out, ByteView payload) const;

    MediaBase::ZVAVFrameHeader m_header;
    size_t m_payloadLength = 0;
    uint8_t m_codec = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint8_t m_scanFlag = 0;
    uint8_t m_frameRate = 0;
    uint8_t m_channels = 0;
    uint8_t m_sampleRateCode = 0;
    std::array<uint8_t, 2> m_audioExtra{};
    bool m_omitChecksum = false;
};

} // namespace Zarvo::StreamSvr
