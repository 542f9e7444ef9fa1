// The program zv-camera against ffmpeg, GStreamer and the kit's own client.
#include "mediabase/Zvav.h"
#include "netframework/SockDgram.h"
#include "streamapp/server/RunningCamera.h"
#include "support/RawRtspClient.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

using namespace Zarvo;
using namespace Zarvo::Test;
using testing::HasSubstr;

namespace {

void expectSoundOf(const std::string& source, const std::vector<Bytes>& packets)
{
    const Bytes once = readFile(source);
    const std::string twice = std::string(asText(once)) + std::string(asText(once));
    ASSERT_GE(packets.size(), 3U);
    for (const Bytes& packet : packets)
        ASSERT_NE(twice.find(asText(packet)), std::string::npos);
}

struct Media {
    VideoCodec video;
    std::string audio;
};

class CameraPlays : public testing::TestWithParam<Media> {
protected:
    std::string ffmpeg(const std::string& transport) const
    {
        const std::string out = dir.file(transport);
        return kFfmpeg + "-rtsp_transport " + transport + " -i '" + camera.url() + "' -map 0:v -c copy -frames:v 40 " +
               out + "." + codec + " -map 0:a -c copy -frames:a 10 " + out + ".mka";
    }

    std::string gstreamer(const std::string& transport) const
    {
        const std::string sink = " ! multifilesink async=false location=" + dir.file(transport);
        return "gst-launch-1.0 -q rtspsrc name=s latency=200 protocols=" + transport + " location='" + camera.url() +
               "' s. ! rtp" + codec + "depay ! video/x-" + codec + ",stream-format=byte-stream,alignment=au" + sink +
               "-video%d s. ! " + (GetParam().audio == "alaw" ? "rtppcmadepay" : "rtpmp4gdepay") + sink + "-audio%d";
    }

