// The codes of an FLV file that both its packer and its parser know. No state: any thread may use them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Zarvo::MediaBase {

/// Type, data size, timestamp with its high byte, and stream id.
constexpr size_t kFlvTagHeaderSize = 11;

enum class FlvTagType : uint8_t { Audio = 8, Video = 9, Script = 18 };

/// The low nibble of a video tag's first byte.
enum class FlvVideoCodec : uint8_t { SorensonH263 = 2, Avc = 7, Mpeg4 = 9 };

/// The high nibble of a video tag's first byte.
constexpr uint8_t kFlvKeyPicture = 1;
constexpr uint8_t kFlvInterPicture = 2;

/// The high nibble of an audio tag's first byte.
enum class FlvSoundFormat : uint8_t {
    PcmInHostOrder = 0,
    Adpcm = 1,
    Mp3 = 2,
    PcmLittleEndian = 3,
    G711A = 7,
    G711U = 8,
    Aac = 10,
    Mp3At8kHz = 14,
};

/// The byte behind the first of an AVC or AAC tag: the decoder's configuration, or media.
enum class FlvPacketType : uint8_t { Configuration = 0, Media = 1, EndOfSequence = 2 };

} // namespace Zarvo::MediaBase
