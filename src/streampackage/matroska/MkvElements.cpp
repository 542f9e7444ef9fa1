/*
 * Builds the byte sequences of a Matroska file with one video track, which the caller puts at
 * fixed positions and partly replaces at the end. The functions keep no state between calls: each
 * public one that returns bytes fills a buffer of its own through the helpers above it. The layout
 * depends on elements whose length does not vary, so numbers get a least width and spare room is
 * filled with Void elements. mkvFileStart comes first; the seek region, tracks region and segment
 * header later overwrite what it laid down.
 */
#include "streampackage/matroska/MkvElements.h"

#include <numeric>

namespace Zarvo::StreamPackage {

namespace {

// The identifiers include their length marks: the first set bit of the leading byte tells how long
// they are, so 0xA3 takes one byte, 0x4286 two, 0x2AD7B1 three and 0x1A45DFA3 four.
enum Id : EbmlId {
    kEbml = 0x1A45DFA3,
    kEbmlVersion = 0x4286,
    kEbmlReadVersion = 0x42F7,
    kEbmlMaxIdLength = 0x42F2,
    kEbmlMaxSizeLength = 0x42F3,
    kDocType = 0x4282,
    kDocTypeVersion = 0x4287,
    kDocTypeReadVersion = 0x4285,

    kSegment = 0x18538067,
    kSeekHead = 0x114D9B74,
    kSeek = 0x4DBB,
    kSeekId = 0x53AB,
    kSeekPosition = 0x53AC,

    kInfo = 0x1549A966,
    kTimecodeScale = 0x2AD7B1,
    kDateUtc = 0x4461,
    kMuxingApp = 0x4D80,
    kWritingApp = 0x5741,

    kTracks = 0x1654AE6B,
    kTrackEntry = 0xAE,
    kTrackNumber = 0xD7,
    kTrackUid = 0x73C5,
    kTrackType = 0x83,
    kCodecId = 0x86,
    kDefaultDuration = 0x23E383,
    kLanguage = 0x22B59C,
    kCodecPrivate = 0x63A2,
    kVideo = 0xE0,
    kPixelWidth = 0xB0,
    kPixelHeight = 0xBA,
    kDisplayWidth = 0x54B0,
    kDisplayHeight = 0x54BA,
    kDisplayUnit = 0x54B2,

    kCluster = 0x1F43B675,
    kTimecode = 0xE7,
    kSimpleBlock = 0xA3,

