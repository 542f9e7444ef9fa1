/*
 * Builds the extension area of one ZVAV frame as a run of tagged records in the caller's writer.
 * The format record for a picture or a sound comes first, then the checksum of the outgoing
 * payload, then the encrypted range if there is one. The grid and the caller's own values come
 * last, and each of these is left out whole when it does not fit. No state is kept between calls:
 * what a frame needs from the latest key picture arrives in the video format argument.
 */
#include "streampackage/zvav/ZavExtensions.h"

#include "mediabase/Checksums.h"
#include "mediabase/Zvav.h"
#include "streampackage/Package.h"

#include <utility>

namespace Zarvo::StreamPackage {

using MediaBase::ByteWriter;
using MediaBase::ZVAVTag;

namespace {

constexpr uint8_t kShortRecordSize = 4;
constexpr uint8_t kRecordSize = 8;

// Translates by table because the two numberings differ: H264 is 4 in EncodeType but 8 in the
// record, Jpeg is 3 but 5. A codec without an entry is written as 0.
uint8_t zvavVideoCodec(EncodeType codec)
{
    static constexpr std::pair<EncodeType, uint8_t> kCodes[] = {
        {EncodeType::Mpeg4, 1}, {EncodeType::H264Device, 2},   {EncodeType::Jpeg, 5},
        {EncodeType::H264, 8},  {EncodeType::Mpeg2, 9},        {EncodeType::Svac, 11},
        {EncodeType::H265, 12}, {EncodeType::ZVAVVideo13, 13}, {EncodeType::PrivateVideo, 14},
    };
    const auto* found = std::ranges::find(kCodes, codec, &std::pair<EncodeType, uint8_t>::first);
    return found != std::end(kCodes) ? found->second : 0;
}

// Counts from the start of the writer, so the writer must hold nothing but the extension area. The
// sum is made in 64 bits and cannot wrap for a large grid.
bool hasRoom(const ByteWriter& out, uint64_t size)
{
    return out.position() + size <= MediaBase::kZVAVMaxExtensionSize;
}

void writeVideoFormat(ByteWriter& out, const ZavVideoFormat& video)
{
    // The field value is mirrored: 0 is written as 2, 1 stays 1 and 2 becomes 0.
    MediaBase::writeZVAVPictureSize(out, video.width, video.height, static_cast<uint8_t>(2 - video.deinterlace));
    MediaBase::writeZVAVVideoFormat(out, zvavVideoCodec(video.encodeType), static_cast<uint8_t>(video.frameRate));
}

void writeAudioFormat(ByteWriter& out, const PackageFrameInfo& frame)
{
    const auto channels = static_cast<uint8_t>(frame.channels);
    const auto codec = static_cast<uint8_t>(frame.encodeType);
    // A sample rate that has no index is written as 0.
    const uint8_t rateIndex = MediaBase::zvavSampleRateIndex(static_cast<int>(frame.sampleRate)).value_or(0);
    if (frame.audioRate2 == 0) {
        MediaBase::writeZVAVAudioFormat(out, channels, codec, rateIndex);
        return;
    }
    out.u8(static_cast<uint8_t>(ZVAVTag::AudioFormatWithBitRate));
    out.u8(kRecordSize);
    out.u8(channels);
    out.u8(codec);
    out.u8(rateIndex);
    // 16000 is written as 1 and 32000 as 2; another nonzero rate still selects this longer record,
    // but with 0 here.
    out.u8(frame.audioRate2 == 16000 || frame.audioRate2 == 32000 ? frame.audioRate2 / 16000 : 0);
    out.fill(2);
}

// The checksum covers the bytes as they are sent, after encryption, so a reader can check them
// without the key.
void writeVerification(ByteWriter& out, ByteView body)
{
    constexpr uint8_t kByCrc32 = 2;
    out.u8(static_cast<uint8_t>(ZVAVTag::Verification));
    out.le32(MediaBase::crc32(body));
    out.fill(2);
    out.u8(kByCrc32);
}

void writeEncryptedRegion(ByteWriter& out, const PackageFrameInfo& frame)
{
    out.u8(static_cast<uint8_t>(ZVAVTag::EncryptedRegion));
    out.u8(static_cast<uint8_t>(EncryptType::Aes));
    out.le16(frame.encryptOffset);
    out.le32(frame.encryptLength);
}

void writeGrid(ByteWriter& out, const PackageFrameInfo& frame, const ZavVideoFormat& video)
{
    constexpr size_t kCellSize = 16;
    if (frame.gridColumns > UINT8_MAX || frame.gridRows > UINT8_MAX)
        return;
    // With both counts at most 255, this is at most 16 * 255 * 255 = 1,040,400 bytes.
    const size_t cellBytes = kCellSize * frame.gridColumns * frame.gridRows;
    // Tested before the first byte is written, so no partial grid is left behind. A grid with no
    // cells passes with a null pointer and gives just the eight header bytes.
    if (!hasRoom(out, kRecordSize + cellBytes) || (cellBytes > 0 && !frame.gridCells))
        return;
    out.u8(static_cast<uint8_t>(ZVAVTag::Grid));
    out.u8(static_cast<uint8_t>(frame.gridColumns));
    out.u8(static_cast<uint8_t>(frame.gridRows));
    out.le16(static_cast<uint16_t>(video.width));
    out.le16(static_cast<uint16_t>(video.height));
    out.u8(0);
    out.bytes({frame.gridCells, cellBytes});
}

void writeCallerValues(ByteWriter& out, const PackageFrameInfo& frame)
{
    if (frame.frameSubtype == FrameSubType::I && frame.keyFrameValue != 0 && hasRoom(out, kShortRecordSize)) {
        out.u8(static_cast<uint8_t>(ZVAVTag::KeyFrameValue));
        out.u8(static_cast<uint8_t>(frame.keyFrameValue));
        out.fill(2);
    }
    // The first value decides for both: a second value beside a first of 0 is not written.
    if (frame.extValue1 != 0 && hasRoom(out, kRecordSize)) {
        out.u8(static_cast<uint8_t>(ZVAVTag::ValuePair));
        out.u8(0);
        out.le16(frame.extValue1);
        out.le16(frame.extValue2);
        out.fill(2);
    }
}

// Pictures that match none of these carry no format record, so a reader has to keep the one from
// an earlier picture.
bool describesVideo(FrameSubType subtype, EncodeType codec)
{
    return StreamParser::isKeyFrame(subtype) || subtype == FrameSubType::PVariant1 || codec == EncodeType::Jpeg;
}

} // namespace

void writeZavExtensions(ByteWriter& out, const PackageFrameInfo& frame, const ZavVideoFormat& video, ByteView body,
                        bool encrypted)
{
    if (frame.frameType == FrameType::Video && describesVideo(frame.frameSubtype, video.encodeType))
        writeVideoFormat(out, video);
    if (frame.frameType == FrameType::Audio)
        writeAudioFormat(out, frame);
    writeVerification(out, body);
    if (encrypted)
        writeEncryptedRegion(out, frame);
    // Only from here on can the area be full.
    if (frame.gridPresent != 0)
        writeGrid(out, frame, video);
    writeCallerValues(out, frame);
}

} // namespace Zarvo::StreamPackage
