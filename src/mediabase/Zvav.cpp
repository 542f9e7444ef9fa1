/*
 * Reads and writes frames made of a 24-byte header, extension records, a body and an 8-byte
 * trailer. For reading, parseZVAVHeader() copies the fields out, bodyLength() tests the lengths
 * against each other, and parseZVAVFrame() cuts views into the caller's bytes. For writing,
 * writeZVAVFrame() works out the lengths and puts the header and the trailer around the two parts.
 * The record writers append single extension records. No state is kept between calls.
 */
#include "mediabase/Zvav.h"

#include "mediabase/ByteReader.h"
#include "mediabase/Checksums.h"

#include <array>

namespace Zarvo::MediaBase {

namespace {

// The checksum is the header's last byte and covers the 23 before it.
constexpr size_t kChecksummedSize = kZVAVHeaderSize - 1;
constexpr int kFirstYear = 2000;

// Index 0 means "not stated" and is read as 8 kHz, but never written.
constexpr std::array kSampleRates = {8000,  4000,  8000,  11025, 16000,  20000,  22050,
                                     32000, 44100, 48000, 96000, 128000, 192000, 64000};

void writeTag(ByteWriter& out, ZVAVTag tag)
{
    out.u8(static_cast<uint8_t>(tag));
}

} // namespace

ZVAVDateTime ZVAVDateTime::local(std::time_t seconds)
{
    constexpr int kTmFirstYear = 1900;
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return {
        fields.tm_year + kTmFirstYear, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

ZVAVDateTime ZVAVDateTime::unpack(uint32_t packed)
{
    const auto field = [packed](int shift, int bits) { return static_cast<int>(packed >> shift & ((1u << bits) - 1)); };
    return {kFirstYear + field(26, 6), field(22, 4), field(17, 5), field(12, 5), field(6, 6), field(0, 6)};
}

uint32_t ZVAVDateTime::pack() const
{
    // Each value is cut to the width of its field, so the years run from 2000 to 2063, and 2064
    // comes out as 2000 again. The year 2024 is stored as 24 in the top six bits.
    const auto field = [](uint32_t value, int shift, int bits) { return (value & ((1u << bits) - 1)) << shift; };
    return field(static_cast<uint32_t>(year) - kFirstYear, 26, 6) | field(month, 22, 4) | field(day, 17, 5) |
           field(hour, 12, 5) | field(minute, 6, 6) | field(second, 0, 6);
}

std::optional<size_t> ZVAVFrameHeader::bodyLength() const
{
    // Compared before subtracting, since the unsigned difference would wrap. With 12 bytes of
    // extensions the envelope is 24 + 12 + 8 = 44, so a total of 100 leaves a body of 56, and a
    // total of 44 an empty one.
    const size_t envelope = bodyOffset() + kZVAVTrailerSize;
    if (totalLength < envelope)
        return std::nullopt;
    return totalLength - envelope;
}

std::optional<ZVAVFrameHeader> parseZVAVHeader(ByteView data)
{
    ByteReader in(data);
    ZVAVFrameHeader header;
    const std::string_view magic = in.text(kZVAVMagic.size());
    header.type = ZVAVFrameType{in.u8()};
    header.subtype = in.u8();
    header.channel = in.u8();
    header.reserved = in.u8();
    header.sequence = in.le32();
    header.totalLength = in.le32();
    header.dateTime = in.le32();
    header.timestamp = in.le16();
    header.extensionLength = in.u8();
    in.skip(1); // checksum
    // One test after the last read covers them all; the skipped checksum byte counts too, so 23
    // bytes are not enough.
    if (!in.ok() || magic != kZVAVMagic)
        return std::nullopt;
    return header;
}

bool hasValidZVAVChecksum(ByteView data)
{
    ByteReader in(data);
    const uint8_t sum = sum8(in.bytes(kChecksummedSize));
    return in.u8() == sum && in.ok();
}

std::optional<ZVAVFrame> parseZVAVFrame(ByteView data)
{
    const auto header = parseZVAVHeader(data);
    // bodyLength() ensures that both views fit into totalLength, and the last test that
    // totalLength fits into the data. Bytes behind the frame are ignored.
    if (!header || !header->bodyLength() || header->totalLength > data.size())
        return std::nullopt;
    return ZVAVFrame{*header, data.subspan(kZVAVHeaderSize, header->extensionLength),
                     data.subspan(header->bodyOffset(), *header->bodyLength())};
}

void writeZVAVHeader(ByteWriter& out, const ZVAVFrameHeader& header)
{
    // Gathered apart, because the sum needs the finished bytes. The order must match the reads in
    // parseZVAVHeader().
    std::array<uint8_t, kChecksummedSize> bytes{};
    ByteWriter fields(bytes);
    fields.text(kZVAVMagic);
    fields.u8(static_cast<uint8_t>(header.type));
    fields.u8(header.subtype);
    fields.u8(header.channel);
    fields.u8(header.reserved);
    fields.le32(header.sequence);
    fields.le32(header.totalLength);
    fields.le32(header.dateTime);
    fields.le16(header.timestamp);
    fields.u8(header.extensionLength);

    out.bytes(bytes);
    out.u8(sum8(bytes));
}

void writeZVAVTrailer(ByteWriter& out, uint32_t totalLength)
{
    out.text(kZVAVTrailerMagic);
    out.le32(totalLength);
}

void writeZVAVFrame(ByteWriter& out, ZVAVFrameHeader header, ByteView extensions, ByteView body)
{
    // Set first, because bodyOffset() depends on it: 12 bytes of extensions and a body of 1000
    // make 24 + 12 + 1000 + 8 = 1044.
    header.extensionLength = static_cast<uint8_t>(extensions.size());
    header.totalLength = static_cast<uint32_t>(header.bodyOffset() + body.size() + kZVAVTrailerSize);
    writeZVAVHeader(out, header);
    out.bytes(extensions);
    out.bytes(body);
    writeZVAVTrailer(out, header.totalLength);
}

void writeZVAVPictureSize(ByteWriter& out, unsigned width, unsigned height, uint8_t interlace)
{
    constexpr unsigned kUnit = 8;
    // 1920x1080 is stored as 240 and 135. A side of 2560 would need 320, and 1366 is no multiple
    // of 8, so both take the exact record.
    const auto fitsByte = [](unsigned pixels) { return pixels % kUnit == 0 && pixels / kUnit <= UINT8_MAX; };

    if (fitsByte(width) && fitsByte(height)) {
        writeTag(out, ZVAVTag::PictureSize);
        out.u8(interlace);
        out.u8(width / kUnit);
        out.u8(height / kUnit);
    } else {
        writeTag(out, ZVAVTag::ExactPictureSize);
        out.u8(interlace);
        out.fill(2);
        out.le16(width);
        out.le16(height);
    }
}

void writeZVAVVideoFormat(ByteWriter& out, uint8_t codec, uint8_t frameRate)
{
    writeTag(out, ZVAVTag::VideoFormat);
    out.u8(0);
    out.u8(codec);
    out.u8(frameRate);
}

void writeZVAVAudioFormat(ByteWriter& out, uint8_t channels, uint8_t codec, uint8_t sampleRateIndex)
{
    writeTag(out, ZVAVTag::AudioFormat);
    out.u8(channels);
    out.u8(codec);
    out.u8(sampleRateIndex);
}

uint32_t zvavKeyCheck(std::string_view keyMd5Hex, ByteView salt)
{
    Bytes checked;
    checked.reserve(keyMd5Hex.size() + kZVAVMagic.size() + salt.size());
    for (const char digit : keyMd5Hex)
        checked.push_back(static_cast<uint8_t>(digit >= 'a' && digit <= 'f' ? digit - 'a' + 'A' : digit));
    append(checked, asBytes(kZVAVMagic));
    append(checked, salt);
    return crc32(checked);
}

int zvavSampleRate(unsigned index)
{
    return index < kSampleRates.size() ? kSampleRates[index] : 0;
}

std::optional<uint8_t> zvavSampleRateIndex(int sampleRate)
{
    // The search starts at index 1, so 8000 gives 2 and never the unstated 0.
    const auto found = std::find(kSampleRates.begin() + 1, kSampleRates.end(), sampleRate);
    if (found == kSampleRates.end())
        return std::nullopt;
    return static_cast<uint8_t>(found - kSampleRates.begin());
}

} // namespace Zarvo::MediaBase
