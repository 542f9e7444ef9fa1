/*
 * Supplies parser tests with frames, packets and outside programs to compare against. Frames come
 * from media files or raw bytes, convert pushes them through a parser, and small helpers turn the
 * results into plain values, checking the ZVAV envelope where they read one. ffmpeg and GStreamer
 * serve as independent senders, and RtpPlayer makes ffmpeg a receiver that is fed over UDP on
 * loopback. Problems are thrown as exceptions, which lets the helpers return values directly.
 */
#include "ParserTools.h"

#include "mediabase/ByteReader.h"
#include "mediabase/Checksums.h"
#include "mediabase/Zvav.h"
#include "support/Process.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <fstream>
#include <stdexcept>

namespace Zarvo::Test {

using namespace MediaBase;
using namespace StreamSvr;
using Platform::FileDescriptor;

namespace {

void require(bool condition, const std::string& problem)
{
    if (!condition)
        throw std::runtime_error(problem);
}

sockaddr_in loopback(uint16_t port)
{
    return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

/// Nothing if the port is taken; for port 0, the one that the system chose.
std::optional<uint16_t> tryPort(uint16_t port)
{
    const FileDescriptor probe(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback(port);
    socklen_t size = sizeof(address);
    if (bind(probe.get(), reinterpret_cast<sockaddr*>(&address), size) != 0)
        return std::nullopt;
    getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// RTP takes one port and RTCP the next one up, so both must be free. The probes are closed again
// on return, which lets ffmpeg bind the ports.
uint16_t freePortPair()
{
    for (;;) {
        if (const auto port = tryPort(0); port && tryPort(*port + 1))
            return *port;
    }
}

/// The bytes that wait in the UDP socket on this port; nothing while there is none.
std::optional<unsigned> queuedBytes(uint16_t port)
{
    std::ifstream table("/proc/net/udp");
    for (std::string line; std::getline(table, line);) {
        unsigned localPort = 0;
        unsigned queued = 0;
        // Only the local port and the receive queue are stored, both read as hex; starred fields
        // do not count towards the 2. A local address of 0100007F:1F90 and a queue pair of
        // 00000000:00000300 give port 8080 and 768 bytes. The heading line does not match and is
        // passed over.
        if (std::sscanf(line.c_str(), "%*d: %*x:%x %*x:%*x %*x %*x:%x", &localPort, &queued) == 2 && localPort == port)
            return queued;
    }
    return std::nullopt;
}

ZVAVFrame envelopeOf(const CMediaFrame& frame)
{
    const auto parsed = parseZVAVFrame(frame.bytes());
    // The reader moves on with each call, so the text has to be read before the length, and &&
    // keeps that order. The length stands in the header and again in the trailer, and both must
    // equal the frame's size.
    ByteReader trailer(frame.bytes().last(kZVAVTrailerSize));
    require(parsed && hasValidZVAVChecksum(frame.bytes()) && parsed->header.totalLength == frame.size() &&
                trailer.text(4) == "zvav" && trailer.le32() == frame.size(),
            "not a sound ZVAV frame");
    return *parsed;
}

} // namespace

RtpDecodeParam decodeParam(EncodeType type)
{
    RtpDecodeParam param{.encodeType = type, .payloadType = kPayloadType, .defaultFrameRate = 25};
    param.audioEntries[0] = {.channels = 1, .sampleRateCode = 2};
    // A frame that lost a packet is dropped whole, so tests see a loss as a missing frame and not
    // as damaged data.
    param.dropFramesWithLoss = true;
    return param;
}

Parser rtpDecoder(const RtpDecodeParam& param, PacketType destination)
{
    Parser decoder = CStreamParser::Create(PacketType::Rtp, destination);
    decoder->SetParam(param);
    return decoder;
}

RtpSenderState senderState(EncodeType type, int clockRate)
{
    RtpSenderState state;
    state.encodeType = type;
    state.payloadType = kPayloadType;
    state.sequence = 100;
    state.timestamp = 1000;
    state.ssrc = 1;
    state.clockRate = clockRate;
    return state;
}

Parser rtpEncoder(const RtpSenderState& state, PacketType destination)
{
    Parser encoder = CStreamParser::Create(PacketType::FrameAuto, destination);
    encoder->SetParam(state);
    return encoder;
}

CMediaFrame frameOf(ByteView bytes, int kind, uint64_t timeMs)
{
    CMediaFrame frame = CMediaFrame::copyOf(bytes);
    frame.setFrameType(kind);
    frame.setTimestamp(timeMs);
    return frame;
}

Frames picturesOf(const std::string& path)
{
    Frames frames;
    // Times are made up at 40 ms a picture, so 0, 40, 80, whatever the file says. A picture that
    // is not a key picture counts as P.
    for (const MediaPacket& picture : packetsOf(path))
        frames.push_back(frameOf(picture.data, picture.key ? 'I' : 'P', 40 * frames.size()));
    return frames;
}

Frames convert(CStreamParser& parser, const Frames& inputs)
{
    Frames outputs;
    for (const CMediaFrame& input : inputs) {
        if (parser.InputFrame(input) != ParserResult::Ready)
            continue;
        // All output is taken before the next input. A parser that still holds a frame can answer
        // NotTaken, and the check above would then silently skip that input.
        for (CMediaFrame output = parser.OutputFrame(); output.valid(); output = parser.OutputFrame())
            outputs.push_back(output);
    }
    return outputs;
}

Frames convert(CStreamParser& parser, const Packets& inputs)
{
    // One at a time, so that the parser's share of an input is the only one left.
    Frames outputs;
    for (const Bytes& input : inputs)
        std::ranges::copy(convert(parser, Frames{frameOf(input)}), std::back_inserter(outputs));
    return outputs;
}

Packets bytesOf(const Frames& frames)
{
    Packets packets;
    for (const CMediaFrame& frame : frames)
        packets.push_back(copyOf(frame.bytes()));
    return packets;
}

Packets bodiesOf(const Frames& frames)
{
    Packets bodies;
    for (const CMediaFrame& frame : frames)
        bodies.push_back(copyOf(envelopeOf(frame).body));
    return bodies;
}

Bytes extensionsOf(const CMediaFrame& frame)
{
    // The last record holds the sum of the body, which is checked here and left out.
    const ZVAVFrame envelope = envelopeOf(frame);
    // The record is 0x88, the sum in four little-endian bytes and three zero bytes. From 16 bytes
    // of extensions the first 8 are returned.
    ByteReader sum(envelope.extensions.last(8));
    require(sum.u8() == 0x88 && sum.le32() == wordSum(envelope.body) && sum.le24() == 0, "wrong sum of the body");
    return copyOf(envelope.extensions.first(envelope.extensions.size() - 8));
}

std::string kindsOf(const Frames& frames)
{
    std::string kinds;
    for (const CMediaFrame& frame : frames)
        kinds += static_cast<char>(frame.frame_type());
    return kinds;
}

std::vector<int64_t> timesOf(const Frames& frames)
{
    std::vector<int64_t> times;
    for (const CMediaFrame& frame : frames)
        times.push_back(static_cast<int64_t>(frame.getTimestamp()));
    return times;
}

Bytes rtpPacket(uint16_t sequence, uint32_t timestamp, bool marker, ByteView payload, uint32_t ssrc,
                uint8_t payloadType)
{
    Bytes packet;
    ByteWriter out(packet);
    // Version 2 without padding, extension or contributing sources, which makes the header 12
    // bytes long. With the marker set, payload type 96 gives 0xE0 as the second byte.
    out.u8(0x80);
    out.u8((marker ? 0x80 : 0) | payloadType);
    out.be16(sequence);
    out.be32(timestamp);
    out.be32(ssrc);
    out.bytes(payload);
    return packet;
}

Packets rtpFromFfmpeg(const std::string& arguments)
{
    // A local datagram socket makes the sender wait where UDP would drop.
    const TempDir folder;
    const FileDescriptor receiver(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{.sun_family = AF_UNIX};
    folder.file("rtp").copy(address.sun_path, sizeof(address.sun_path) - 1);
    // The socket is bound before ffmpeg starts, because a datagram sender needs the path to exist.
    require(bind(receiver.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0, "cannot bind");

    Process ffmpeg(kFfmpeg + arguments + " -f rtp -payload_type 96 -rtpflags skip_rtcp -packetsize 1200" +
                   " -type datagram unix:" + folder.file("rtp"));
    Packets packets;
    for (bool running = true; running;) {
        // The state is read before the socket is emptied, so that one more pass after the end of
        // ffmpeg still collects what it sent last. Reading it afterwards could lose those packets.
        running = ffmpeg.running();
        for (pollfd ready{receiver.get(), POLLIN}; poll(&ready, 1, 10) > 0;) {
            Bytes& packet = packets.emplace_back(1500);
            packet.resize(recv(receiver.get(), packet.data(), packet.size(), 0));
        }
    }
    const ProcessResult result = ffmpeg.wait();
    require(result.exitCode == 0, result.err);
    return packets;
}

Packets rtpFromGstreamer(const std::string& pipeline)
{
    // `pipeline` has to end with the payloader, since pt=96 becomes a property of its last
    // element. rtpstreampay writes a two-byte big-endian length before each packet, which the loop
    // uses to find the next one.
    const std::string stream = outputOf("gst-launch-1.0 -q " + pipeline + " pt=96 ! rtpstreampay ! fdsink");
    Packets packets;
    for (ByteReader in(asBytes(stream)); !in.atEnd();)
        packets.push_back(copyOf(in.bytes(in.be16())));
    return packets;
}

// The command of m_ffmpeg uses the port and the folder, so both must be declared before it in the
// class: members are initialised in that order. The passthrough mode keeps ffmpeg from repeating
// or dropping pictures to even out the rate.
RtpPlayer::RtpPlayer(const std::string& media, const std::string& attributes)
    : m_port(freePortPair()),
      m_sender(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)),
      m_ffmpeg(kFfmpeg + "-protocol_whitelist file,rtp,udp -localaddr 127.0.0.1 -listen_timeout 60 -threads 1 -i " +
               m_folder.write("in.sdp", asBytes("v=0\nc=IN IP4 127.0.0.1\nm=" + media + " " + std::to_string(m_port) +
                                                " RTP/AVP 96\n" + attributes)) +
               " -fps_mode passthrough -f framemd5 -")
{
}

void RtpPlayer::waitForRoom() const
{
    // A port that nobody has opened yet counts as full, so the first send waits until ffmpeg
    // listens. After that, the limit of 50000 queued bytes keeps the sender from outrunning the
    // receiver, where UDP would drop packets.
    require(eventually([&] { return queuedBytes(m_port).value_or(~0U) < 50000; }), "not received: " + m_ffmpeg.err());
}

void RtpPlayer::send(ByteView packet) const
{
    waitForRoom();
    const sockaddr_in address = loopback(m_port);
    sendto(m_sender.get(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof(address));
}

std::vector<std::string> RtpPlayer::finish()
{
    send(fromHex("81 cb 0001 00000001 00000000")); // An RTCP BYE ends the input.
    const ProcessResult result = m_ffmpeg.wait();
    // A message on the error output fails the run even when the exit code is 0, so complaints of
    // the decoder do not go unnoticed.
    require(result.exitCode == 0 && result.err.empty(), result.err);
    return parseFrameMd5s(result.out);
}

std::vector<std::string> md5sOfRtp(const Packets& packets, const std::string& media, const std::string& attributes)
{
    RtpPlayer player(media, attributes);
    for (const Bytes& packet : packets)
        player.send(packet);
    return player.finish();
}

std::vector<std::string> audioMd5s(const std::string& path)
{
    return parseFrameMd5s(outputOf(kFfmpeg + "-i " + path + " -map 0:a -f framemd5 -"));
}

} // namespace Zarvo::Test
