// The records that configure a stream parser and that it reports back. Plain values.
#pragma once

#include "mediabase/Bytes.h"
#include "mediabase/RtpPacket.h"
#include "streamsvr/protocol/EncodeType.h"
#include "streamsvr/protocol/InterleaveHeader.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Zarvo::StreamSvr {

using MediaBase::kVideoClockRate;

/// A whole RTP header extension: profile, length and three words of data.
using RtpExtensionBlock = std::array<uint8_t, 16>;

/// What the sender of one RTP track needs. Sequence number, timestamp and SSRC start at random.
struct RtpSenderState {
    RtpSenderState();

    EncodeType encodeType = EncodeType::Unknown;
    uint8_t payloadType = 0;
    uint16_t sequence;  ///< Of the next packet.
    uint32_t timestamp; ///< Set: that of the next frame. Read back: that of the latest frame.
    uint32_t ssrc;
    int clockRate = kVideoClockRate;
    int channels = 1;      ///< Of sound whose clock counts its samples.
    int bitsPerSample = 0; ///< Of sound that may be cut at any sample; 0 for sound in frames.
    /// Send ZVAV frames with their header and trailer rather than their body alone.
    bool wholeFrames = false;
    /// Goes into every packet from now on. Setting a state that has one leaves the numbering and the clock running.
    std::optional<RtpExtensionBlock> extension;
};

/// How an encoder hands out its packets.
struct InterleaveParam {
    bool enabled = false; ///< Put `magic`, `channel` and a 16-bit length before each packet.
    uint8_t magic = kInterleaveMarker;
    uint8_t channel = 0;
    bool wholeFrame = false; ///< One output holds all the packets of a frame rather than one.
};

/// In this record and the next, `std::nullopt` says that there is no such stream.
struct TsOutputParam {
    std::optional<EncodeType> videoEncodeType = EncodeType::Unknown;
    std::optional<EncodeType> audioEncodeType = EncodeType::Unknown;
    int packetsPerUnit = 7;
};

struct PsOutputParam {
    std::optional<EncodeType> videoEncodeType = EncodeType::Unknown;
    std::optional<EncodeType> audioEncodeType = EncodeType::Unknown;
    int pesPayloadSize = 8000;
    int bitRate = 0; ///< Bits per second.
};

/// What the SDP says about one received RTP track.
struct RtpDecodeParam {
    struct AudioEntry {
        uint8_t channels = 0;
        uint8_t sampleRateCode = 0; ///< See `sampleRateToIndex`. A code that names no rate stands for 8000 Hz.
    };

    EncodeType encodeType = EncodeType::Unknown;
    uint8_t payloadType = 0;
    uint8_t channel = 0;
    uint8_t zvavCodec = 0; ///< The codec byte of the ZVAV frames made, video or audio as the track is.
    /// Video: the rate until one has been measured. Audio: the number of audio tracks in the stream.
    uint8_t defaultFrameRate = 0;
    uint8_t audioIndex = 0; ///< The track's place among the audio tracks, and so in `audioEntries`.
    std::array<AudioEntry, 8> audioEntries{};
    int videoClockRate = 0; ///< 0 stands for 90000.
    int audioClockRate = 0; ///< 0 stands for the rate of the audio entry.
    /// The MPEG-4 configuration, or the H.264 SPS and PPS without start codes. `SetParam` copies them.
    ByteView config;
    ByteView secondConfig;
    bool dropFramesWithLoss = false;
    bool omitChecksum = false; ///< Leave out of ZVAV frames the record with the sum of the body.
};

struct StreamStatistics {
    float bitRate = 0; ///< Bits per second.
    float frameRate = 0;

    // From RTP decoders.
    uint32_t ssrc = 0;
    int lostSinceLastRead = 0;
    int lostInTotal = 0;
    uint16_t lastSequence = 0;

    // From RTP encoders, as a sender report counts: payload only, and wrapping.
    uint32_t packetsSent = 0;
    uint32_t octetsSent = 0;
};

} // namespace Zarvo::StreamSvr
