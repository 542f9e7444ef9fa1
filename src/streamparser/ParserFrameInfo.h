#pragma once

#include "mediabase/Bytes.h"
#include "streamparser/Codes.h"

#include <array>
#include <cstdint>

namespace Zarvo::StreamParser {

/// A calendar date and time without a zone; all zero where a format has none.
struct ParserDateTime {
    int32_t year = 0;
    int32_t month = 0; ///< 1 to 12
    int32_t day = 0;   ///< 1 to 31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;

    bool operator==(const ParserDateTime&) const = default;
};

/// One span of a stream, damaged or not. Fields that the format does not carry are 0. The pointers lead into the
/// parser's memory and are valid until the next input on the handle, or its destruction.
struct ParserFrameInfo {
    FrameType frameType{};
    FrameSubType frameSubType{};
    EncodeType encodeType{};
    StreamType streamType{};
    const uint8_t* payload = nullptr; ///< The media data.
    int32_t payloadLength = 0;
    const uint8_t* frameData = nullptr; ///< The whole frame, header included.
    int32_t frameLength = 0;
    ParserDateTime dateTime;
    int32_t timestamp = 0; ///< The format's own; in ZVAV a 16-bit count of milliseconds.
    int32_t sequence = 0;

    int32_t frameRate = 0;
    int32_t frameDuration = 0;     ///< In ticks of 90 kHz, where the stream tells it; 0 otherwise.
    int64_t presentationTime = -1; ///< In ticks of 90 kHz on the container's clock; -1 where it has none.
    int64_t decodeTime = -1;       ///< The same, where the container states one apart from the presentation time.
    int32_t reorderFrames = 0;     ///< How many pictures a decoder holds back to put them in order, as the stream says.
    /// Of a picture without a time, shown a picture's length after the one before: how many pictures of that length
    /// were left out between the two, which it is shown as much later for.
    int32_t picturesLeftOut = 0;
    int32_t width = 0;
    int32_t height = 0;
    /// The pixels' own shape, their width to their height, where the container states it apart from the stream; 0 by 0
    /// where it does not.
    int32_t pixelAspectWidth = 0;
    int32_t pixelAspectHeight = 0;
    int32_t deinterlace = 0; ///< kTwoFields, kOneField or kWholeFrame.
    int32_t codecSubId = 0;
    int32_t esParserValue = 0; ///< Picture structure: 1 top field, 2 bottom field, 3 or 0 frame.
    uint8_t bFrameCount = 0;

    int32_t sampleRate = 0;
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    /// The speakers of the channels, in their order, as the bits of the wave format's mask; 0 where the stream names
    /// none.
    uint32_t channelMask = 0;
    int32_t audioBitRate = 0;

    const uint8_t* codecData = nullptr;
    int32_t codecDataLength = 0;

    FrameStatus frameStatus{};

    EncryptMethod encryptMethod{}; ///< Stays set after decryption.
    uint32_t encryptLength = 0;
    uint16_t encryptOffset = 0; ///< From the start of the payload.

    // ZVAV extension records, by tag. The parser carries these values and does not interpret them.
    std::array<uint8_t, 3> ext85Values{};
    std::array<int16_t, 2> ext8AValues{};
    uint8_t ext8BValue = 0;
    std::array<uint8_t, 3> ext91Values{};
    std::array<int16_t, 2> ext92Values{};
    int32_t ext93Present = 0;
    std::array<int32_t, 4> ext93Values{};
    std::array<uint8_t, 2> ext94Values{};
    std::array<uint8_t, 2> ext96Values{}; ///< The count of audio channels, and this frame's channel.
    uint16_t ext99Count1 = 0;
    uint16_t ext99Count2 = 0;
    int16_t ext99Value1 = 0;
    int16_t ext99Value2 = 0;
    int16_t ext99DataOffset = 0; ///< From the start of the frame.
    uint16_t ext99DataLength = 0;
    uint8_t ext9AByte = 0;
    std::array<int16_t, 3> ext9AValues{};
    std::array<uint8_t, 4> ext9BValues{};
    uint32_t ext9CValue = 0;
    uint16_t ext9CLength = 0;
    uint8_t ext9CFlag1 = 0;
    uint8_t ext9CFlag2 = 0;
    const uint8_t* ext9CData = nullptr;
    uint8_t extB0Length = 0;
    int16_t extB0Value = 0;
    const uint8_t* extB0Data = nullptr;
    uint8_t extB1Length = 0;
    const uint8_t* extB1Text = nullptr; ///< Not terminated.
    int32_t extB2Sequence = 0;
    uint32_t extB3Value = 0; ///< The check value of the frame's key; 0 without one.
    std::array<uint8_t, 2> extB3Bytes{};

    ByteView payloadBytes() const { return payload ? ByteView(payload, size_t(payloadLength)) : ByteView(); }
    ByteView frameBytes() const { return frameData ? ByteView(frameData, size_t(frameLength)) : ByteView(); }

    void setPayload(ByteView bytes)
    {
        payload = bytes.data();
        payloadLength = int32_t(bytes.size());
    }

    void setFrame(ByteView bytes)
    {
        frameData = bytes.data();
        frameLength = int32_t(bytes.size());
    }

    /// For frames that are all payload.
    void setFrameAndPayload(ByteView bytes)
    {
        setFrame(bytes);
        setPayload(bytes);
    }

    /// Whether a decoder or a packer should be given this record.
    bool usable() const { return frameStatus == FrameStatus::Good || frameStatus == FrameStatus::NoFrame; }

    bool operator==(const ParserFrameInfo&) const = default;
};

} // namespace Zarvo::StreamParser
