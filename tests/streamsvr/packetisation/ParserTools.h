// Driving stream parsers, and getting RTP out of ffmpeg and GStreamer and into ffmpeg.
#pragma once

#include "streamsvr/packetisation/StreamParser.h"
#include "support/Files.h"
#include "support/Media.h"

#include <string>

namespace Zarvo::Test {

using Frames = std::vector<StreamSvr::CMediaFrame>;
using Packets = std::vector<Bytes>;
using Parser = std::unique_ptr<StreamSvr::CStreamParser>;

constexpr uint8_t kPayloadType = 96;

/// Drops frames with loss, as a media session has it. Numbers the audio at 8 kHz mono.
StreamSvr::RtpDecodeParam decodeParam(StreamSvr::EncodeType type);
Parser rtpDecoder(const StreamSvr::RtpDecodeParam& param,
                  StreamSvr::PacketType destination = StreamSvr::PacketType::PrivateFrame);

/// Starts at sequence number 100 and timestamp 1000.
StreamSvr::RtpSenderState senderState(StreamSvr::EncodeType type, int clockRate = 90000);
Parser rtpEncoder(const StreamSvr::RtpSenderState& state,
                  StreamSvr::PacketType destination = StreamSvr::PacketType::Rtp);

StreamSvr::CMediaFrame frameOf(ByteView bytes, int kind = 0, uint64_t timeMs = 0);
/// Each picture of a file, 40 ms apart.
Frames picturesOf(const std::string& path);

/// All that the parser gives out for these inputs.
Frames convert(StreamSvr::CStreamParser& parser, const Frames& inputs);
Frames convert(StreamSvr::CStreamParser& parser, const Packets& inputs);

Packets bytesOf(const Frames& frames);
/// The bodies of ZVAV frames; throws for an envelope that is not sound.
Packets bodiesOf(const Frames& frames);
Bytes extensionsOf(const StreamSvr::CMediaFrame& frame);
/// One character for each frame.
std::string kindsOf(const Frames& frames);
std::vector<int64_t> timesOf(const Frames& frames);

Bytes rtpPacket(uint16_t sequence, uint32_t timestamp, bool marker, ByteView payload, uint32_t ssrc = 1,
                uint8_t payloadType = kPayloadType);

/// The packets that ffmpeg sends for these input and codec arguments.
Packets rtpFromFfmpeg(const std::string& arguments);
/// The packets of a pipeline that ends in a payloader.
Packets rtpFromGstreamer(const std::string& pipeline);

/// The MD5s of what ffmpeg decodes from these packets. `attributes` are the SDP lines that follow the m= line.
std::vector<std::string> md5sOfRtp(const Packets& packets, const std::string& media, const std::string& attributes);
/// The same of a file's audio.
std::vector<std::string> audioMd5s(const std::string& path);

} // namespace Zarvo::Test
