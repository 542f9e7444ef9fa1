// Driving stream parsers, and getting RTP out of ffmpeg and GStreamer and into ffmpeg.
#pragma once

#include "streamsvr/packetisation/StreamParser.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/Process.h"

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

/// ffmpeg, playing one media of payload type 96 from an SDP file. `attributes` are the lines that follow the m= line.
class RtpPlayer {
public:
    RtpPlayer(const std::string& media, const std::string& attributes);

    /// On the loopback address.
    uint16_t port() const { return m_port; }
    /// Returns when it listens and has nearly caught up, so that UDP drops nothing.
    void waitForRoom() const;
    void send(ByteView packet) const;
    /// Ends the stream and gives the MD5s of what was decoded.
    std::vector<std::string> finish();

private:
    const TempDir m_folder;
    const uint16_t m_port;
    const Platform::FileDescriptor m_sender;
    Process m_ffmpeg;
};

/// The MD5s of what an RtpPlayer decodes from these packets.
std::vector<std::string> md5sOfRtp(const Packets& packets, const std::string& media, const std::string& attributes);
/// The same of a file's audio.
std::vector<std::string> audioMd5s(const std::string& path);

} // namespace Zarvo::Test
