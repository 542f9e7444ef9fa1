#pragma once

#include "mediabase/ByteWriter.h"
#include "netframework/SockDgram.h"
#include "streamapp/client/StreamClientWrapper.h"
#include "support/Files.h"
#include "support/ScriptedRtspPeer.h"
#include "support/ZvavClip.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace Zarvo::Test {

/// An RTP packet of the video track, framed as on an interleaved connection.
inline Bytes interleavedRtp(uint8_t firstByte, uint16_t sequence, uint32_t timestamp, ByteView rest,
                            uint8_t channel = 0)
{
    Bytes packet = {'$', channel, 0, 0, firstByte, 96};
    MediaBase::ByteWriter out(packet);
    out.be16(sequence);
    out.be32(timestamp);
    out.be32(0x1234);
    out.bytes(rest);
    packet[2] = uint8_t((packet.size() - 4) >> 8);
    packet[3] = uint8_t(packet.size() - 4);
    return packet;
}

/// A private-framing packet of the video track.
inline Bytes privatePacket(ByteView body, uint32_t claimedLength)
{
    Bytes packet = {'$', 0};
    MediaBase::ByteWriter out(packet);
    out.be32(claimedLength);
    out.bytes(body);
    return packet;
}

/// The most memory that a program may take against a hostile peer: `kiB`, or far more under a sanitizer, whose own
/// bookkeeping grows with what is allocated.
constexpr long mostMemoryKiB(long kiB)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return std::max(kiB, 1L << 20);
#else
    return kiB;
#endif
}

/// A server that keeps the connection busy after PLAY with what never makes a frame.
struct HostileStream {
    const char* what;
    int transport; ///< The client's.
    std::function<Bytes(uint32_t round)> send;
};

/// A peer that, once it has answered PLAY, sends what `stream` sends until `done`; `sent` counts the packets. To a
/// client that set up UDP, the packets go without their '$' prefix to its port of the first track.
inline PeerScript hostilePeer(const HostileStream& stream, const std::atomic<bool>& done,
                              std::atomic<uint32_t>* sent = nullptr)
{
    auto udpPort = std::make_shared<std::atomic<uint16_t>>(0);
    // Else a client that lets the description decide would take the private framing.
    return {.offersPrivateFraming = stream.transport == StreamApp::streamClientTcp,
            .onRequest = [=, &done](const PeerRequest& request, PeerConnection& connection) {
                const std::string transport = request.header("Transport");
                const std::string_view key = "client_port=";
                if (request.method == "SETUP" && transport.find(key) != std::string::npos) {
                    if (*udpPort == 0)
                        *udpPort = uint16_t(std::stoi(transport.substr(transport.find(key) + key.size())));
                    connection.reply(request, 200, "Session: 1\r\nTransport: " + transport + "\r\n");
                    return true;
                }
                if (request.method != "PLAY")
                    return false;
                connection.reply(request, 200);
                NetFramework::CSockDgram sender;
                const NetFramework::CSockAddrIPv4 client("127.0.0.1", *udpPort);
                if (*udpPort != 0)
                    sender.Open(nullptr);
                for (uint32_t round = 0; !done; ++round) {
                    const Bytes packet = stream.send(round);
                    if (*udpPort != 0)
                        sender.Send(ByteView(packet).subspan(4), &client);
                    else
                        connection.send(packet);
                    if (sent)
                        *sent = round + 1;
                    if (round % 64 == 63)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return true;
            }};
}

inline std::vector<HostileStream> hostileStreams()
{
    using namespace StreamApp;
    constexpr uint8_t kRtp = 0x80;
    const Bytes fuStart = {0x7C, 0x85, 0xAA, 0xBB};
    const Bytes fuMiddle = {0x7C, 0x05, 0xAA, 0xBB};
    Bytes zvavClaimingFourGiB = zvavFrames().front();
    zvavClaimingFourGiB.resize(24);
    zvavClaimingFourGiB[12] = zvavClaimingFourGiB[13] = zvavClaimingFourGiB[14] = zvavClaimingFourGiB[15] = 0xFF;
    const Bytes wellFormed = interleavedRtp(kRtp | 0x00, 0, 0, fromHex("65 88 84 00 33 ff"));
    const auto endlessFuA = [=](uint32_t n) {
        return interleavedRtp(kRtp, uint16_t(n), 7, n == 0 ? fuStart : fuMiddle);
    };

    return {
        {"a CSRC count that runs past the packet", streamClientTcpStandardRtp,
         [](uint32_t n) { return interleavedRtp(kRtp | 0x0F, uint16_t(n), n * 3600, fromHex("65 88 84 00")); }},
        {"an extension that runs past the packet", streamClientTcpStandardRtp,
         [](uint32_t n) { return interleavedRtp(kRtp | 0x10, uint16_t(n), n * 3600, fromHex("ab ac 7f ff 65 88")); }},
        {"padding that runs past the packet", streamClientTcpStandardRtp,
         [](uint32_t n) { return interleavedRtp(kRtp | 0x20, uint16_t(n), n * 3600, fromHex("65 88 84 00 ff")); }},
        {"FU-A fragments that never end", streamClientTcpStandardRtp, endlessFuA},
        {"FU-A fragments that never end, over UDP", streamClientUdp, endlessFuA},
        {"valid media on a channel that was never set up", streamClientTcpStandardRtp,
         [=](uint32_t n) {
             Bytes packet = wellFormed;
             packet[1] = 10;
             packet[6] = uint8_t(n >> 8), packet[7] = uint8_t(n);
             packet[11] = uint8_t(n);
             return packet;
         }},
        {"random packets in the private framing", streamClientTcp,
         [](uint32_t n) {
             Bytes body(1000);
             for (size_t i = 0; i < body.size(); ++i)
                 body[i] = uint8_t((n * 2654435761u + i * 40503u) >> 7);
             return privatePacket(body, uint32_t(body.size()));
         }},
        {"ZVAV headers that each claim 4 GiB", streamClientTcp,
         [=](uint32_t) { return privatePacket(zvavClaimingFourGiB, uint32_t(zvavClaimingFourGiB.size())); }},
        {"random interleaved packets of 65,535 bytes", streamClientTcpZvavOverRtp, randomInterleavedPacket},
        {"a flood of SET_PARAMETER", streamClientTcpStandardRtp,
         [](uint32_t n) {
             return copyOf(asBytes("SET_PARAMETER rtsp://peer/ RTSP/1.0\r\nCSeq: " + std::to_string(n + 2) +
                                   "\r\nContent-Length: 0\r\n\r\n"));
         }},
    };
}

} // namespace Zarvo::Test
