// The objects and data packets of an ASF file with video as stream 1 and audio as stream 2. Any thread may call these.
#pragma once

#include "streampackage/HeaderValues.h"

#include <optional>
#include <utility>

namespace Zarvo::StreamPackage {

using MediaBase::ByteWriter;

/// The Header Object and the head of the Data Object, at the least. Padding keeps their size fixed, so that they can
/// be rewritten.
inline constexpr size_t kAsfHeadersSize = 768 + 50;
inline constexpr size_t kAsfPacketSize = 2076;
inline constexpr size_t kAsfPayloadSize = 2048;
/// What a picture's presentation time takes of each of its packets' payload, where it is sent before it is shown.
inline constexpr size_t kAsfPresentationTimeSize = 24;

enum class AsfStreamNumber : uint8_t { Video = 1, Audio = 2 };

struct AsfHeaders {
    /// What the padding has room for beside an audio stream, where no stream states its samples' times.
    static constexpr size_t kMaxCodecDataSize = 192;
    /// What the pictures' statement of their samples' times takes of that room.
    static constexpr size_t kSampleTimesSize = 22;
    /// What the sound's statement of its samples' times takes: the header grows by as much, so that the codec data
    /// and the pixels' shape keep their room.
    static constexpr size_t kSoundTimesSize = 88 + kSampleTimesSize;

    bool broadcast = false; ///< Then the next five are not written.
    int64_t creationTime = 0;
    uint64_t fileSize = 0;
    uint64_t packets = 0;
    uint64_t durationMs = 0; ///< Up to the end of the last picture or sound, from time 0.
    /// When the first picture or sound is shown, as where reordered pictures are shown later than they are sent from 0
    /// on. The file states it as its preroll, which players take from every time they read: they show the first
    /// picture or sound at 0, as the source did.
    uint64_t startMs = 0;

    BitmapFormat video;
    uint32_t frameDuration = 0; ///< Of the first key picture, in ticks of 90 kHz.
    /// The pixels' shape, width to height, where the source's container stated it; 0 by 0 where it did not. It goes
    /// into the header where the padding has room for it.
    std::pair<uint32_t, uint32_t> pixelAspect;
    /// The pictures are reordered: each states when it is shown beside when it is sent.
    bool presentationTimes = false;
    /// The sound states its times as the pictures do, so that players that read those apart from the packets' times
    /// take both streams alike.
    bool soundTimes = false;
    Bytes codecData;
    std::optional<WaveFormat> audio;
};

struct AsfMediaObject {
    AsfStreamNumber stream{};
    bool keyFrame = false;
    uint8_t number = 0;
    uint32_t timeMs = 0; ///< When it is sent, and for players that read no more, when it is shown.
    ByteView data;
    std::optional<uint32_t> presentationMs; ///< When it is shown; only where the headers say so.
};

/// Where the key frame lies from which to play a given second.
struct AsfIndexEntry {
    uint32_t firstPacket = 0;
    uint16_t packets = 0;
};

/// How much codec data the header has room for.
constexpr size_t asfCodecDataRoom(bool presentationTimes)
{
    return AsfHeaders::kMaxCodecDataSize - (presentationTimes ? AsfHeaders::kSampleTimesSize : 0);
}

/// The Header Object and the head of the Data Object, as long in every rewrite.
constexpr size_t asfHeadersSize(const AsfHeaders& headers)
{
    return kAsfHeadersSize + (headers.soundTimes ? AsfHeaders::kSoundTimesSize : 0);
}

constexpr size_t asfPacketsFor(size_t objectSize, bool withPresentationTime = false)
{
    const size_t room = kAsfPayloadSize - (withPresentationTime ? kAsfPresentationTimeSize : 0);
    return (objectSize + room - 1) / room;
}

void writeAsfHeaders(ByteWriter& out, const AsfHeaders& headers);
void writeAsfPackets(ByteWriter& out, const AsfMediaObject& object);
void writeAsfSimpleIndex(ByteWriter& out, std::span<const AsfIndexEntry> entries);

} // namespace Zarvo::StreamPackage
