/*
 * Pushes frames and events into a fake live camera and checks what sessions make of them. The
 * fixture's `source` hands out that one camera, so sessions set up from it share a stream. Some
 * tests follow a frame the whole way, through a server session and a loopback connection to a
 * client that collects it; others use parties without a transport and read the camera's log of
 * calls. Sessions must be gone before the fixture is, as its destructor counts who still holds the
 * camera and which parsers are left.
 */
#include "mediabase/ByteReader.h"
#include "netframework/MediaStreamSender.h"
#include "netframework/SockStream.h"
#include "streamsvr/media/SessionRig.h"
#include "streamsvr/media/SessionTimer.h"
#include "streamsvr/packetisation/StreamParser.h"
#include "support/ZvavClip.h"

#include <gmock/gmock.h>

#include <future>

namespace Zarvo::StreamSvr {
namespace {

using testing::ElementsAre;
using enum SessionPacketType;

// Words count from 0 and are big-endian, as in RTCP: word 5 of a report is bytes 20 to 23.
uint32_t wordAt(ByteView bytes, size_t word)
{
    MediaBase::ByteReader in(bytes);
    in.skip(4 * word);
    return in.be32();
}

std::vector<Bytes> bytesOf(std::span<const CMediaFrame> frames)
{
    std::vector<Bytes> all;
    for (const CMediaFrame& frame : frames)
        all.push_back(copyOf(frame.bytes()));
    return all;
}

/// A media sender on a connection of its own, and the far end of that.
struct SenderLine {
    SenderLine()
    {
        const auto [near, far] = connectOverLoopback();
        writer.Attach(near);
        reader.Attach(far);
        sender->AttachStream(&writer);
    }

    ~SenderLine()
    {
        sender->DetachStream();
        sender->Close();
    }

    NetFramework::CSockStream writer;
    NetFramework::CSockStream reader;
    NetFramework::CMediaStreamSender* const sender = NetFramework::CMediaStreamSender::Create();
};

class LiveSession : public testing::Test {
protected:
    LiveSession() { startLibrary(); }

    ~LiveSession() override
    {
        // Undoes reportEveryFewMilliseconds(), whose clock would otherwise carry over into the
        // next test.
        CSessionTimer::setClock(nullptr);
        // The one owner left must be the fixture itself. `source` captures `this`, not the
        // pointer, and so adds nothing to the count.
        EXPECT_EQ(camera.use_count(), 1);
        EXPECT_EQ(CStreamParser::liveCount(), 0);
    }

    static void reportEveryFewMilliseconds()
    {
        static auto* const clock = NetFramework::CNTimer::Create(4000);
        CSessionTimer::setClock(clock);
    }

    /// A session without a transport, set up for video.
    std::unique_ptr<Party> viewer(SessionPacketType type = Rtp)
    {
        auto party = std::make_unique<Party>();
        EXPECT_EQ(party->session->initDataSource(source), 0);
        party->configure(kVideo, DataDirection::Send, type, {});
        return party;
    }

