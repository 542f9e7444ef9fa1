// Sessions on a recording and a back channel that the application supplies.
#include "ServerFixture.h"
#include "mediabase/Zvav.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::StreamSvr;
using namespace testing;
using Zarvo::Test::Watched;

namespace {

const std::string kSdp = "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=x\r\nt=0 0\r\n"
                         "m=video 0 RTP/AVP 96\r\na=control:trackID=0\r\na=rtpmap:96 H264/90000\r\na=recvonly\r\n"
                         "m=audio 0 RTP/AVP 8\r\na=control:trackID=5\r\na=rtpmap:8 PCMA/8000\r\na=sendonly\r\n";

/// Has no frames, and is ready only when the test says so.
struct Recording : IVodStreamSource {
    int init(const StreamEventProc& proc) override
    {
        eventProc.set(proc);
        raise(streamEventInitSdpSuccess);
        return 0;
    }

    void raise(StreamEvent event) const
    {
        StreamEventInfo info(kSdp, 0);
        eventProc.get()(event, &info);
    }

    int getTimeRange(Infra::CTime& begin, Infra::CTime& end) override
    {
        begin = Infra::CTime(2024, 5, 17, 8, 0, 0);
        end = Infra::CTime(2024, 5, 17, 9, 0, 0);
        return 0;
    }

    int seekByTime(const Infra::CTime& time) override
    {
        position.set(time);
        return 0;
    }

    int getCurTime(Infra::CTime& now) override
    {
        now = position.get();
        return 0;
    }

    int start(const DataProc&) override { return 0; }
    void stop() override {}
    void destroy() override {}
    int pause() override { return 0; }
    int resume() override { return 0; }
    int setSpeed(float) override { return 0; }
    int setOption(VodOption, bool) override { return 0; }
    int limitByTime(const Infra::CTime&, const Infra::CTime&) override { return 0; }
    int enableMedia(int) override { return 0; }
    int disableMedia(int) override { return 0; }
    SessionPacketType getPacketType() override { return SessionPacketType::Zvav; }

    Watched<StreamEventProc> eventProc;
    Watched<Infra::CTime> position;
};

struct Speaker : IStreamSink {
    int put(int /*mediaIndex*/, const CMediaFrame& frame) override
    {
        heard.set(std::string(asText(MediaBase::parseZVAVFrame(frame.bytes()).value().body)));
        return 0;
    }

    int start(const StreamEventProc&) override { return 0; }
    uint32_t getSsrc() override { return 0xABCD; }
    void deinit() override { ended.set(true); }

    Watched<std::string> heard;
    Watched<bool> ended;
};

class ServerRecording : public Zarvo::Test::ServerFixture {
protected:
    ServerRecording()
    {
        set(RtspSvrConfigVodStreamSourceProc,
            VodSourceCreateProc([made = recording](const std::string&) { return made; }));
        url = camera.url("clips/a.zav");
    }

    Zarvo::Test::RawRtspClient setUp(const std::string& profile, const std::string& describeHeaders = "")
    {
        auto client = connect();
        EXPECT_EQ(client.ask("DESCRIBE", url, describeHeaders).status, 200);
        recording->raise(streamEventSourceReady);
        EXPECT_THAT(client.ask("SETUP", url + "/trackID=0", "Transport: " + profile + "\r\n").header("Transport"),
                    StartsWith(profile));
        return client;
    }

