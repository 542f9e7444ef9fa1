/*
 * Updates what is known about a program stream from one of its maps. The packet holds a list of
 * descriptors for the whole program, then entries that each give a stream type and a further list.
 * Known tags are looked up in a table of readers, while stream types set the codecs. The work is
 * done on a copy, so a malformed map changes nothing for the caller, and what a map leaves out
 * stays as it was known.
 */
#include "streamparser/vendors/HikStreamMap.h"

#include "mediabase/BitReader.h"
#include "mediabase/ByteReader.h"
#include "mediabase/MpegStreamType.h"
#include "streamparser/containers/MpegSystems.h"

namespace Zarvo::StreamParser {

using MediaBase::BitReader;
using MediaBase::ByteReader;
using MediaBase::MpegStreamType;

namespace {

// Needs 77 bits, so a body under 10 bytes is ignored. Initializers in braces run in order, so the
// fields must stay in the order of their bits. A year byte of 24 gives 2024.
void readDateTime(BitReader& in, HikStreamMap& map)
{
    in.skip(32);
    map.dateTime = {.year = int32_t(in.bits(8)) + 2000,
                    .month = int32_t(in.bits(4)),
                    .day = int32_t(in.bits(5)),
                    .hour = int32_t(in.bits(5)),
                    .minute = int32_t(in.bits(6)),
                    .second = int32_t(in.bits(6))};
    in.skip(1);
    map.dateTime.millisecond = int32_t(in.bits(10));
}

void readVideo(BitReader& in, HikStreamMap& map)
{
    constexpr uint32_t kLongestInterval = 1440000;

    in.skip(32);
    map.width = int32_t(in.bits(16));
    map.height = int32_t(in.bits(16));
    map.interlaced = in.flag();
    map.bFrameCount = uint8_t(in.bits(2));
    in.skip(21);
    const uint32_t interval = in.bits(23);
    // Zero would later be a divisor for the frame rate. 1440000 ticks are 16 seconds; anything
    // longer also falls back to 3600, which is 25 frames per second.
    map.frameInterval = interval == 0 || interval > kLongestInterval ? HikStreamMap::kDefaultFrameInterval : interval;
    // An earlier display size belonged to the earlier picture size. A display descriptor therefore
    // counts only behind the video descriptor.
    map.displayWidth = map.displayHeight = std::nullopt;
}

void readAudio(BitReader& in, HikStreamMap& map)
{
    in.skip(24);
    map.sampleRate = int32_t(in.bits(22));
    in.skip(2);
    map.audioBitRate = int32_t(in.bits(22));
}

void readDisplay(BitReader& in, HikStreamMap& map)
{
    // With a coded height of 1088, 1080 is taken as it is, while 0 or 1200 gives 1088.
    const auto sizeWithin = [&in](int32_t coded) {
        const auto size = int32_t(in.bits(16));
        return size == 0 || size > coded ? coded : size;
    };
    in.skip(32);
    map.displayWidth = sizeWithin(map.width);
    map.displayHeight = sizeWithin(map.height);
}

struct Descriptor {
    uint8_t tag;
    void (*read)(BitReader&, HikStreamMap&);
};

constexpr Descriptor kDescriptors[] = {{0x40, readDateTime}, {0x42, readVideo}, {0x43, readAudio}, {0x44, readDisplay}};

/// Reads a list of descriptors with its length. One that is too short for its fields says nothing.
void readDescriptors(ByteReader& in, HikStreamMap& map)
{
    ByteReader list = in.sub(in.be16());
    while (!list.atEnd()) {
        const auto descriptor = std::ranges::find(kDescriptors, list.u8(), &Descriptor::tag);
        // Takes the body before the tag is judged, so that an unknown descriptor is stepped over
        // whole.
        BitReader body(list.bytes(list.u8()));
        if (descriptor == std::end(kDescriptors))
            continue;
        // Read into a copy, so that a body that ends early leaves no half-updated fields.
        HikStreamMap updated = map;
        descriptor->read(body, updated);
        if (body.ok())
            map = updated;
    }
    // A descriptor that runs past its list makes the whole map malformed.
    if (!list.ok())
        in.fail();
}

void noteStreamType(uint8_t streamType, HikStreamMap& map)
{
    switch (MpegStreamType{streamType}) {
    case MpegStreamType::Mpeg2Video:
        map.videoCodec = EncodeType::Mpeg2;
        break;
    case MpegStreamType::Mpeg4:
        map.videoCodec = EncodeType::Mpeg4;
        break;
    case MpegStreamType::H264:
        map.videoCodec = EncodeType::H264;
        break;
    case MpegStreamType::PrivateVideo:
        map.videoCodec = EncodeType::PrivateVideo;
        break;
    case MpegStreamType::G723:
        map.audioCodec = EncodeType::G723;
        break;
    case MpegStreamType::G729:
        map.audioCodec = EncodeType::G729;
        break;
    default:
        // A type that is no known audio codec either leaves the earlier one in place.
        map.audioCodec = audioCodecOf(streamType).value_or(map.audioCodec);
    }
}

} // namespace

std::optional<HikStreamMap> parseHikStreamMap(ByteView packet, HikStreamMap known)
{
    constexpr size_t kCrcSize = 4;

    // The CRC is cut off without being checked. The minimum keeps a packet under 4 bytes from
    // wrapping the size.
    ByteReader in(packet.first(packet.size() - std::min(packet.size(), kCrcSize)));
    in.skip(8); // start code, length, version
    readDescriptors(in, known);
    if (const size_t entriesLength = in.be16(); entriesLength > in.remaining())
        return std::nullopt;
    while (!in.atEnd()) {
        noteStreamType(in.u8(), known);
        in.skip(1); // elementary_stream_id
        readDescriptors(in, known);
    }
    return in.ok() ? std::optional(known) : std::nullopt;
}

} // namespace Zarvo::StreamParser