    const std::string codec = GetParam().video == VideoCodec::H264 ? "h264" : "h265";
    const std::string video = videoFixture({.codec = GetParam().video, .keyInterval = 10});
    const std::string audio = toneFixture(GetParam().audio);
    const TempDir dir;
    const RunningCamera camera{"--video " + video + " --audio " + audio};
};

TEST_P(CameraPlays, ToFfmpegAndGStreamerOverTcpAndUdpAtOnce)
{
    std::map<std::string, Process> ffmpegs;
    std::map<std::string, Process> gstreamers;
    for (const std::string transport : {"tcp", "udp"}) {
        ffmpegs.try_emplace(dir.file(transport), ffmpeg(transport));
        gstreamers.try_emplace(dir.file(transport), gstreamer(transport));
    }
    const auto pictures = pictureMd5s(video);
    for (auto& [out, viewer] : ffmpegs) {
        SCOPED_TRACE("ffmpeg " + out);
        ASSERT_EQ(viewer.wait().exitCode, 0) << viewer.err();
        expectPicturesOf(pictures, pictureMd5s(out + "." + codec));
        std::vector<Bytes> sound;
        for (const MediaPacket& packet : packetsOf(out + ".mka"))
            sound.push_back(packet.data);
        expectSoundOf(audio, sound);
    }
    for (auto& [out, viewer] : gstreamers) {
        SCOPED_TRACE("GStreamer " + out + viewer.err());
        expectPicturesOf(pictures, pictureMd5s(joined(numberedFiles(out + "-video", kPictures)), GetParam().video));
        expectSoundOf(audio, numberedFiles(out + "-audio", 10));
    }
}

INSTANTIATE_TEST_SUITE_P(, CameraPlays,
                         testing::Values(Media{VideoCodec::H264, "alaw"}, Media{VideoCodec::H264, "adts"},
                                         Media{VideoCodec::H265, "alaw"}, Media{VideoCodec::H265, "adts"}),
                         [](const auto& info) {
                             return (info.param.video == VideoCodec::H264 ? "H264_" : "H265_") + info.param.audio;
                         });

TEST(Camera, PlaysToTheKitsClientOnEveryTransportAndStopsCleanly)
{
    const std::string video = videoFixture({.keyInterval = 10});
    RunningCamera camera("--video " + video + " --audio " + toneFixture("alaw") + " --user ann --password secret");
    const TempDir dir;
    std::map<std::string, Process> viewers;
    for (const std::string code : {"0", "1", "3", "4"}) {
        viewers.try_emplace(dir.file(code), buildPath("bin/zv-rtsp") + " '" + camera.url("ann:secret@") +
                                                "' --seconds 4 --transport " + code + " --out " + dir.file(code));
    }
    const auto pictures = pictureMd5s(video);
    for (auto& [file, viewer] : viewers) {
        SCOPED_TRACE(file);
        ASSERT_EQ(viewer.wait().exitCode, 0) << viewer.err();
        const Bytes frames = readFile(file);
        Bytes stream;
        size_t soundBytes = 0;
        for (ByteView rest = frames; const auto frame = MediaBase::parseZVAVFrame(rest);) {
            if (frame->header.isVideo())
                append(stream, frame->body);
            else
                soundBytes += frame->body.size();
            rest = rest.subspan(frame->header.totalLength);
        }
        expectPicturesOf(pictures, pictureMd5s(stream, VideoCodec::H264));
        EXPECT_GT(soundBytes, 8000U);
    }
    RawRtspClient lingering(camera.port);
    lingering.play(camera.url() + "&authbasic=YW5uOnNlY3JldA==");
    EXPECT_EQ(camera.stop(), 0);
    EXPECT_EQ(camera.err(), "") << "it logs without --verbose";
}

TEST(Camera, FfprobeFindsThePicturesAndTheSoundOfEveryTransportStreamThatItJoins)
{
    // Each probe stops once every stream that it knows has its parameters, so it must learn of the pictures before
    // the sound has given it its own: at 48 kHz a few of the sound's packets are enough, well within a key interval.
    RunningCamera camera("--video " + videoFixture({.frames = 250, .keyInterval = 10}) + " --audio " +
                         toneFixture("adts", 48000, 10));
    const std::string url = camera.url() + "&proto=TsOverRtp";
    const auto probe = [&](const std::string& transport) {
        return run("ffprobe -v error -rtsp_transport " + transport + " -show_entries stream=codec_type -of csv=p=0 '" +
                   url + "'");
    };
    const auto probeTenTimes = [&] {
        for (int round = 0; round < 10; ++round) {
            const std::string transport = round % 2 == 0 ? "tcp" : "udp";
            const ProcessResult probed = probe(transport);
            EXPECT_EQ(probed.exitCode, 0) << probed.err;
            EXPECT_EQ(probed.err, "") << transport << " round " << round;
            EXPECT_THAT(probed.out, testing::AllOf(HasSubstr("video"), HasSubstr("audio")))
                << transport << " round " << round;
        }
    };
    {
        SCOPED_TRACE("each the stream's only viewer");
        probeTenTimes();
    }
    SCOPED_TRACE("each joining a running stream");
    Process viewer("ffmpeg -nostdin -v info -rtsp_transport tcp -i '" + url + "' -t 60 -f null -");
    ASSERT_TRUE(viewer.waitForOutput("Output #0"));
    probeTenTimes();
    viewer.signal();
}

TEST(Camera, SaysThatItsPortIsTaken)
{
    RunningCamera first("--video " + videoFixture());
    const std::string port = std::to_string(first.port);
    const ProcessResult second = run(buildPath("bin/zv-camera") + " --port " + port + " --video " + videoFixture());
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "zv-camera: cannot listen on port " + port + ": " + std::strerror(EADDRINUSE) + "\n");
}

TEST(Camera, GStreamerEndsItsSessionsWithoutAnError)
{
    RunningCamera camera("--video " + videoFixture({.keyInterval = 10}) + " --audio " + toneFixture("alaw"));
    for (const std::string transport : {"tcp", "udp"}) {
        SCOPED_TRACE(transport);
        // At the end of the stream it pauses, waits for the answer, then tears down.
        const ProcessResult viewer =
            run(buildPath("tests/gst-rtsp-viewer") + " 'rtspsrc name=src protocols=" + transport + " location=\"" +
                camera.url() + "\" ! rtph264depay ! identity eos-after=30 ! fakesink'");
        EXPECT_EQ(viewer.exitCode, 0);
        EXPECT_THAT(viewer.out, HasSubstr("Got EOS"));
        EXPECT_THAT(viewer.out, HasSubstr("Paused"));
        EXPECT_THAT(viewer.out + viewer.err, testing::Not(testing::AnyOf(HasSubstr("ERROR"), HasSubstr("WARNING"))));
    }
}

