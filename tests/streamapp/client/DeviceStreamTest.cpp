// The devices' own transports, their encryption and their back channel.
#include "mediabase/ByteReader.h"
#include "streamapp/client/FlatClient.h"
#include "streamsvr/LogCapture.h"
#include "support/Files.h"
#include "support/ScriptedRtspPeer.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;
using testing::HasSubstr;
using testing::Not;

namespace {

Frames clip()
{
    return zvavFrames({.alaw = noise(16000)});
}

TEST(DeviceStream, ArrivesUnchangedInEitherPrivateTransportPlainOrEncrypted)
{
    const std::pair<int, const char*> transports[] = {{0, "ZV/AVP/TCP;unicast;interleaved=2-3;mode=play"},
                                                      {4, "ZV/RTP/TCP;unicast;interleaved=2-3;mode=play"}};
    const Frames frames = clip();
    for (const auto& [transport, header] : transports) {
        for (const char* psk : {"", "the key"}) {
            SCOPED_TRACE(std::string(header) + psk);
            const ScriptedRtspPeer peer({.frames = frames, .fileOver = true, .psk = psk});
            FlatClient client({.transport = transport, .psk = psk});
            client.start(peer.url());
            EXPECT_EQ(client.statesUntil(streamClientFinished), (States{2, 4, 5}));
            EXPECT_TRUE(client.frames.get() == frames);
            EXPECT_EQ(peer.heard().get().all("SETUP").at(1).header("Transport"), header);

            // Playing again finds the same keys in place.
            client.frames.set({});
            client.play(0);
            client.statesUntil(streamClientFinished, 2);
            EXPECT_TRUE(client.frames.get() == frames);
        }
    }
}

TEST(DeviceStream, Code3DeclinesThePrivateFraming)
{
    const ScriptedRtspPeer peer({.frames = clip(), .fileOver = true});
    FlatClient client({.transport = streamClientTcpStandardRtp});
    client.start(peer.url());
    client.statesUntil(streamClientFinished);
    EXPECT_THAT(peer.heard().get().all("SETUP").at(0).header("Transport"), testing::StartsWith("RTP/AVP/TCP"));
    EXPECT_EQ(pictureMd5s(videoOf(client.frames.get()), VideoCodec::H264), pictureMd5s(videoFixture()));
}

TEST(DeviceStream, FailsWithAWrongOrMissingKeyAndLogsNoSecret)
{
    LogCapture log;
    const ScriptedRtspPeer peer({.frames = clip(), .psk = "the key"});
    for (const char* psk : {"guessed key", ""}) {
        FlatClient client({.transport = streamClientTcpZvavOverRtp, .psk = psk});
        client.start(peer.url("admin:hunter2@127.0.0.1") + "&encrypt=1");
        EXPECT_EQ(client.statesUntil(streamClientFailed), (States{2, 1}));
        EXPECT_TRUE(client.frames.get().empty());
    }
    EXPECT_EQ(FlatClient({.transport = 2}).start(peer.url("admin:hunter2@127.0.0.1")), -1);
    EXPECT_THAT(log.take(), AllOf(HasSubstr("start client failed! url: rtsp://***@"), Not(HasSubstr("hunter2")),
                                  Not(HasSubstr("guessed key"))));
}

/// What the peer has heard once the client has talked these frames.
ScriptedRtspPeer::Heard talk(int transport, const std::string& psk, const Frames& frames)
{
    const ScriptedRtspPeer peer({.psk = psk});
    FlatClient client({.transport = transport, .mode = streamClientTalk, .psk = psk});
    const Bytes tooEarly = talkFrame(noise(8), 0);
    stream_client_send_data(client.handle, tooEarly.data(), int(tooEarly.size()));
    client.start(peer.url());
    client.statesUntil(streamClientPlaying);
    for (const Bytes& frame : frames)
        stream_client_send_data(client.handle, frame.data(), int(frame.size()));
    EXPECT_TRUE(peer.heard().waitUntil([&](const auto& heard) { return heard.talk.size() == frames.size(); }));
    EXPECT_EQ(peer.heard().get().all("DESCRIBE").at(0).header("Require"), "www.onvif.org/ver20/backchannel");
    return peer.heard().get();
}

TEST(Talk, RtpTimeFollowsTheFramesAcrossTheWrapOfTheirClock)
{
    const Bytes samples = noise(320);
    const auto heard = talk(streamClientTcpStandardRtp, "",
                            {talkFrame(samples, 65480), talkFrame(samples, 65520), talkFrame(samples, 24)});
    const auto timeOf = [&](size_t packet) {
        return MediaBase::ByteReader(ByteView(heard.talk.at(packet)).subspan(4)).be32();
    };
    EXPECT_EQ(timeOf(1) - timeOf(0), 320U);
    EXPECT_EQ(timeOf(2) - timeOf(1), 320U);
    EXPECT_EQ(copyOf(ByteView(heard.talk.at(2)).last(320)), samples);
}

TEST(Talk, IsEncryptedInEitherPrivateTransport)
{
    const Bytes frame = talkFrame(noise(321), 0);
    for (const int transport : {streamClientTcp, streamClientTcpZvavOverRtp}) {
        SCOPED_TRACE(transport);
        const auto heard = talk(transport, "the key", {frame});
        const ByteView packet = heard.talk.at(0);
        const auto sent = StreamSvr::CMediaFrame::copyOf(packet.subspan(asText(packet).find("ZVAV")));
        EXPECT_NE(copyOf(sent.bytes().first(frame.size())), frame);
        StreamSvr::CMediaFrame plain;
        ASSERT_EQ(decryptFrame(sent, plain, heard.talkKey, true), 0);
        EXPECT_EQ(copyOf(plain.bytes()), frame);
    }
}

TEST(Talk, ReachesOnlyItsOwnDeviceWhenAnotherHasTheSamePath)
{
    const ScriptedRtspPeer otherDevice;
    FlatClient otherTalk({.mode = streamClientTalk});
    otherTalk.start(otherDevice.url());
    otherTalk.statesUntil(streamClientPlaying);

    const Frames frames{talkFrame(noise(320), 0)};
    EXPECT_EQ(talk(streamClientTcp, "", frames).talk, frames);
    EXPECT_TRUE(otherDevice.heard().get().talk.empty());
}

} // namespace
