// The records that cross the packager's interface. All are plain values.
#pragma once

#include "mediabase/Bytes.h"
#include "streamparser/Codes.h"

#include <optional>

namespace Zarvo::StreamPackage {

/// In ticks of 90 kHz: how much later than the other a medium may begin, in the source and in what is written. Sound
/// may start seconds before the first picture, in a muxer's file or in a recording whose pictures begin late; starts a
/// minute or more apart are taken for a fault of the source's clock.
inline constexpr int64_t kLongestTrackOffset = int64_t{90000} * 60;

using StreamParser::EncodeType;
using StreamParser::FrameSubType;
using StreamParser::FrameType;

/// What the packager's operations return. Unscoped, because the flat functions hand these out as plain ints.
enum Result : int {
    kOk = 0,
    kNoPacker = 1,
    kFailed = 3,   ///< A refused record, a packer in the wrong state, or a failed step, memory included.
    kFileFull = 6, ///< The container cannot describe a longer file.
};

enum class ContainerType : int32_t {
    Mp4 = 0,
    AsfFile = 1,
    Avi = 2,
    Zvav = 3,
    FlvFile = 4,
    AsfStream = 5,
    Mov = 6,
    FlvStream = 8,
    Rtp = 9,
    PsStandard = 11,
    Mp4NoSeek = 12,
    Matroska = 13,
    Mp464 = 14,
    Mov64 = 15,
    Wav = 16,
    PsZv = 17,
    PsGays = 18,
    ZvavAlt = 19,
};

enum class OutputOrigin : int32_t {
    Absolute = 0,   ///< At `position`, which may lie in what was written before.
    Sequential = 1, ///< Behind the previous piece.
};

/// One piece of output. The bytes are valid only during the callback.
struct PackageOutputInfo {
    uint32_t size = sizeof(PackageOutputInfo);
    const uint8_t* data = nullptr;
    uint32_t length = 0; ///< What the callback leaves here counts as written.
    OutputOrigin origin = OutputOrigin::Sequential;
    uint32_t position32 = 0;
    uint64_t position = 0;

    ByteView bytes() const { return {data, length}; }
};

/// Null members get a default: the global allocator, and an output that goes nowhere.
struct PackageCallbacks {
    uint32_t size = sizeof(PackageCallbacks);
    void* user = nullptr;
    void* (*alloc)(uint32_t size) = nullptr;
    void (*free)(void* block, uint32_t size) = nullptr;
    void (*output)(PackageOutputInfo* piece, void* user) = nullptr;
};

struct PackageFrameInfo {
    uint32_t size = sizeof(PackageFrameInfo);
    const uint8_t* data = nullptr; ///< One access unit (H.264 with start codes), audio frame, or private data.
    uint32_t dataLength = 0;
    FrameType frameType{};
    FrameSubType frameSubtype{};
    EncodeType encodeType{};
    uint32_t timestamp = 0; ///< Milliseconds; 0 for none.
    uint32_t utcTime = 0;   ///< Seconds since 1970; 0 for none.

    uint32_t width = 0;
    uint32_t height = 0;
    /// The pixels' own shape, their width to their height, where the source's container states it apart from the
    /// stream; 0 by 0 where it does not.
    uint32_t pixelAspectWidth = 0;
    uint32_t pixelAspectHeight = 0;
    uint32_t frameRate = 0; ///< 0 when not known.
    uint32_t deinterlace = 0;
    uint32_t frameDuration = 0;    ///< In ticks of 90 kHz; 0 when not known, and then the rate tells.
    int64_t presentationTime = -1; ///< In ticks of 90 kHz on the source's clock; -1 for none.
    int64_t decodeTime = -1;       ///< The same, where the source states one apart from the presentation time.
    uint32_t reorderFrames = 0;    ///< How many pictures a decoder holds back to put them in order; 0 when none.
    /// Of a picture without a time: how many pictures of its length were left out since the one before, which it is
    /// shown as much later for.
    uint32_t picturesLeftOut = 0;
    /// Of the first picture, where neither it nor the sound has times: how long the sound that comes before it in the
    /// stream plays before that picture is decoded, in ticks of 90 kHz.
    uint32_t soundLead = 0;

    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
    uint32_t paddingSamples = 0; ///< Of sound: per channel, how many samples at the end only fill its last frame.
    /// Of sound: the speakers of the channels, in their order, as the bits of the wave format's mask; 0 where the
    /// source names none.
    uint64_t speakers = 0;

    // Only the ZVAV packer reads the rest.
    uint32_t audioRate2 = 0; ///< 16000, 32000, or 0 for none.
    uint16_t encryptOffset = 0;
    uint32_t encryptLength = 0;
    uint32_t gridPresent = 0;
    uint32_t gridColumns = 0;
    uint32_t gridRows = 0;
    const uint8_t* gridCells = nullptr; ///< 16 bytes each.
    uint32_t keyFrameValue = 0;
    uint16_t extValue1 = 0;
    uint16_t extValue2 = 0;

    ByteView payload() const { return data ? ByteView(data, dataLength) : ByteView(); }

