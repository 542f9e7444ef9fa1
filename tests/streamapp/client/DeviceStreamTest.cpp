// The devices' own transports, their encryption and their back channel.
#include "mediabase/ByteReader.h"
#include "streamapp/client/FlatClient.h"
#include "streamsvr/LogCapture.h"
#include "support/CameraProcess.h"
#include "support/Files.h"
#include "support/WireTap.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;
using testing::HasSubstr;
using testing::Not;

namespace {

// The cameras and the expected results are both made from this one clip, so what arrives can be
// compared with what was sent.
const ClipOptions kClip{.video = {.frames = 25}, .alaw = noise(8000)};

TEST(DeviceStream, ArrivesUnchangedInEitherPrivateTransportPlainOrEncrypted)
{
    // The transport code given to the client, and the header it must then send. Each is tried
    // without and with a key, which makes four runs.
    const std::pair<int, std::string> transports[] = {{0, "ZV/AVP/TCP;unicast;interleaved=0-1;mode=play"},
                                                      {4, "ZV/RTP/TCP;unicast;interleaved=0-1;mode=play"}};
    const Frames frames = zvavFrames(kClip);
    for (const std::string psk : {"", "the key"}) {
        const ClipCamera camera(kClip, psk);
        for (const auto& [transport, header] : transports) {
            SCOPED_TRACE(header + psk);
            const WireTap tap("127.0.0.1", camera.port());
            FlatClient client({.transport = transport, .psk = psk});
            // The URL leads through the tap, so the requests can be read afterwards. Encryption is
            // asked for in the URL as well as by giving the client a key.
            client.start(tap.url() + (psk.empty() ? "/a.zav" : "/a.zav&encrypt=1"));
            EXPECT_THAT(client.statesUntil(streamClientFinished), testing::Contains(streamClientPlaying));
            // Whole frames are compared, so with a key this also proves that they were decrypted
            // correctly.
            EXPECT_TRUE(client.frames.get() == frames);
            EXPECT_THAT(tap.toServer(), HasSubstr("Transport: " + header + "\r\n"));
        }
    }
}

TEST(DeviceStream, Code3DeclinesThePrivateFraming)
{
    const ClipCamera camera(kClip);
    const WireTap tap("127.0.0.1", camera.port());
    FlatClient client({.transport = streamClientTcpStandardRtp});
    client.start(tap.url() + "/a.zav");
    client.statesUntil(streamClientFailed); // Standard RTP ends with a BYE.
    EXPECT_THAT(tap.toServer(), HasSubstr("Transport: RTP/AVP/TCP"));
    // Compares the decoded video by picture, not frame by frame as for the private transports.
    EXPECT_EQ(pictureMd5s(videoOf(client.frames.get()), VideoCodec::H264), pictureMd5s(videoFixture(kClip.video)));
}

TEST(DeviceStream, FailsWithAWrongOrMissingKeyAndLogsNoSecret)
{
    // Stands before the camera and the clients, so that one take() at the end covers all the
    // attempts below.
    LogCapture log;
    const ClipCamera camera(kClip, "the key");
    for (const char* psk : {"guessed key", ""}) {
        FlatClient client({.transport = streamClientTcpZvavOverRtp, .psk = psk});
        client.start(camera.streamUrl("admin:hunter2@127.0.0.1"));
        // The complete list of states is compared, so an additional state on the way to the
        // failure would show.
        EXPECT_EQ(client.statesUntil(streamClientFailed), (States{2, 1}));
        EXPECT_TRUE(client.frames.get().empty());
    }
    // This transport code is refused by start() itself, before any state needs waiting for. The
    // failure is logged with the user and password replaced by ***.
    EXPECT_EQ(FlatClient({.transport = 2}).start(camera.streamUrl("admin:hunter2@127.0.0.1")), -1);
    EXPECT_THAT(log.take(), AllOf(HasSubstr("start client failed! url: rtsp://***@"), Not(HasSubstr("hunter2")),
                                  Not(HasSubstr("guessed key"))));
}

/// What went to the camera by the time that it has heard these frames, and no others.
std::string talk(int transport, const std::string& psk, const Frames& frames)
{
    const ClipCamera camera(kClip, psk);
    const WireTap tap("127.0.0.1", camera.port());
    FlatClient client({.transport = transport, .mode = streamClientTalk, .psk = psk});
    // Sent before the client has started, so it must not reach the camera. The exact comparison
    // below would fail if it did.
    const Bytes tooEarly = talkFrame(noise(8), 0);
    stream_client_send_data(client.handle, tooEarly.data(), int(tooEarly.size()));
    // Keeps the path of the camera's URL but swaps its host and port for the tap's.
    client.start(tap.url() + camera.streamUrl().substr(camera.url().size()));
    client.statesUntil(streamClientPlaying);
    for (const Bytes& frame : frames)
        stream_client_send_data(client.handle, frame.data(), int(frame.size()));
    // Sending does not show when the camera has heard a frame, so wait for that before reading the
    // tap; otherwise the last frames could be absent from the result.
    EXPECT_TRUE(eventually([&] { return camera.talk() == audioOf(frames); })) << camera.talk().size();
    return tap.toServer();
}

TEST(Talk, RtpTimeFollowsTheFramesAcrossTheWrapOfTheirClock)
{
    // The timestamp also seeds the noise, so each frame has samples of its own by which timeOf()
    // finds it on the wire. That needs a talk without a key.
    const auto frameAt = [](uint16_t timestamp) { return talkFrame(noise(320, timestamp), timestamp); };
    const std::string wire = talk(streamClientTcpStandardRtp, "", {frameAt(65480), frameAt(65520), frameAt(24)});
    const auto timeOf = [&](uint16_t timestamp) {
        // The RTP time and the SSRC stand right before the samples.
        return MediaBase::ByteReader(asBytes(wire).subspan(wire.find(asText(noise(320, timestamp))) - 8)).be32();
    };
    // The frame clock has 16 bits and counts milliseconds, at 8 samples each. From 65480 to 65520
    // is 40 ms, or 320 samples; from 65520 to 24 is again 40 ms modulo 65536. Unsigned subtraction
    // keeps the result right wherever the RTP time starts.
    EXPECT_EQ(timeOf(65520) - timeOf(65480), 320U);
    EXPECT_EQ(timeOf(24) - timeOf(65520), 320U);
}

TEST(Talk, IsEncryptedInEitherPrivateTransport)
{
    for (const int transport : {streamClientTcp, streamClientTcpZvavOverRtp}) {
        SCOPED_TRACE(transport);
        // talk() has already checked that the camera recovered the samples; here they must not
        // appear in the clear on the wire.
        EXPECT_EQ(talk(transport, "the key", {talkFrame(noise(321), 0)}).find(asText(noise(321))), std::string::npos);
    }
}

TEST(Talk, ReachesOnlyItsOwnDeviceWhenAnotherHasTheSamePath)
{
    // Both cameras serve the same clip, so their URLs differ in the port but not in the path. The
    // first talk stays open during the second, which would show if the two were mixed up by path.
    const ClipCamera otherDevice(kClip);
    FlatClient otherTalk({.mode = streamClientTalk});
    otherTalk.start(otherDevice.streamUrl());
    otherTalk.statesUntil(streamClientPlaying);

    talk(streamClientTcp, "", {talkFrame(noise(320), 0)});
    EXPECT_TRUE(otherDevice.talk().empty());
}

} // namespace
