/*
 * Sends the scan of a JPEG picture behind short payload headers, and builds a whole JPEG file
 * again from such packets. Cutting parses the picture's headers and repeats size and sampling in
 * each packet, with the quantisation tables in the first only. Assembly turns the first packet
 * into JPEG headers, puts them in the track's cache and hangs them on the first node. The tables
 * stay in the track between pictures, because a later picture may come without them.
 */
#include "streamsvr/packetisation/payload/Jpeg.h"

#include "mediabase/ByteReader.h"
#include "mediabase/ByteWriter.h"
#include "mediabase/RtpPacket.h"
#include "streamsvr/packetisation/payload/JpegHeaders.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

constexpr uint8_t kType422 = 0;
constexpr uint8_t kType420 = 1;
constexpr uint8_t kTypeHasRestart = 0x40;
constexpr uint8_t kTypeSampling = 0x3F;
constexpr uint8_t kFirstQWithTables = 128;
constexpr uint8_t kQTablesChange = 255;
constexpr int kSizeUnit = 8;
// The size fields are one byte each in units of 8 pixels, so 2040 is the largest width or height
// they can hold.
constexpr int kLargestSize = 255 * kSizeUnit;
// The offset field has 24 bits.
constexpr size_t kLargestOffset = 0xFFFFFF;
/// F and L set and the highest count: packets do not follow the restart intervals.
constexpr uint16_t kWholeScanRestart = 0xFFFF;
constexpr uint16_t kContinuationProfile = 0xFFFF;

// Eight bytes of main header and four of restart header. The room is set aside even when no
// restart header is written.
constexpr size_t kMainAndRestartSize = 12;
constexpr size_t kTableHeaderSize = 4;
constexpr size_t kTablesSize = 2 * kJpegTableSize;
constexpr std::array kSof0 = {JpegMarker::kPrefix, JpegMarker::kSof0};
constexpr std::array kEoi = {JpegMarker::kPrefix, JpegMarker::kEoi};

// Writes the extension of a large picture: profile, length in words, then the marker and SOF0
// segment. A segment of 17 bytes makes 19 with its marker, so five words are sent and one 0xFF
// fills the last.
void writeSizeExtension(const JpegHeaders& picture, bool isFirst, Bytes& header)
{
    const size_t size = kSof0.size() + picture.frameSegment.size();
    const size_t words = rtpWordsFor(size);
    ByteWriter out(header);
    out.be16(isFirst ? kJpegExtensionProfile : kContinuationProfile);
    out.be16(static_cast<uint16_t>(words));
    out.bytes(kSof0);
    out.bytes(picture.frameSegment);
    out.fill(kRtpWordSize * words - size, JpegMarker::kPrefix);
}

void writePayloadHeaders(const JpegHeaders& picture, size_t offset, StmpNode& node)
{
    const bool large = picture.width > kLargestSize || picture.height > kLargestSize;
    const auto units = [&](int pixels) {
        // Rounds up to whole units: 1080 pixels give 135. If either side is too large both become
        // 0, which sends the reader to the extension.
        return static_cast<uint8_t>(large ? 0 : (pixels + kSizeUnit - 1) / kSizeUnit);
    };
    const uint16_t restartInterval = picture.restartInterval.value_or(0);
    const uint8_t type =
        (picture.sampling == kJpegSampling422 ? kType422 : kType420) | (restartInterval ? kTypeHasRestart : 0);

    if (large)
        writeSizeExtension(picture, offset == 0, node.header);
    // The 24-bit offset goes out as two halves: 70000 is 0x011170, written as 0x0001 and 0x1170.
    node.subHeader.appendBe16(offset >> 16); // The type-specific byte above it stays 0.
    node.subHeader.appendBe16(offset);
    node.subHeader.append({type, kQTablesChange, units(picture.width), units(picture.height)});
    if (restartInterval) {
        node.subHeader.appendBe16(restartInterval);
        node.subHeader.appendBe16(kWholeScanRestart);
    }
    // Tables travel only with offset 0, so the cut leaves less room for scan in that packet.
    if (offset == 0) {
        node.subHeader.appendBe16(0); // MBZ, precision
        node.subHeader.appendBe16(kTablesSize);
        node.extensions.assign(picture.tables.begin(), picture.tables.end());
    }
}

// What one packet says. The scan and tables are views into its payload.
struct JpegPayload {
    JpegHeaders picture;
    uint8_t quality = 0;
    ByteView tables;
};