    void setPayload(ByteView bytes)
    {
        data = bytes.data();
        dataLength = static_cast<uint32_t>(bytes.size());
    }

    uint32_t frameRateOrDefault() const { return frameRate != 0 ? frameRate : StreamParser::kDefaultFrameRate; }

    /// Of a picture, in ticks of 90 kHz: how long a decoder holds it back before it is shown, as its times say, or else
    /// as long as the pictures that the stream says it reorders last.
    int64_t heldBack() const
    {
        if (decodeTime >= 0 && presentationTime > decodeTime)
            return presentationTime - decodeTime;
        return int64_t{reorderFrames} * frameDurationOrDefault();
    }

    /// Whether the source states that this picture is shown after it is decoded: then its stream reorders pictures.
    bool statesReordering() const { return decodeTime >= 0 && presentationTime > decodeTime; }

    /// Whether the stream reorders pictures, as its parameters say, while this timed picture's decode time does not
    /// show it: muxers that start decoding at the first picture's presentation. Such pictures are shown by their
    /// presentation times alone.
    bool hidesReordering() const { return !statesReordering() && presentationTime >= 0 && reorderFrames > 0; }

    /// Of a picture in a stream that states its pictures' reordering, in ticks of 90 kHz: how much later than its
    /// decoding it is shown, by its times where it has both. A timed picture without a decode time is shown as it is
    /// decoded, as a PES header leaves the decode time out where it equals the presentation time (the B pictures
    /// that no other picture refers to, of an encoder that refers to B pictures).
    int64_t shownAfterDecoding() const
    {
        if (decodeTime >= 0 && presentationTime >= decodeTime)
            return presentationTime - decodeTime;
        return presentationTime >= 0 && decodeTime < 0 ? 0 : heldBack();
    }

    /// Of a picture: when a decoder takes it in, on the source's clock, which may lie before the clock's 0. Nothing
    /// when the picture has no time.
    std::optional<int64_t> decodingBegins() const
    {
        if (presentationTime < 0)
            return std::nullopt;
        return presentationTime - heldBack();
    }

    /// How many milliseconds after `time`, on the source's clock, this is presented: 0 when it is not, or not known, or
    /// implausibly late.
    uint32_t millisecondsAfter(std::optional<int64_t> time) const
    {
        constexpr int64_t kTicksPerMs = 90;
        constexpr int64_t kMostTicks = int64_t{10} * 90000;
        if (presentationTime < 0 || !time)
            return 0;
        const int64_t ticks = presentationTime - *time;
        if (ticks <= 0 || ticks > kMostTicks)
            return 0;
        return static_cast<uint32_t>(ticks / kTicksPerMs);
    }

    uint32_t frameDurationOrDefault() const
    {
        constexpr uint32_t kTicksPerSecond = 90000;
        return frameDuration != 0 ? frameDuration : kTicksPerSecond / frameRateOrDefault();
    }
};

/// Whether a decoder can begin at such a picture: an I frame of any variant, or a JPEG.
constexpr bool isSyncPicture(FrameSubType subtype)
{
    return StreamParser::isKeyFrame(subtype) || subtype == FrameSubType::Jpeg;
}

constexpr bool isPredictedPicture(FrameSubType subtype)
{
    return subtype == FrameSubType::P || subtype == FrameSubType::PVariant1 || subtype == FrameSubType::B;
}

struct PackageStartInfo {
    struct Video {
        int32_t present = 0;
        EncodeType encodeType{};
        int32_t width = 0;
        int32_t height = 0;
        int32_t frameRate = 0;
    };

    struct Audio {
        int32_t present = 0;
        EncodeType encodeType{};
        int32_t channels = 0;
        int32_t bitsPerSample = 0;
        int32_t sampleRate = 0;
    };

    uint32_t size = sizeof(PackageStartInfo);
    Video videoDescription;
    Audio audioDescription;
    uint32_t reservedHeaderLength = 0; ///< MP4: room for the movie box in front of the media data; below 2 GiB.
};

/// The index of what has been written so far, and where it belongs.
struct PackageIndexInfo {
    uint32_t size = sizeof(PackageIndexInfo);
    const uint8_t* data = nullptr; ///< The packer's, until the next request for the index.
    uint32_t length = 0;
    OutputOrigin seekOrigin = OutputOrigin::Absolute;
    uint64_t seekPosition = 0;
};

struct PackageRtpParam {
    uint32_t size = sizeof(PackageRtpParam);
    uint32_t maxPacketLength = 0;
    uint32_t sequenceNumber = 0; ///< When set, that of the next packet; when read, that of the last one.
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    uint32_t audioSample = 0;
    uint32_t payloadType = 0;
    const uint8_t* extensionData = nullptr;
    uint32_t extensionLength = 0;
    const uint8_t* customData = nullptr; ///< Read back only into a record in which this is not null.
    uint32_t customDataLength = 0;       ///< The low byte counts, up to 127.
    uint32_t allOutputFlag = 0;
    uint32_t audioPayloadType = 0;
};

} // namespace Zarvo::StreamPackage
