#pragma once

#include "mediabase/ByteWriter.h"
#include "mediabase/Bytes.h"

#include <ctime>
#include <optional>

/// The envelope of the kit's own frame format: a header, tagged extension records, the body and a trailer.
/// All numbers are little-endian.
namespace Zarvo::MediaBase {

inline constexpr std::string_view kZVAVMagic = "ZVAV";
inline constexpr std::string_view kZVAVTrailerMagic = "zvav";
inline constexpr size_t kZVAVHeaderSize = 24;
inline constexpr size_t kZVAVTrailerSize = 8;
inline constexpr size_t kZVAVMaxExtensionSize = 255;

/// A frame is shorter than this.
inline constexpr size_t kZVAVFrameSizeLimit = 20 * 1024 * 1024;

enum class ZVAVFrameType : uint8_t {
    Data = 0x55,
    Audio = 0xF0,
    Assist = 0xF1,
    Jpeg = 0xFB,
    PFrame = 0xFC,
    IFrame = 0xFD,
    BFrame = 0xFE,
};

/// The first byte of the extension records that more than one module knows.
enum class ZVAVTag : uint8_t {
    PictureSize = 0x80,
    VideoFormat = 0x81,
    ExactPictureSize = 0x82,
    AudioFormat = 0x83,
    Verification = 0x88,
    EncryptedBody = 0x89,
    KeyFrameValue = 0x8B,
    AudioFormatWithBitRate = 0x8C,
    ValuePair = 0x92,
    Layered = 0x94,
    EncryptedRegion = 0x95,
    AudioChannel = 0x96,
    Grid = 0x99,
    KeyCheck = 0xB3,
};

/// The device's local time, as the header packs it into 32 bits.
struct ZVAVDateTime {
    int year = 2000;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    /// The time of this machine's zone at `seconds` since 1970.
    static ZVAVDateTime local(std::time_t seconds);
    static ZVAVDateTime unpack(uint32_t packed);
    uint32_t pack() const;
    bool operator==(const ZVAVDateTime&) const = default;
};

struct ZVAVFrameHeader {
    ZVAVFrameType type{};
    uint8_t subtype = 0;
    uint8_t channel = 0;
    uint8_t reserved = 0;
    uint32_t sequence = 0;
    uint32_t totalLength = 0; ///< Header, extensions, body and trailer.
    uint32_t dateTime = 0;    ///< A packed ZVAVDateTime.
    uint16_t timestamp = 0;   ///< Milliseconds; it wraps.
    uint8_t extensionLength = 0;

    bool isKeyPicture() const { return type == ZVAVFrameType::IFrame || type == ZVAVFrameType::Jpeg; }
    bool isVideo() const { return isKeyPicture() || type == ZVAVFrameType::PFrame || type == ZVAVFrameType::BFrame; }
    size_t bodyOffset() const { return kZVAVHeaderSize + extensionLength; }

    /// Nothing when the total length leaves no room for the header, the extensions and the trailer.
    std::optional<size_t> bodyLength() const;
};

/// The parts of one frame, as views into it.
struct ZVAVFrame {
    ZVAVFrameHeader header;
    ByteView extensions;
    ByteView body;
};

/// Demands the magic and 24 bytes, no more: not every reader cares for the checksum or believes the lengths.
std::optional<ZVAVFrameHeader> parseZVAVHeader(ByteView data);
bool hasValidZVAVChecksum(ByteView data);

/// The frame at the start of `data`, if all of it is there. The trailer's content is not looked at.
std::optional<ZVAVFrame> parseZVAVFrame(ByteView data);

/// Writes the fields as they stand, and their checksum.
void writeZVAVHeader(ByteWriter& out, const ZVAVFrameHeader& header);
void writeZVAVTrailer(ByteWriter& out, uint32_t totalLength);

/// Writes a whole frame and works out the header's two lengths. `extensions` is at most kZVAVMaxExtensionSize long.
void writeZVAVFrame(ByteWriter& out, ZVAVFrameHeader header, ByteView extensions, ByteView body);

/// Writes the short record where the size fits it, else the exact one.
void writeZVAVPictureSize(ByteWriter& out, unsigned width, unsigned height, uint8_t interlace = 0);
void writeZVAVVideoFormat(ByteWriter& out, uint8_t codec, uint8_t frameRate);
void writeZVAVAudioFormat(ByteWriter& out, uint8_t channels, uint8_t codec, uint8_t sampleRateIndex);

/// The value of a key check record, by which a reader tells a wrong key before it writes noise: the CRC-32 of the key's
/// MD5 in upper-case hexadecimal, the magic and the record's salt. The caller brings the digest in either case, since
/// digests are not this module's.
uint32_t zvavKeyCheck(std::string_view keyMd5Hex, ByteView salt);

/// In Hz; 0 for an index outside the table.
int zvavSampleRate(unsigned index);
std::optional<uint8_t> zvavSampleRateIndex(int sampleRate);

} // namespace Zarvo::MediaBase