/// Two that follow each other, the first even, as RTP and RTCP take them. Answers the first.
uint16_t openPortPair(NetFramework::CSockDgram& rtp, NetFramework::CSockDgram& rtcp)
{
    for (;;) {
        NetFramework::CSockAddrIPv4 address("127.0.0.1", 0);
        rtp.Open(&address);
        rtp.GetLocalAddr(address);
        const uint16_t port = address.GetPort();
        address.SetPort(port + 1);
        if (port % 2 == 0 && rtcp.Open(&address) == 0)
            return port;
    }
}

TEST(Camera, AUdpViewerThatSaysByeAndClosesItsPortsKeepsItsSessionUntilTeardown)
{
    RunningCamera camera("--video " + videoFixture({.keyInterval = 10}));
    NetFramework::CSockDgram rtp;
    NetFramework::CSockDgram rtcp;
    const uint16_t first = openPortPair(rtp, rtcp);
    RawRtspClient client(camera.port);
    client.ask("DESCRIBE", camera.url());
    const std::string transport = client
                                      .ask("SETUP", camera.url() + "/trackID=0",
                                           "Transport: RTP/AVP;unicast;client_port=" + std::to_string(first) + "-" +
                                               std::to_string(first + 1) + "\r\n")
                                      .header("Transport");
    const int serverRtcp = std::stoi(transport.substr(transport.find('-', transport.find("server_port=")) + 1));
    ASSERT_EQ(client.ask("PLAY", camera.url()).status, 200);
    std::array<uint8_t, 2048> datagram{};
    ASSERT_TRUE(eventually([&] { return rtp.Recv(datagram) > 0; }));

    // What the server sends next to the closed RTP port comes back refused, and so do its reports after the BYE.
    rtp.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Bytes bye = fromHex("80c90001 00000001 81cb0001 00000001");
    NetFramework::CSockAddrIPv4 server("127.0.0.1", static_cast<uint16_t>(serverRtcp));
    ASSERT_EQ(rtcp.Send(bye, &server), static_cast<int>(bye.size()));
    rtcp.Close();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // RFC 2326: the session lives until its TEARDOWN or its time-out.
    EXPECT_EQ(client.ask("PAUSE", camera.url()).status, 200);
    EXPECT_EQ(client.ask("TEARDOWN", camera.url()).status, 200);
}