    kCues = 0x1C53BB6B,
    kCuePoint = 0xBB,
    kCueTime = 0xB3,
    kCueTrackPositions = 0xB7,
    kCueTrack = 0xF7,
    kCueClusterPosition = 0xF1,
    kCueRelativePosition = 0xF0,
};

constexpr uint8_t kVideoTrack = 1;
constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;

// Masters made inside `write` end before it returns, so their sizes are in place when the bytes
// are handed back. Positions in the writer count from 0 in each call.
template <class Write>
Bytes written(Write write)
{
    Bytes bytes;
    ByteWriter out(bytes);
    write(out);
    return bytes;
}

// Must come to 47 bytes, kMkvSegmentHeaderPosition: 12 for the identifier and wide size, 35 for
// the seven elements. A value of another length would move the segment.
void writeDocumentHeader(ByteWriter& out)
{
    const CEbmlMaster header(out, kEbml, kEbmlWideSizeLength);
    writeEbmlUnsigned(out, kEbmlVersion, 1);
    writeEbmlUnsigned(out, kEbmlReadVersion, 1);
    writeEbmlUnsigned(out, kEbmlMaxIdLength, 4);
    writeEbmlUnsigned(out, kEbmlMaxSizeLength, 8);
    writeEbmlBinary(out, kDocType, asBytes("matroska"));
    writeEbmlUnsigned(out, kDocTypeVersion, 4);
    writeEbmlUnsigned(out, kDocTypeReadVersion, 2);
}

void writeSeekRegion(ByteWriter& out, uint64_t info, uint64_t tracks, uint64_t cues)
{
    // Relative to the writer: 559 when the region is part of the file's start, 500 when it is
    // written again alone.
    const size_t end = out.position() + kMkvInfoPosition;
    {
        // Three entries of 17 bytes make 51, which one byte of size can state. The block ends this
        // element before the Void, which would otherwise count as its data.
        const CEbmlMaster seekHead(out, kSeekHead, 1);
        for (const auto& [id, position] : {std::pair{kInfo, info}, {kTracks, tracks}, {kCues, cues}}) {
            const CEbmlMaster seek(out, kSeek, 1);
            writeEbmlUnsigned(out, kSeekId, id, 4);
            writeEbmlUnsigned(out, kSeekPosition, position, 4);
        }
    }
    fillWithEbmlVoid(out, end);
}

void writeInfo(ByteWriter& out, int64_t secondsSince1970)
{
    constexpr int64_t kSecondsFrom1970To2001 = 978'307'200;
    constexpr std::string_view kApplication = "Lavf55.33.100";

    // Must come to 62 bytes, the distance from kMkvInfoPosition to kMkvTracksPosition: 12 of
    // header, 7, 11, and twice 16 for the application's thirteen characters. A name of another
    // length would shift the tracks.
    const CEbmlMaster info(out, kInfo, kEbmlWideSizeLength);
    // 1,000,000 nanoseconds a tick, so times in clusters, blocks and cues are milliseconds.
    writeEbmlUnsigned(out, kTimecodeScale, kNanosecondsPerSecond / 1000);
    // A time before 2001 wraps to its two's complement: one second earlier gives 2^64 - 10^9,
    // which reads as -10^9 in eight signed bytes.
    writeEbmlUnsigned(out, kDateUtc,
                      static_cast<uint64_t>(secondsSince1970 - kSecondsFrom1970To2001) * kNanosecondsPerSecond, 8);
    writeEbmlBinary(out, kMuxingApp, asBytes(kApplication));
    writeEbmlBinary(out, kWritingApp, asBytes(kApplication));
}

void writeTrackEntry(ByteWriter& out, const MkvTrack& track)
{
    constexpr uint8_t kVideoType = 1;
    constexpr size_t kCodecIdSize = 16;
    Bytes codecId;
    if (StreamParser::isH264(track.codec))
        codecId = copyOf(asBytes("V_MPEG4/ISO/AVC"));
    else if (track.codec == EncodeType::Mpeg4)
        codecId = copyOf(asBytes("V_MPEG4/ISO/ASP"));
    // Both names have fifteen characters and get one zero byte, so the entry is equally long for
    // either codec. Another codec leaves sixteen zeros.
    codecId.resize(kCodecIdSize);

    // With 351 bytes of codecPrivate the tracks region takes 429 of its 438 bytes, and the 9 left
    // are the smallest Void. Anything added to the entry must come off kMaxCodecPrivateSize.
    const CEbmlMaster entry(out, kTrackEntry, kEbmlWideSizeLength);
    writeEbmlUnsigned(out, kTrackNumber, kVideoTrack);
    writeEbmlUnsigned(out, kTrackUid, kVideoTrack);
    writeEbmlUnsigned(out, kTrackType, kVideoType);
    writeEbmlBinary(out, kCodecId, codecId);
    // The frame rate must not be 0 here. 25 gives 40,000,000 nanoseconds.
    writeEbmlUnsigned(out, kDefaultDuration, kNanosecondsPerSecond / track.frameRate, 4);
    writeEbmlBinary(out, kLanguage, asBytes("und"));
    writeEbmlBinary(out, kCodecPrivate, track.codecPrivate);
    // Declared after `entry`, so it ends first. It holds 22 bytes at most, so one byte of size is
    // enough.
    const CEbmlMaster video(out, kVideo, 1);
    writeEbmlUnsigned(out, kPixelWidth, static_cast<uint16_t>(track.width), 2);
    writeEbmlUnsigned(out, kPixelHeight, static_cast<uint16_t>(track.height), 2);
    // These take 5, 5 and 4 bytes, the kDisplaySizeSize that codecPrivateRoom() subtracts.
    if (track.displayWidth != 0) {
        constexpr uint8_t kPixels = 0;
        writeEbmlUnsigned(out, kDisplayWidth, track.displayWidth, 2);
        writeEbmlUnsigned(out, kDisplayHeight, track.displayHeight, 2);
        writeEbmlUnsigned(out, kDisplayUnit, kPixels);
    }
}

void writeCuePoint(ByteWriter& out, const MkvCue& cue)
{
    // Even with eight-byte numbers a point holds 35 bytes of data, so one byte of size is enough
    // for it and for the positions inside it.
    const CEbmlMaster point(out, kCuePoint, 1);
    writeEbmlUnsigned(out, kCueTime, cue.timeMs, 4);
    const CEbmlMaster positions(out, kCueTrackPositions, 1);
    writeEbmlUnsigned(out, kCueTrack, kVideoTrack);
    writeEbmlUnsigned(out, kCueClusterPosition, cue.clusterPosition, 4);
    writeEbmlUnsigned(out, kCueRelativePosition, cue.positionInCluster, 2);
}

} // namespace

void MkvTrack::shapePixels(uint32_t pixelAspectWidth, uint32_t pixelAspectHeight)
{
    constexpr uint64_t kLargestSize = 0xFFFF;
    displayWidth = 0;
    displayHeight = 0;
    if (pixelAspectWidth == 0 || pixelAspectHeight == 0 || pixelAspectWidth == pixelAspectHeight || width == 0 ||
        height == 0)
        return;
    // The pictures keep their height where their width times the shape is a whole number of pixels. Else both grow by
    // the least factor that makes it one, so that players read the shape exactly; where that is too large for the
    // fields, the width is rounded to the nearest pixel.
    const uint64_t stretched = uint64_t{width} * pixelAspectWidth;
    // 704 by 480 with pixels of 10:11 gives 7040, which 11 divides: the factor is 1 and the
    // display 640 by 480. 720 by 480 gives 7200, which it does not: the factor is 11 and the
    // display 7200 by 5280.
    uint64_t factor = pixelAspectHeight / std::gcd(stretched, uint64_t{pixelAspectHeight});
    if (stretched * factor / pixelAspectHeight > kLargestSize || uint64_t{height} * factor > kLargestSize)
        factor = 1;
    // Adding half the divisor rounds to the nearest. 720 by 576 at 200:199 would need a height of
    // 114,624, so the factor falls back to 1 and 723.6 becomes 724.
    const uint64_t wide = (stretched * factor * 2 + pixelAspectHeight) / (2 * uint64_t{pixelAspectHeight});
    // The display stays 0 by 0, as for square pixels.
    if (wide == 0 || wide > kLargestSize)
        return;
    displayWidth = static_cast<uint32_t>(wide);
    displayHeight = static_cast<uint32_t>(uint64_t{height} * factor);
}

Bytes mkvFileStart(int64_t secondsSince1970)
{
    // Ends after 625 bytes with the bare identifier of the tracks. What lies between there and the
    // first cluster, at 1059 in the file, comes with mkvTracksRegion.
    return written([&](ByteWriter& out) {
        writeDocumentHeader(out);
        out.be32(kSegment);
        out.fill(kEbmlWideSizeLength);
        writeSeekRegion(out, 0, 0, 0);
        writeInfo(out, secondsSince1970);
        out.be32(kTracks);
    });
}

Bytes mkvSegmentHeader(uint64_t size)
{
    return written([&](ByteWriter& out) { writeEbmlHeader(out, kSegment, size, kEbmlWideSizeLength); });
}

Bytes mkvSeekRegion(uint64_t cuesPosition)
{
    return written([&](ByteWriter& out) { writeSeekRegion(out, kMkvInfoPosition, kMkvTracksPosition, cuesPosition); });
}

Bytes mkvTracksRegion(const std::optional<MkvTrack>& track)
{
    return written([&](ByteWriter& out) {
        {
            const CEbmlMaster tracks(out, kTracks, kEbmlWideSizeLength);
            if (track)
                writeTrackEntry(out, *track);
        }
        // Fills the region to its 438 bytes, up to the first cluster. Without a track the empty
        // element takes 12 and the Void 426.
        fillWithEbmlVoid(out, kMkvFirstClusterPosition - kMkvTracksPosition);
    });
}

Bytes mkvCues(std::span<const MkvCue> cues)
{
    return written([&](ByteWriter& out) {
        const CEbmlMaster all(out, kCues, kEbmlWideSizeLength);
        for (const MkvCue& cue : cues)
            writeCuePoint(out, cue);
    });
}

Bytes mkvClusterHeader(uint64_t dataSize)
{
    // The wide size keeps the header at kMkvClusterHeaderSize, so it can be rewritten in place as
    // the cluster grows.
    return written([&](ByteWriter& out) { writeEbmlHeader(out, kCluster, dataSize, kEbmlWideSizeLength); });
}

Bytes mkvClusterTimecode(uint64_t timeMs)
{
    // Two bytes at least; from 65,536 ms on it takes three, so callers must count the length they
    // get.
    return written([&](ByteWriter& out) { writeEbmlUnsigned(out, kTimecode, timeMs, 2); });
}

Bytes mkvSimpleBlockHeader(size_t frameSize, uint16_t timeInClusterMs, bool keyFrame)
{
    constexpr size_t kFieldsSize = 4;
    constexpr uint8_t kOneByteNumber = 0x80;
    constexpr uint8_t kKeyFrameFlag = 0x80;
    return written([&](ByteWriter& out) {
        // The size counts the four bytes of fields too. A frame of 100 bytes gives 104 and a
        // header of 6 bytes; one of 10,000 needs two bytes of size and a header of 7.
        writeEbmlHeader(out, kSimpleBlock, kFieldsSize + frameSize);
        out.u8(kOneByteNumber | kVideoTrack);
        // Read as a signed number, so a negative distance arrives here as its two's complement.
        out.be16(timeInClusterMs);
        out.u8(keyFrame ? kKeyFrameFlag : 0);
    });
}

} // namespace Zarvo::StreamPackage