    const std::shared_ptr<Recording> recording = std::make_shared<Recording>();
};

TEST_F(ServerRecording, SetupWaitsForTheSource)
{
    auto client = connect();
    client.ask("DESCRIBE", url);
    client.send("SETUP " + url + "/trackID=0 RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP\r\n\r\n");
    ASSERT_TRUE(waitForLog("recv req:SETUP"));
    recording->raise(streamEventSourceReady);
    EXPECT_EQ(client.nextMessage().status, 200);
    EXPECT_LT(log().get().find("Src Ready!"), log().get().find("update_transport"));
}

TEST_F(ServerRecording, EndsAClientThatPilesUpRequestsBehindAWaitingOne)
{
    auto client = connect();
    client.ask("DESCRIBE", url);
    std::string flood = "SETUP " + url + "/trackID=0 RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP\r\n\r\n";
    for (int request = 0; request < 300; ++request)
        flood += "OPTIONS * RTSP/1.0\r\nCSeq: 3\r\n\r\n";
    client.send(flood);
    EXPECT_TRUE(sessionsFallTo(0));
}

TEST_F(ServerRecording, PlaysByClockInTheDevicesZoneAndPauses)
{
    camera.device().config().merge(R"({"NTP": {"TimeZone": 13}})");
    auto client = setUp("RTP/AVP/TCP");
    const auto reply = client.ask("PLAY", url, "Range: clock=20240517T001000Z-\r\n");
    EXPECT_EQ(recording->position.get().format(), "2024-05-17 08:10:00");
    EXPECT_THAT(reply.header("Range"), MatchesRegex("clock=20240517T00.000.*Z-20240517T010000.*Z"));
    EXPECT_EQ(client.ask("PAUSE", url).status, 200);
}

TEST_F(ServerRecording, PrivateClientsAreToldWhyItEndedAndOthersGetAByeAndKeepTheirSessions)
{
    const std::tuple<std::string, StreamEvent, std::string> cases[] = {
        {"ZV/AVP/TCP", streamEventPlaybackOver, "OffLine:File Over"},
        {"ZV/RTP/TCP", streamEventPlaybackOver, "OffLine:File Over"},
        {"ZV/RTP/TCP", streamEventException, "OffLine:Internal Error"},
        {"RTP/AVP/TCP", streamEventPlaybackOver, ""},
    };
    for (const auto& [profile, event, notice] : cases) {
        SCOPED_TRACE(profile);
        auto client = setUp(profile);
        client.ask("PLAY", url);
        client.ask("GET_PARAMETER", url);
        recording->raise(event);
        if (!notice.empty()) {
            EXPECT_THAT(client.nextMessage().text,
                        AllOf(StartsWith("GET_PARAMETER  RTSP/1.0\r\nCSeq: 0\r\n"), EndsWith(notice)));
        }
        bool bye = false;
        while (!bye) {
            const auto packet = client.nextPacket();
            if (!packet)
                break;
            bye = asText(packet->data).find("End of Stream") != std::string_view::npos;
        }
        EXPECT_EQ(bye, notice.empty());
        // The others' sessions last until they end them.
        if (bye) {
            EXPECT_EQ(client.ask("PAUSE", url).status, 200);
            EXPECT_EQ(client.ask("TEARDOWN", url).status, 200);
        }
    }
}

TEST_F(ServerRecording, TheBackChannelFeedsTheSinkUntilTheEnd)
{
    const auto speaker = std::make_shared<Speaker>();
    set(RtspSvrConfigStreamSinkProc, StreamSinkProc([=](const std::string&) { return speaker; }));
    auto client = setUp("RTP/AVP/TCP", "Require: www.onvif.org/ver20/backchannel\r\n");
    EXPECT_THAT(client.ask("SETUP", url + "/trackID=5", "Transport: RTP/AVP/TCP\r\n").header("Transport"),
                EndsWith("interleaved=10-11;ssrc=0000ABCD"));
    EXPECT_EQ(client.ask("PLAY", url).status, 200);

    using namespace std::string_literals;
    for (const char sequence : {'\1', '\2'})
        client.send("$\x0a\x00\x10\x80\x88\x00"s + sequence + "\0\0\0"s + sequence + "\0\0\xab\xcdtalk"s);
    EXPECT_TRUE(speaker->heard.waitFor("talk"));
    client.ask("TEARDOWN", url);
    EXPECT_TRUE(speaker->ended.waitFor(true));
}

} // namespace
