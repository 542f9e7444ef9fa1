/*
 * Reads the headers of a baseline JPEG picture and writes new ones, so that a picture can travel
 * without them. Parsing walks the segments up to the scan and keeps the size, sampling,
 * quantisation tables and restart interval, mostly as views into the picture. Writing goes the
 * other way and adds the standard Huffman tables, which JpegHeaders does not hold. When a sender
 * gives only a quality number, makeJpegTables computes the quantisation tables that the writer
 * needs.
 */
#include "streamsvr/packetisation/payload/JpegHeaders.h"

#include "infra/Print.h"
#include "mediabase/ByteReader.h"
#include "mediabase/ByteWriter.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;
using namespace JpegMarker;

namespace {

// A segment's length field counts its own two bytes but not the marker before it.
constexpr size_t kLengthSize = 2;

// The tables of ITU-T T.81, annex K. Quantisation: luminance, then chrominance, each in zigzag order.
constexpr auto kStandardQuantisation = std::to_array<uint8_t>({
    16,  11, 12, 14,  12,  10,  16,  14,  13, 14,  18,  17, 16, 19, 24, 40, 26, 24, 22, 22,  24, 49, 35, 37, 29,  40,
    58,  51, 61, 60,  57,  51,  56,  55,  64, 72,  92,  78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87, 95, 98, 103, 104,
    103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99, 17, 18, 18, 24, 21, 24, 47, 26,  26, 47, 99, 66, 56,  66,
    99,  99, 99, 99,  99,  99,  99,  99,  99, 99,  99,  99, 99, 99, 99, 99, 99, 99, 99, 99,  99, 99, 99, 99, 99,  99,
    99,  99, 99, 99,  99,  99,  99,  99,  99, 99,  99,  99, 99, 99, 99, 99, 99, 99, 99, 99,  99, 99, 99, 99,
});

// Huffman: class and id, the number of codes of each length, the values.
constexpr auto kLuminanceDc = std::to_array<uint8_t>({
    0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
});
constexpr auto kLuminanceAc = std::to_array<uint8_t>({
    0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7D, 0x01,
    0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14,
    0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82,
    0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38,
    0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,
    0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84,
    0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4,
    0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4,
    0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3,
    0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
});
constexpr auto kChrominanceDc = std::to_array<uint8_t>({
    0x01, 0x00, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
});
constexpr auto kChrominanceAc = std::to_array<uint8_t>({
    0x11, 0x00, 0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00,
    0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22, 0x32,
    0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A,
    0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82,
    0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2,
    0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2,
    0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
});

// One segment may hold several tables, each behind its id. The reader is passed by value, so the
// caller's position does not move. A later table with the same id replaces the earlier one, and
// ids beyond the array are dropped.
void readTables(ByteReader in, JpegHeaders& out)
{
    while (!in.atEnd()) {
        // A table of 16-bit values has a bit set above its id, and does not fit the payload format.
        const uint8_t id = in.u8();
        const ByteView table = in.bytes(kJpegTableSize);
        if (id < out.tables.size())
            out.tables[id] = table;
    }
}

/// Leaves the reader at the scan.
bool readSegments(ByteReader& in, JpegHeaders& out)
{
    // Each round takes one marker with its segment. The loop ends well only at the start of the
    // scan.
    while (!in.atEnd()) {
        if (in.u8() != kPrefix) {
            Infra::printError("%s;%d, jpeg[%zu] != 0xFF.\n", __FILE_NAME__, __LINE__, in.position() - 1);
            return false;
        }
        // A marker may have any number of 0xFF bytes before it as fill, so they are read until
        // another value comes.
        uint8_t marker = kPrefix;
        while (marker == kPrefix)
            marker = in.u8();
        // This marker stands alone, with no length behind it.
        if (marker == kSoi)
            continue;

        // Peeks through a second reader, so that the segment taken below still begins with its
        // length field, as parseJpegFrameSegment expects.
        const size_t length = ByteReader(in.rest()).be16();
        // A length under 2 could not hold its own field and would break the subspan below; one
        // past the end would take bytes that are not there.
        if (length < kLengthSize || length > in.remaining()) {
            Infra::printError("%s;%d, seg_len:%zu, len:%zu, offset:%zu.\n", __FILE_NAME__, __LINE__, length,
                              in.position() + in.remaining(), in.position());
            return false;
        }
        const ByteView segment = in.bytes(length);
        ByteReader body(segment.subspan(kLengthSize));
        // The scan header has been taken by now, so the reader stands on the first byte of the
        // scan.
        if (marker == kSos)
            return true;
        // Other kinds of frame are stepped over. They leave frameSegment empty, and
        // parseJpegHeaders then refuses the picture.
        if (marker == kSof0 && !parseJpegFrameSegment(segment, out))
            return false;
        if (marker == kDqt)
            readTables(body, out);
        else if (marker == kDri)
            out.restartInterval = body.be16();
    }
    // The data ended before a scan began.
    return false;
}

// Logs the first 128 bytes at most as hex, 16 to a line. The last byte also ends its line: 20
// bytes give breaks after the 16th and the 20th.
void logUnreadable(ByteView picture)
{
    constexpr size_t kBytesShown = 128;
    constexpr size_t kBytesPerLine = 16;
    constexpr std::string_view kDigits = "0123456789abcdef";

    const ByteView shown = picture.first(std::min(picture.size(), kBytesShown));
    std::string hex;
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool endsLine = (i + 1) % kBytesPerLine == 0 || i + 1 == shown.size();
        hex += {kDigits[shown[i] >> 4], kDigits[shown[i] & 0x0F], endsLine ? '\n' : ' '};
    }
    Infra::printError("%s;%d, parse jpeg failed.\n error stream(first %zu bytes):\r\n%s", __FILE_NAME__, __LINE__,
                      shown.size(), hex.c_str());
}

