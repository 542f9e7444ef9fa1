/*
 * Compares the SDP code with other programs in both directions: it reads descriptions written by
 * ffmpeg and GStreamer, and has ffprobe read one built here. ffmpeg writes its description to a
 * file, while GStreamer sends it in an RTSP ANNOUNCE, for which the test plays the server on a
 * loopback port until the description has come. Both must carry the parameter sets of the same
 * video fixture.
 */
#include "platform/FileDescriptor.h"
#include "streamsvr/protocol/SdpHelper.h"
#include "support/Files.h"
#include "support/Media.h"
#include "support/Process.h"

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;
using namespace Zarvo::Test;

namespace {

/// The next RTSP request on a connection, with its body. Throws when none comes.
std::string readRequest(int connection)
{
    std::string request;
    const auto readByte = [&] {
        // append() makes room for one byte, and recv() writes into it. Reading singly leaves the
        // bytes of a following request on the connection. A result other than 1 means a close, an
        // error or a timeout.
        if (recv(connection, &request.append(1, '\0').back(), 1, 0) != 1)
            throw std::runtime_error("cut request: " + request);
    };
    while (!request.ends_with("\r\n\r\n"))
        readByte();
    std::smatch length;
    const bool hasBody = std::regex_search(request, length, std::regex("Content-Length: (\\d+)"));
    // The match refers to the characters of request, so the length is taken out before readByte()
    // appends and may move them.
    for (int left = hasBody ? std::stoi(length[1]) : 0; left > 0; --left)
        readByte();
    return request;
}

/// The description that GStreamer announces for H.264 video and A-law audio.
std::string announcedByGStreamer()
{
    const Platform::FileDescriptor listener(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t size = sizeof(address);
    const timeval patience{kPatience.count() / 1000, 0};
    // On Linux this timeout also limits the wait in accept().
    setsockopt(listener.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener.get(), 1) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot listen");

    const Process peer(
        "gst-launch-1.0 rtspclientsink name=out protocols=tcp location=rtsp://127.0.0.1:" +
        std::to_string(ntohs(address.sin_port)) + "/x filesrc location=" + videoFixture() +
        " ! h264parse ! out.sink_0 audiotestsrc ! audio/x-raw,rate=8000,channels=1 ! alawenc ! out.sink_1");
    const Platform::FileDescriptor connection(accept(listener.get(), nullptr, nullptr));
    readRequest(connection.get());
    // The answer assumes that the client numbers its first request 1, and it lists ANNOUNCE, the
    // request wanted next.
    const std::string_view options = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, ANNOUNCE, SETUP, RECORD\r\n\r\n";
    send(connection.get(), options.data(), options.size(), MSG_NOSIGNAL);
    const std::string announce = readRequest(connection.get());
    return announce.substr(announce.find("\r\n\r\n") + 4);
}

/// The H.264 media must bring the very parameter sets with which the fixture begins.
void expectFixtureVideo(const CSdpHelper& helper, int index)
{
    EXPECT_EQ(helper.getEncodeType(index).value().encodeType, EncodeType::H264);
    EXPECT_EQ(helper.getSample(index), 90000);

    Bytes buffer(1024);
    H264ParameterSets sets;
    // Shrinking a vector keeps its storage in place, so the views in sets stay valid.
    buffer.resize(helper.getSpropParameterSets(buffer, sets));
    // If nothing had been written, the comparison below would pass, since a file starts with the
    // empty text.
    EXPECT_FALSE(sets.sps.empty() || sets.pps.empty());
    EXPECT_TRUE(startsWith(readFile(videoFixture()), asText(buffer)));
}

} // namespace

TEST(SdpPeers, ReadsWhatFfmpegWrites)
{
    const TempDir folder;
    const std::string path = folder.file("out.sdp");
    outputOf(kFfmpeg + "-i " + videoFixture() + " -f lavfi -i sine=r=48000:d=0.1 -sdp_file " + path +
             " -map 0 -c copy -frames 1 -f rtp " + folder.file("video") + " -map 1 -c aac -ac 2 -f rtp " +
             folder.file("audio"));

    CSdpParser parser;
    CSdpHelper helper;
    helper.setParser(&parser);
    parser.attach(asText(readFile(path)));
    ASSERT_EQ(helper.getMediaCount(), 2);
    expectFixtureVideo(helper, 0);
    // Ten digits are 5 bytes, more than the 2 that hold rate and channels here, so the helper has
    // to cope with a longer config.
    EXPECT_THAT(parser.getMediaAttribute(1, "fmtp").value(), testing::ContainsRegex("config=[0-9A-F]{10}"));
    EXPECT_EQ(helper.getEncodeType(1).value().encodeType, EncodeType::Aac);
    EXPECT_EQ(helper.getSample(1), 48000);
    EXPECT_EQ(helper.getAudioToneNum(1), 2);
}

TEST(SdpPeers, ReadsWhatGStreamerWrites)
{
    CSdpParser parser;
    CSdpHelper helper;
    helper.setParser(&parser);
    parser.attach(announcedByGStreamer());
    ASSERT_EQ(helper.getMediaCount(), 2);

    int video = -1;
    ASSERT_EQ(parser.getVideoEncodeType(&video), SdpVideoCodec::H264);
    expectFixtureVideo(helper, video);
    EXPECT_EQ(parser.getMediaControl(video), "stream=0");
    // With two media, 1 - video is the other one, whichever comes first.
    EXPECT_EQ(helper.getEncodeType(1 - video).value().frameCodec, 14);
    EXPECT_EQ(helper.getSample(1 - video), 8000);
}

TEST(SdpPeers, FfprobeAcceptsOurs)
{
    CSdpParser sdp;
    sdp.addSessionConnection("127.0.0.1", 0, 0);
    sdp.addSessionAttribute("control", "*");
    sdp.addMedia("video", 0, 1, "RTP/AVP", "96", 0);
    sdp.addMediaAttribute(0, "rtpmap", "96 H264/90000");
    sdp.addMedia("audio", 0, 1, "RTP/AVP", "97", 1);
    // Type 97 has no fixed meaning, so ffprobe must take the codec, 16000 and 2 channels from this
    // line. The static A-law type 8 would stand for 8000 and 1.
    sdp.addMediaAttribute(1, "rtpmap", "97 PCMA/16000/2");
    sdp.addMediaAttribute(1, "recvonly", "");

    const TempDir folder;
    // -nofind_stream_info makes ffprobe report what the description says, without waiting for
    // packets that nobody sends.
    EXPECT_EQ(outputOf("ffprobe -v error -protocol_whitelist file,udp,rtp -nofind_stream_info -of csv=p=0 "
                       "-show_entries stream=codec_name,sample_rate,channels " +
                       folder.write("in.sdp", asBytes(sdp.getSdp()))),
              "h264\npcm_alaw,16000,2\n");
}