std::optional<JpegPayload> parsePayload(ByteView bytes)
{
    ByteReader in(bytes);
    JpegPayload payload;
    const uint8_t typeSpecific = in.u8();
    const uint32_t offset = in.be24();
    const uint8_t type = in.u8();
    payload.quality = in.u8();
    payload.picture.width = in.u8() * kSizeUnit;
    payload.picture.height = in.u8() * kSizeUnit;
    payload.picture.sampling = (type & kTypeSampling) == kType422 ? kJpegSampling422 : kJpegSampling420;
    if (type & kTypeHasRestart) {
        payload.picture.restartInterval = in.be16();
        in.skip(2); // F, L, count
    }
    if (payload.quality >= kFirstQWithTables && offset == 0) {
        const uint8_t mustBeZero = in.u8();
        in.skip(1); // precision
        // A length of 0 is allowed and means that the sender left the tables out; any other length
        // must hold at least one table.
        const ByteView tables = in.bytes(in.be16());
        if (!tables.empty() && tables.size() < kJpegTableSize)
            in.fail();
        // Tables behind a byte that is not zero are stepped over but not used.
        if (mustBeZero == 0)
            payload.tables = tables;
    }
    // Takes only type-specific 0 and the two samplings, with or without restart, and wants at
    // least one byte of scan.
    if (in.atEnd() || typeSpecific != 0 || (type & kTypeSampling) > kType420)
        return std::nullopt;
    payload.picture.scan = in.rest();
    return payload;
}

// Fills in the size of a large picture from the SOF0 segment in the header extension. If there is
// none the search ends at the end of the data, the parse fails, and the size stays 0.
void readSizeExtension(const RtpPacket& packet, JpegHeaders& picture)
{
    ByteReader in(packet.extension);
    // Replay data comes first in a combined extension, so it is stepped over before the search.
    if (packet.extensionProfile == kReplayExtensionProfile)
        in.skip(kReplayExtensionDataSize);
    const ByteView data = in.rest();
    const auto marker = std::ranges::search(data, kSof0);
    if (JpegHeaders found; parseJpegFrameSegment({marker.end(), data.end()}, found)) {
        picture.width = found.width;
        picture.height = found.height;
    }
}

void cacheHeaders(const RtpPacket& first, JpegPayload payload, StmpTrack& track)
{
    // A sender may leave out tables that it has sent before.
    if (!payload.tables.empty())
        track.jpegTables = copyOf(payload.tables);
    // Qualities below 128 stand for computed tables. From 128 up the kept tables are used, and
    // computed ones only if none have come yet.
    const bool inBand = payload.quality >= kFirstQWithTables && !track.jpegTables.empty();
    const Bytes tables = inBand ? track.jpegTables : makeJpegTables(payload.quality);
    // With a single table, luminance and chrominance share it.
    const size_t chrominanceOffset = tables.size() >= kTablesSize ? kJpegTableSize : 0;

    JpegHeaders& picture = payload.picture;
    // These are views into the local tables, so the headers must be made before this method
    // returns.
    picture.tables = {ByteView(tables).first(kJpegTableSize),
                      ByteView(tables).subspan(chrominanceOffset, kJpegTableSize)};
    if (picture.width == 0 && picture.height == 0)
        readSizeExtension(first, picture);
    track.cache = {makeJpegHeaders(picture), true, picture.width, picture.height, true};
}

bool endsWithEoi(std::span<const StmpNode> nodes)
{
    // Encoders may pad behind the marker, and a cut may fall inside it.
    const ByteView last = nodes.back().payload;
    // The last payload has at least one byte, because parsePayload refuses an empty scan.
    const bool split = nodes.size() > 1 && nodes[nodes.size() - 2].payload.back() == kEoi[0] && last[0] == kEoi[1];
    return split || !std::ranges::search(last, kEoi).empty();
}

} // namespace

// Adds nothing when the picture cannot be parsed or its scan is too long for the offset field.
void zarvo_stmp_RtpCutJpeg(const StmpFrame& frame, StmpNodeList& out)
{
    const auto picture = parseJpegHeaders(frame.data);
    if (!picture || picture->scan.size() > kLargestOffset)
        return;
    for (size_t offset = 0; offset < picture->scan.size();) {
        // The first packet gives up 132 more bytes, for the table header and two tables of 64.
        const size_t room = kMaxRtpPayload - kMainAndRestartSize - (offset == 0 ? kTableHeaderSize + kTablesSize : 0);
        StmpNode& node = out.add(picture->scan.subspan(offset, std::min(room, picture->scan.size() - offset)));
        writePayloadHeaders(*picture, offset, node);
        offset += node.payload.size();
    }
}

StmpResult zarvo_stmp_RtpAssembleJpeg(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    for (const RtpPacket& packet : packets) {
        const auto payload = parsePayload(packet.payload);
        if (!payload)
            return StmpResult::Malformed;
        // An empty list marks the first packet, so the caller must pass one in. Later packets give
        // only their scan.
        if (out.empty())
            cacheHeaders(packet, *payload, track);
        out.add(payload->picture.scan);
    }
    // Set after the loop, once the first packet has filled the cache.
    out.front().header = track.cache.data;
    // The payload format lets a sender drop the marker that ends a picture.
    if (!endsWithEoi(out.view()))
        out.add(kEoi);
    return StmpResult::Frame;
}

// The scan offset is 0 only in the packet that begins a picture.
bool zarvo_stmp_RtpStartsJpeg(ByteView payload)
{
    ByteReader in(payload);
    in.skip(1); // type-specific
    return in.be24() == 0;
}

} // namespace Zarvo::StreamSvr
