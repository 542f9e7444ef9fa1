/*
 * Builds the two ends that the session tests run between: a `Party` has a session with an optional
 * transport and records what it hears, and a `Link` joins a client and a server party over a
 * loopback TCP connection. Callbacks store frames and events in `heard`, where the test thread
 * waits for them. Link::setUp() leaves the client playing; the test starts the server itself and
 * then has the source deliver frames.
 */
#include "streamsvr/media/SessionRig.h"

#include "infra/Print.h"
#include "netframework/NetThread.h"
#include "platform/Socket.h"
#include "streamsvr/media/transformat/ServerTransformat.h"
#include "streamsvr/media/transformat/StreamParseCreater.h"
#include "streamsvr/protocol/RtspSeparator.h"
#include "streamsvr/protocol/ZVSeparator.h"
#include "streamsvr/util/LogPrinter.h"
#include "support/Files.h"
#include "support/ZvavClip.h"

#include <unistd.h>

namespace Zarvo::StreamSvr {

const std::string kSdp = "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=Test\r\nt=0 0\r\n"
                         "m=video 0 RTP/AVP 96\r\na=control:trackID=0\r\na=rtpmap:96 H264/90000\r\na=recvonly\r\n"
                         "m=audio 0 RTP/AVP 8\r\na=control:trackID=1\r\na=rtpmap:8 PCMA/8000\r\na=recvonly\r\n"
                         "m=audio 0 RTP/AVP 8\r\na=control:trackID=2\r\na=rtpmap:8 PCMA/8000\r\na=sendonly\r\n";

// Runs for each fixture and again for each Link, so starting the pool has to yield 0 on repeats
// too. On failure ASSERT_EQ returns from here, which skips the last step.
void startLibrary()
{
    CLogPrinter::instance().setLevel(LogLevel::Error);
    Infra::setPrintLevel(Infra::PrintLevel::Warn);
    ASSERT_EQ(NetFramework::StartThreadPool(4), 0);
    initStreamSvrParseCreaterComponent();
}

StreamEventInfo peerDescription()
{
    StreamEventInfo description(kSdp, 0);
    description.kind = kSelectMediaByOrder;
    return description;
}

Clip::Clip()
{
    const Test::ClipOptions options{.video = {.frames = 4 * kFramesPerSecond},
                                    .alaw = Test::readFile(Test::toneFixture("alaw", 8000, 4))};
    for (const Bytes& bytes : Test::zvavFrames(options)) {
        const auto header = MediaBase::parseZVAVHeader(bytes).value();
        CMediaFrame frame = CMediaFrame::copyOf(bytes);
        frame.setFrameType(header.isKeyPicture() ? 'I' : header.isVideo() ? 'P' : 'A');
        frame.setTimestamp(1'000'000 + header.timestamp);
        frame.setSequence(static_cast<int>(header.sequence));
        (header.isVideo() ? video : audio).push_back(frame);
    }
}

std::vector<Bytes> bodiesOf(std::span<const CMediaFrame> frames)
{
    std::vector<Bytes> bodies;
    for (const CMediaFrame& frame : frames)
        bodies.push_back(copyOf(MediaBase::parseZVAVFrame(frame.bytes()).value().body));
    return bodies;
}

int ScramblingAdapter::input(int /*mediaIndex*/, const CMediaFrame& in)
{
    if (failing)
        return kFailed;
    // Works on a copy, so that others who hold the incoming frame keep it intact. The header stays
    // as it is and still parses; a body byte 0xD5 becomes 0x80, and a second pass would undo it.
    m_output = CMediaFrame::copyOf(in.bytes());
    const auto frame = MediaBase::parseZVAVFrame(in.bytes()).value();
    for (uint8_t& byte : MutableByteView(m_output.getBuffer() + frame.header.bodyOffset(), frame.body.size()))
        byte ^= 0x55;
    return kOutputReady;
}

int ScramblingAdapter::output(int /*mediaIndex*/, CMediaFrame& out)
{
    // Takes the frame out, so a second call without new input finds nothing and returns -1.
    out = std::exchange(m_output, {});
    return out.valid() ? 1 : -1;
}

// Members are destroyed after this body, so callbacks that arrive during the shutdown still find
// `heard`.
Party::~Party()
{
    // The session goes first, while its transport may still be delivering.
    session.reset();
    if (transport)
        transport->destroy();
}

int Party::onEvent(int event, StreamEventInfo* /*info*/)
{
    heard.update([&](Heard& all) { all.sourceEvents.push_back(event); });
    return 0;
}

int Party::onEvent(int event, EventParameter* parameter)
{
    // A missing parameter is stored as an empty one; events of one kind are kept side by side, for
    // waitForEvent() to go through.
    heard.update([&](Heard& all) { all.transportEvents.emplace(event, parameter ? *parameter : EventParameter()); });
    return 0;
}

// Track 1 gets channels 2 and 3, for RTP and RTCP. They are registered with the transport here, so
// that must be set before this is called.
uint32_t Party::configure(int index, DataDirection direction, SessionPacketType type,
                          const StreamEventInfo& description)
{
    const MediaConfigInfo config{
        index,       direction,  2 * index, 2 * index + 1, type, 1460, createServerTransformat, createServerTransformat,
        description, isRtp(type)};
    MediaConfigResult result;
    EXPECT_EQ(session->configMedia(config, result), 0);
    if (transport) {
        transport->addInterleaveChannel(config.rtpChannel);
        transport->addInterleaveChannel(config.rtcpChannel);
    }
    return result.ssrc;
}

void Party::collectFrames()
{
    const auto collect = [this](int index, const CMediaFrame& frame) {
        heard.update([&](Heard& all) { all.frames.at(index).push_back(frame); });
    };
    EXPECT_EQ(session->attachDataProc(SessionPacketType::Zvav, collect), 0);
}

MediaPlayResponse Party::play(const MediaPlayInfo& info)
{
    MediaPlayResponse response;
    EXPECT_EQ(session->playMedia(info, response), 0);
    EXPECT_EQ(session->startStreaming(), 0);
    return response;
}

// Returns all frames so far, which may be more than `count`. If the wait fails, the test is marked
// as failed but goes on, and there may be fewer.
Frames Party::waitForFrames(int index, size_t count) const
{
    EXPECT_TRUE(heard.waitUntil([&](const Heard& all) { return all.frames.at(index).size() >= count; }));
    return heard.get().frames.at(index);
}

// Earlier events count as well, so the event may come before or after the call. Without a match
// the test is marked as failed and the result is the last description looked at, or empty.
Bytes Party::waitForEvent(int event, int index, bool (*condition)(ByteView)) const
{
    Bytes found;
    EXPECT_TRUE(heard.waitUntil([&](const Heard& all) {
        for (auto [entry, end] = all.transportEvents.equal_range(event); entry != end; ++entry) {
            found = copyOf(asBytes(entry->second.description));
            if (entry->second.type == index && (!condition || condition(found)))
                return true;
        }
        return false;
    }));
    return found;
}

std::pair<int, int> connectOverLoopback()
{
    const int listener = Platform::openSocket(AF_INET, SOCK_STREAM);
    Platform::SocketAddress address = Platform::resolveHost("127.0.0.1", AF_INET).value();
    EXPECT_EQ(::bind(listener, &address.any, address.length()), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    // Reads back the port that the listener was given, for connect() to use.
    address = Platform::localAddress(listener).value();
    const int near = Platform::openSocket(AF_INET, SOCK_STREAM);
    // Succeeds before the accept, as the system completes connections for a listening socket; so
    // one thread can open both ends.
    EXPECT_EQ(::connect(near, &address.any, address.length()), 0);
    const int far = Platform::acceptConnection(listener, address);
    ::close(listener);
    return {near, far};
}

Link::Link(SessionPacketType packetType) : type(packetType)
{
    startLibrary();
    const auto [near, far] = connectOverLoopback();
    for (const auto& [party, socket] : {std::pair(&client, near), std::pair(&server, far)}) {
        party->transport = CTransportChannelInterleave::create();
        EXPECT_EQ(party->transport->setInterleaveChannelSock(socket, true), 0);
        party->transport->setExceptionCallback([](int) { return 0; });
        EXPECT_EQ(party->session->init(party->transport), 0);
        party->transport->setOption("TransportRtpPacketOptimizing", type == SessionPacketType::Rtp);
        if (type == SessionPacketType::ZvavInterleaved)
            party->transport->setStreamSeparator(std::make_shared<CZVSeparator>());
        else
            party->transport->setStreamSeparator(std::make_shared<CRtspSeparator>());
    }
}

void Link::setUp(const MediaSourceInfo& source)
{
    ASSERT_EQ(server.session->initDataSource(source), 0);
    ASSERT_EQ(client.session->initDataSource({.direction = DataDirection::Receive}), 0);
    // Attached before the client plays, so that the first frame is not missed.
    client.collectFrames();
    videoSsrc = server.configure(kVideo, DataDirection::Send, type, {});
    server.configure(kAudio, DataDirection::Send, type, {});
    for (const int index : {kVideo, kAudio})
        client.configure(index, DataDirection::Receive, type, peerDescription());
    client.play();
}

} // namespace Zarvo::StreamSvr