/// Leaves the segment's content, of `size` bytes, to the caller.
void beginSegment(ByteWriter& out, uint8_t marker, size_t size)
{
    out.u8(kPrefix);
    out.u8(marker);
    // A table of 64 bytes with its id has a size of 65 and is written with length 67.
    out.be16(static_cast<uint16_t>(kLengthSize + size));
}

void writeSegment(ByteWriter& out, uint8_t marker, ByteView content)
{
    beginSegment(out, marker, content.size());
    out.bytes(content);
}

void writeFrameSegment(ByteWriter& out, const JpegHeaders& headers)
{
    constexpr uint8_t kPrecision = 8;
    // Their number, then the id, the sampling and the quantisation table of each.
    const auto components = std::to_array<uint8_t>({3, 1, headers.sampling, 0, 2, 0x11, 1, 3, 0x11, 1});

    // One byte of precision, four of height and width and ten for the components make 15, so the
    // length field says 17.
    beginSegment(out, kSof0, sizeof(kPrecision) + 2 * sizeof(uint16_t) + components.size());
    out.u8(kPrecision);
    // JPEG puts the height before the width.
    out.be16(static_cast<uint16_t>(headers.height));
    out.be16(static_cast<uint16_t>(headers.width));
    out.bytes(components);
}

} // namespace

// Needs a baseline frame segment, table 0 and a scan; without one of them it logs the picture's
// start and returns nothing. The result holds views into the picture, which must outlive it.
std::optional<JpegHeaders> parseJpegHeaders(ByteView picture)
{
    ByteReader in(picture);
    JpegHeaders headers;
    if (!readSegments(in, headers) || headers.frameSegment.empty() || headers.tables[0].empty()) {
        logUnreadable(picture);
        return std::nullopt;
    }
    // A picture with one table uses it for chrominance too, so that callers find both filled.
    if (headers.tables[1].empty())
        headers.tables[1] = headers.tables[0];
    // Runs to the end of the data, so an end marker and any padding stay part of the scan.
    headers.scan = in.rest();
    return headers;
}

// Takes the segment from its length field on, without the marker. It serves both whole pictures
// and the segment that Jpeg.cpp finds in a header extension.
bool parseJpegFrameSegment(ByteView segment, JpegHeaders& out)
{
    ByteReader in(segment);
    in.skip(kLengthSize + 1); // precision
    const int height = in.be16();
    const int width = in.be16();
    in.skip(2); // the number of components and the id of the first
    // Only the first component's sampling is read, its horizontal factor in the upper four bits
    // and its vertical one in the lower.
    const uint8_t sampling = in.u8();
    // The output is written only after every read has worked, so a short segment leaves it as it
    // was.
    if (!in.ok())
        return false;
    out.width = width;
    out.height = height;
    out.sampling = sampling;
    out.frameSegment = segment;
    return true;
}

// Writes all that comes before the scan: quantisation tables, frame, Huffman tables, restart
// interval, scan header. The scan header must be last, because scan data follows it directly. The
// component ids 1 to 3 and the table ids here must match those in writeFrameSegment.
Bytes makeJpegHeaders(const JpegHeaders& headers)
{
    // Three components with their Huffman tables, then the whole spectrum in one pass.
    static constexpr auto kScanHeader = std::to_array<uint8_t>({3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});

    Bytes bytes = {kPrefix, kSoi};
    ByteWriter out(bytes);
    uint8_t id = 0;
    for (const ByteView table : headers.tables) {
        beginSegment(out, kDqt, sizeof(id) + table.size());
        // Numbers the tables 0 and 1 in array order, the luminance table first.
        out.u8(id++);
        out.bytes(table);
    }
    writeFrameSegment(out, headers);
    // The scan must have been coded with these standard tables, since no others are known here.
    for (const ByteView table : std::array<ByteView, 4>{kLuminanceDc, kLuminanceAc, kChrominanceDc, kChrominanceAc})
        writeSegment(out, kDht, table);
    // Tests whether an interval is present, not its value.
    if (headers.restartInterval) {
        beginSegment(out, kDri, sizeof(uint16_t));
        out.be16(*headers.restartInterval);
    }
    writeSegment(out, kSos, kScanHeader);
    return bytes;
}

// Scales the standard tables by a quality, where 50 leaves them as they are. The result holds the
// 64 luminance entries, then the 64 for chrominance, and cacheHeaders in Jpeg.cpp splits it in
// that order.
Bytes makeJpegTables(int quality)
{
    // The lower bound also keeps 0 out of the division below.
    quality = std::clamp(quality, 1, 99);
    // Quality 25 gives 200 percent and quality 75 gives 50.
    const int percent = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    Bytes tables = copyOf(kStandardQuantisation);
    // Adding 50 rounds to the nearest: 16 at 50 percent gives 850 / 100, so 8. The bounds keep an
    // entry in one byte and above 0: 99 at 500 percent is held to 255, and 16 at 2 percent is
    // raised from 0 to 1.
    for (uint8_t& entry : tables)
        entry = static_cast<uint8_t>(std::clamp((entry * percent + 50) / 100, 1, 255));
    return tables;
}

} // namespace Zarvo::StreamSvr