    const Clip clip;
    const std::span<const CMediaFrame> video = clip.video;
    const std::shared_ptr<Camera> camera = std::make_shared<Camera>();
    MediaSourceInfo source{DataDirection::Send, DataSourceType::Live, "camera",
                           [this](const std::string&) { return camera; }};
};

TEST_F(LiveSession, CarriesPicturesAndSoundFromTheFirstKeyFrameOnInEveryForm)
{
    const auto expected = Zarvo::Test::pictureMd5s(Zarvo::Test::videoFixture({.frames = 4 * kFramesPerSecond}));
    for (const SessionPacketType type : {Rtp, ZvavOverRtp, ZvavInterleaved}) {
        SCOPED_TRACE(static_cast<int>(type));
        Link link(type);
        link.setUp(source);
        link.server.play();
        camera->push(kAudio, clip.audio);
        // Starts between key frames: pictures 20 to 24 have nothing to build on and must be
        // dropped, which leaves 25 to 99, the 75 waited for below.
        camera->push(kVideo, video.subspan(20));

        const Frames pictures = link.client.waitForFrames(kVideo, 75);
        EXPECT_EQ(Zarvo::Test::pictureMd5s(Zarvo::Test::joined(bodiesOf(pictures)), Zarvo::Test::VideoCodec::H264),
                  std::vector(expected.begin() + 25, expected.end()));
        // 75 pictures have 74 gaps of 40 ms, 2960 ms in all.
        EXPECT_EQ(pictures.back().getTimestamp() - pictures.front().getTimestamp(), 74 * 40);
        EXPECT_EQ(bodiesOf(link.client.waitForFrames(kAudio, clip.audio.size())), bodiesOf(clip.audio));
        if (type != Rtp) {
            EXPECT_EQ(bytesOf(pictures), bytesOf(video.subspan(25)));
        }
    }
}

TEST_F(LiveSession, ReportsWhatWasSentAndReceivedAndSaysByeWhenTheInputIsLost)
{
    reportEveryFewMilliseconds();
    Link link(Rtp);
    link.setUp(source);
    const TrackInfo first = link.server.play().tracks[kAudio];
    camera->push(kAudio, std::span(clip.audio).first(10));
    link.client.waitForFrames(kAudio, 10);

    // Reports keep coming, and an early one may count fewer packets, so this waits for a packet
    // count of 10. Word 1 is the sender's SSRC, word 4 the RTP time and word 6 the payload bytes.
    const Bytes sent = link.client.waitForEvent(streamEventRtcpOnReceiveMedia, kAudio,
                                                [](ByteView report) { return wordAt(report, 5) == 10; });
    EXPECT_EQ(wordAt(sent, 1), first.ssrc);
    // At the report's instant: the last sound's time stamp and the 8 kHz ticks since it was sent, here far below 1 s.
    const auto sinceLast = static_cast<int32_t>(wordAt(sent, 4) - (first.rtpTimestamp + 9 * 320));
    EXPECT_GE(sinceLast, 0);
    EXPECT_LT(sinceLast, 8000);
    EXPECT_EQ(wordAt(sent, 6), 10 * 320);

    // waitForEvent() takes a plain function pointer, so its lambda can capture nothing; a static
    // can be read without capture.
    static uint16_t lastSequence;
    lastSequence = first.sequence + 9;
    const Bytes received = link.server.waitForEvent(streamEventRtcpOnSendMedia, kAudio,
                                                    [](ByteView report) { return wordAt(report, 4) == lastSequence; });
    EXPECT_EQ(wordAt(received, 2), first.ssrc);
    EXPECT_EQ(wordAt(received, 3), 0);

    camera->raise(streamEventException);
    camera->raise(5);
    for (const int index : {kVideo, kAudio})
        EXPECT_EQ(asText(link.client.waitForEvent(streamEventReceiveRtcpBYE, index)), "receive rtcp bye packet");
    // 0 and 12 stem from setting up, as a viewer that has not played yet has them too; what the
    // raised events bring comes after.
    EXPECT_THAT(link.server.heard.get().sourceEvents, ElementsAre(0, 12, 4, streamEventInitSdpFailed));
}

TEST_F(LiveSession, ViewersShareOneStreamThatEndsWithTheLast)
{
    auto first = viewer();
    first->play();
    first->play();
    // The first play starts the camera; playing again while it runs asks for a key frame and
    // neither enables nor starts it anew.
    EXPECT_EQ(camera->takeCalls(), "enable 0; start; key frame; ");

    // The second is between setting up and playing when the first leaves.
    auto second = viewer();
    EXPECT_THAT(second->heard.get().sourceEvents, ElementsAre(0, 12));
    first.reset();
    second->session->setParameter(SessionParameter::ByteStatistics, 1);
    second->play();
    camera->push(kVideo, video.first(1));
    EXPECT_GT(second->session->getParameter().bytesSent, video[0].size() / 2);
    // Reading the count also clears it, so a second look finds 0.
    EXPECT_EQ(second->session->getParameter().bytesSent, 0);
    // The first viewer's leaving disables the track but does not stop the camera, because the
    // second still holds the stream. That one's play therefore needs no start.
    EXPECT_EQ(camera->takeCalls(), "disable 0; enable 0; key frame; ");

    EXPECT_EQ(second->session->stopMedia(kMaxMediaCount), -1);
    EXPECT_EQ(second->session->stopMedia(kVideo), 0);
    EXPECT_EQ(camera->takeCalls(), "disable 0; stop; ");
    second.reset();
    EXPECT_EQ(camera->takeCalls(), "deinit; ");
}

TEST_F(LiveSession, ASourceThatCouldNotBeMadeFailsEveryoneAndIsTriedAgain)
{
    Party first;
    Party meanwhile;
    Party later;
    MediaSourceInfo unknown = source;
    // The camera's maker is still running when `meanwhile` asks for the same id. Its own `source`
    // could make a camera, yet it joins the attempt under way: it gets 0 now and the failure event
    // once this returns null.
    unknown.liveCreateProc = [&](const std::string&) {
        EXPECT_EQ(meanwhile.session->initDataSource(source), 0);
        return nullptr;
    };
    EXPECT_EQ(first.session->initDataSource(unknown), -1);
    EXPECT_THAT(meanwhile.heard.get().sourceEvents, ElementsAre(streamEventInitSdpFailed));

    unknown.liveCreateProc = [](const std::string&) { return nullptr; };
    EXPECT_EQ(later.session->initDataSource(unknown), -1);
    EXPECT_THAT(viewer()->heard.get().sourceEvents, ElementsAre(0, 12));
}

TEST_F(LiveSession, AViewerWithASenderLeavesTheOthersTheirFrames)
{
    for (const SessionPacketType type : {Zvav, ZvavInterleaved}) {
        // Declared first, hence destroyed last: the session that sends through `line.sender` is
        // gone by the time that is closed.
        SenderLine line;

        auto withSender = viewer(type);
        withSender->transport = CTransportChannelInterleave::create();
        withSender->session->init(withSender->transport, line.sender);
        withSender->play();
        auto other = viewer(type);
        int framesOut = 0;
        // Without a transport, frames go to this callback. The count is read straight after
        // push(), so delivery has to happen within that call.
        other->session->startStreaming([&](int, const CMediaFrame&) { ++framesOut; });
        camera->push(kVideo, video.first(1));
        EXPECT_EQ(framesOut, 1);

        const size_t prefixSize = type == Zvav ? 0 : 6;
        Bytes wire(prefixSize + video[0].size());
        size_t filled = 0;
        ASSERT_TRUE(Zarvo::Test::eventually([&] {
            filled += std::max(line.reader.Recv(MutableByteView(wire).subspan(filled)), 0);
            return filled == wire.size();
        }));
        EXPECT_EQ(copyOf(ByteView(wire).subspan(prefixSize)), copyOf(video[0].bytes()));
    }
}

TEST_F(LiveSession, ReportsTakeTheRoadOfTheFramesAndAByeWaitsForNoFurtherFrame)
{
    for (const bool senderComesLate : {false, true}) {
        SenderLine line;
        Link link(Rtp);
        link.setUp(source);
        // A sender given after play comes too late: the session already sends through its
        // transport and stays with it, even when played again.
        if (senderComesLate)
            link.server.play();
        link.server.session->init(link.server.transport, line.sender);
        link.server.play();
        // No frame has been pushed, so the BYE has to go out without one.
        camera->raise(streamEventPlaybackOver);

        Bytes wire;
        const auto senderSaidBye = [&] {
            std::array<uint8_t, 2048> room{};
            append(wire, ByteView(room).first(std::max(line.reader.Recv(room), 0)));
            return asText(wire).find("End of Stream") != std::string_view::npos;
        };
        if (senderComesLate) {
            link.client.waitForEvent(streamEventReceiveRtcpBYE, kVideo);
            EXPECT_FALSE(senderSaidBye());
        } else {
            EXPECT_TRUE(Zarvo::Test::eventually(senderSaidBye));
        }
    }
}

TEST_F(LiveSession, TalkPassesThroughTheAdapterThatAlsoServesReception)
{
    const auto microphone = std::make_shared<Camera>();
    microphone->selectionMode = kSelectMediaByOrder;
    Link link(ZvavOverRtp);
    source.direction = DataDirection::Both;
    ASSERT_EQ(link.server.session->initDataSource(source), 0);
    ASSERT_EQ(link.client.session->initDataSource(
                  {DataDirection::Both, DataSourceType::Live, "talk", [&](const std::string&) { return microphone; }}),
              0);
    link.server.configure(kAudio, DataDirection::Send, link.type, {});
    link.server.configure(kTalk, DataDirection::Receive, link.type, {kSdp, 0});
    link.client.configure(kAudio, DataDirection::Receive, link.type, peerDescription());
    link.client.configure(kTalk, DataDirection::Send, link.type, {});
    // The adapter sits at the client, so sound is scrambled after it arrives and talk before it
    // leaves, each body once. It has a single place for its output, so the session must not let
    // one direction in between the other's input and output.
    ASSERT_EQ(link.client.session->setMediaAdapter(std::make_shared<ScramblingAdapter>()), 0);
    for (Party* party : {&link.client, &link.server}) {
        party->collectFrames();
        party->play();
    }

    const Clip spoken;
    const std::jthread talker([&] { microphone->push(kTalk, spoken.audio); });
    camera->push(kAudio, clip.audio);

    auto scrambled = bodiesOf(clip.audio);
    for (Bytes& body : scrambled)
        std::ranges::for_each(body, [](uint8_t& byte) { byte ^= 0x55; });
    EXPECT_EQ(bodiesOf(link.server.waitForFrames(kTalk, scrambled.size())), scrambled);
    EXPECT_EQ(bodiesOf(link.client.waitForFrames(kAudio, scrambled.size())), scrambled);
}

TEST_F(LiveSession, StoppingWaitsForADeliveryUnlessItComesFromInsideOne)
{
    for (const bool fromInside : {false, true}) {
        Watched<int> calls;
        Watched<bool> mayReturn;
        std::atomic<bool> returned = false;
        Link link(Rtp);
        link.setUp(source);
        CMediaSession& client = *link.client.session;
        client.detachDataProc(Zvav);
        client.attachDataProc(Zvav, [&](int, const CMediaFrame&) {
            // A stop from inside a delivery must not wait for that delivery, or it would wait for
            // itself. Counting comes after it, so a count of 1 shows that it returned.
            if (fromInside)
                client.stopMedia(kAllMedia);
            calls.update([](int& count) { ++count; });
            EXPECT_TRUE(mayReturn.waitFor(true));
            returned = true;
        });
        link.server.play();
        camera->push(kVideo, video.first(10));
        ASSERT_TRUE(calls.waitFor(1));

        // `returned` is read after stopMedia() is done, so the result is true only if the stop
        // outlasted the callback.
        auto stopping = std::async(std::launch::async, [&] { return client.stopMedia(kAllMedia) == 0 && returned; });
        EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        mayReturn.set(true);
        EXPECT_TRUE(stopping.get());
        // From inside, the stop fell in the first delivery, so no second may follow. From outside,
        // the count is taken once the stop is done.
        const int atStop = fromInside ? 1 : calls.get();
        link.client.transport->stopAndWait();
        EXPECT_EQ(calls.get(), atStop);
    }
}

TEST_F(LiveSession, AnObserverMayStopItsSessionFromASourceEvent)
{
    struct Leaver : Party {
        using Party::onEvent;
        int onEvent(int event, StreamEventInfo* /*info*/) override
        {
            return event == streamEventException ? session->stopMedia(kAllMedia) : 0;
        }
    } party;
    ASSERT_EQ(party.session->initDataSource(source), 0);
    party.configure(kVideo, DataDirection::Send, Rtp, {});
    party.play();
    camera->raise(streamEventException);
    EXPECT_EQ(camera->takeCalls(), "enable 0; start; disable 0; stop; ");
}

TEST_F(LiveSession, ViewersComeAndGoWhileFramesAndReportsFlow)
{
    reportEveryFewMilliseconds();
    const auto anchor = viewer();
    anchor->play();
    const auto pump = [&](int index, const Frames& frames) {
        return std::jthread([&, index](const std::stop_token& token) {
            for (size_t next = 0; !token.stop_requested(); ++next) {
                const CMediaFrame& original = frames[next % frames.size()];
                CMediaFrame frame = CMediaFrame::copyOf(original.bytes());
                // copyOf() is given the bytes alone; the attributes, such as the frame type
                // checked below, have to be brought over separately.
                frame.copyAttributes(original);
                camera->push(index, {&frame, 1});
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    };
    const std::jthread pictures = pump(kVideo, clip.video);
    const std::jthread sound = pump(kAudio, clip.audio);

    // Declared last and so joined first: frames keep flowing until the last visit is over, then
    // the pumps are told to stop, then the anchor goes.
    std::vector<std::jthread> visitors;
    for (const SessionPacketType type : {Rtp, Rtp, ZvavOverRtp, ZvavInterleaved}) {
        visitors.emplace_back([&, type] {
            for (int visit = 0; visit < 8; ++visit) {
                Link link(type);
                link.setUp(source);
                link.server.play();
                EXPECT_EQ(link.client.waitForFrames(kVideo, 2).at(0).frame_type(), 'I');
                // Visits 0, 2, 4 and 6 take the transport away under a session that is still
                // sending; the others leave in the usual order, session first.
                if (visit % 2 == 0)
                    link.server.transport->destroy();
            }
        });
    }
}

} // namespace
} // namespace Zarvo::StreamSvr