TEST(Camera, TsharkFindsTheRtpInfoSsrcAndSenderReportsAsTheRtpSays)
{
    RunningCamera camera("--video " + videoFixture({.frames = 250, .keyInterval = 10}));
    NetFramework::CSockDgram rtp;
    NetFramework::CSockDgram rtcp;
    const uint16_t first = openPortPair(rtp, rtcp);
    const std::string port = std::to_string(first);
    const std::string next = std::to_string(first + 1);
    Process tshark(
        "tshark -i lo -f 'udp dst port " + port + " or udp dst port " + next + "' -a duration:8 -d udp.port==" + port +
        ",rtp -d udp.port==" + next + ",rtcp -T fields -E separator=, -e frame.time_epoch -e rtp.ssrc " +
        "-e rtp.seq -e rtp.timestamp -e rtcp.senderssrc -e rtcp.timestamp.ntp.msw -e rtcp.timestamp.ntp.lsw " +
        "-e rtcp.timestamp.rtp -e rtcp.sender.packetcount");
    ASSERT_TRUE(tshark.waitForOutput("Capturing on"));

    RawRtspClient client(camera.port);
    client.ask("DESCRIBE", camera.url());
    const RawMessage setup = client.ask("SETUP", camera.url() + "/trackID=0",
                                        "Transport: RTP/AVP;unicast;client_port=" + port + "-" + next + "\r\n");
    const std::string transport = setup.header("Transport");
    const uint32_t ssrc = std::stoul(transport.substr(transport.find("ssrc=") + 5), nullptr, 16);
    const std::string rtpInfo = client.ask("PLAY", camera.url()).header("RTP-Info");
    const auto sequence = static_cast<uint16_t>(std::stoul(rtpInfo.substr(rtpInfo.find("seq=") + 4)));
    const auto rtpTime = static_cast<uint32_t>(std::stoul(rtpInfo.substr(rtpInfo.find("rtptime=") + 8)));
    EXPECT_NE(rtpTime, sequence) << "the time stamps begin apart from the sequence numbers";
    const ProcessResult captured = tshark.wait();
    ASSERT_EQ(captured.exitCode, 0) << captured.err;

    struct Packet {
        double arrival;
        uint32_t timestamp;
        uint16_t sequence;
    };
    std::vector<Packet> packets;
    int reports = 0;
    std::istringstream lines(captured.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> field;
        std::istringstream cells(line + ",");
        for (std::string cell; std::getline(cells, cell, ',');)
            field.push_back(cell);
        ASSERT_EQ(field.size(), 9U) << line;
        if (!field[1].empty()) {
            EXPECT_EQ(std::stoul(field[1], nullptr, 16), ssrc);
            packets.push_back({std::stod(field[0]), static_cast<uint32_t>(std::stoul(field[3])),
                               static_cast<uint16_t>(std::stoul(field[2]))});
        } else if (!field[4].empty() && !packets.empty()) {
            EXPECT_EQ(std::stoul(field[4], nullptr, 16), ssrc);
            const double instant = std::stod(field[5]) - 2208988800.0 + std::stod(field[6]) / 4294967296.0;
            const Packet& last = packets.back();
            const auto expected = static_cast<uint32_t>(last.timestamp + (instant - last.arrival) * 90000);
            EXPECT_LT(std::abs(static_cast<int32_t>(static_cast<uint32_t>(std::stoul(field[7])) - expected)), 900)
                << "10 ms at 90 kHz";
            // It started the stream, so all that was sent was sent to it; a frame may be on its way.
            EXPECT_NEAR(std::stod(field[8]), static_cast<double>(packets.size()), 3);
            ++reports;
        }
    }
    ASSERT_GT(packets.size(), 100U);
    EXPECT_EQ(packets.front().sequence, sequence) << "RFC 2326 12.33: the first packet sent";
    EXPECT_EQ(packets.front().timestamp, rtpTime);
    EXPECT_GE(reports, 1);
}

TEST(Camera, LetsFfmpegInOnlyWithThePassword)
{
    const RunningCamera camera("--video " + videoFixture({.keyInterval = 10}) + " --user ann --password secret");
    const auto watch = [&](const std::string& login) {
        return run(kFfmpeg + "-rtsp_transport tcp -i '" + camera.url(login, "127.0.0.2") + "' -frames:v 1 -f null -");
    };
    EXPECT_EQ(watch("ann:secret@").exitCode, 0);
    EXPECT_THAT(watch("ann:guess@").err, HasSubstr("401"));
}

TEST(Camera, TakesItsLimitAndItsUdpPortsFromTheConfiguration)
{
    const TempDir dir;
    // Below the ports that the system hands out, and those of the other tests.
    const std::string config = R"({"RTSP": {"MaxConnections": 1, "RTP": {"StartPort": 18001, "EndPort": 18009}}})";
    const RunningCamera camera("--video " + videoFixture() + " --config " + dir.write("config.json", asBytes(config)));
    RawRtspClient first(camera.port);
    first.ask("DESCRIBE", camera.url());
    EXPECT_THAT(first.ask("SETUP", camera.url() + "/trackID=0", "Transport: RTP/AVP;client_port=8-9\r\n").text,
                testing::ContainsRegex("server_port=1800[2468]-1800[3579];"));
    EXPECT_EQ(RawRtspClient(camera.port).ask("OPTIONS", camera.url()).status, 503);
}

} // namespace
