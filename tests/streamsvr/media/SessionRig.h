// Sources that a test drives, and a sending and a receiving session joined by a TCP connection on loopback.
#pragma once

#include "streamsvr/media/MediaSession.h"
#include "streamsvr/transport/TransportChannelInterleave.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <map>

namespace Zarvo::StreamSvr {

using Frames = std::vector<CMediaFrame>;
using Test::Watched;

constexpr int kVideo = 0;
constexpr int kAudio = 1;
constexpr int kTalk = 2;
constexpr int kFramesPerSecond = 25;

/// H.264, G.711 and a G.711 back channel.
extern const std::string kSdp;

/// Starts the reactor, registers the transformats and quiets the log.
void startLibrary();

/// `kSdp` as a client holds it.
StreamEventInfo peerDescription();

/// Four seconds of ZVAV frames, with a key frame at the start of each second.
struct Clip {
    Clip();

    Frames video;
    Frames audio;
};

/// What ZVAV frames carry.
std::vector<Bytes> bodiesOf(std::span<const CMediaFrame> frames);

/// Changes every byte of a frame's body, and refuses frames while `failing` is set.
class ScramblingAdapter final : public IMediaAdapter {
public:
    int input(int mediaIndex, const CMediaFrame& in) override;
    int output(int mediaIndex, CMediaFrame& out) override;
    void destroy() override { delete this; }

    bool failing = false;

private:
    CMediaFrame m_output;
};

/// Announces `kSdp` from inside `init`, and notes the calls that it gets.
template <class Interface>
class TestSource : public Interface {
public:
    int init(const StreamEventProc& proc) override
    {
        m_eventProc = proc;
        raise(streamEventInitSdpSuccess);
        raise(streamEventSourceReady);
        return 0;
    }

    int start(const DataProc& proc) override
    {
        m_frameProc.set(proc);
        return note("start");
    }

    void stop() override { note("stop"); }
    int enableMedia(int index) override { return note("enable " + std::to_string(index)); }
    int disableMedia(int index) override { return note("disable " + std::to_string(index)); }
    SessionPacketType getPacketType() override { return SessionPacketType::Zvav; }

    void raise(int event)
    {
        StreamEventInfo info(kSdp, 0);
        info.kind = selectionMode;
        m_eventProc(event, &info);
    }

    void push(int index, std::span<const CMediaFrame> frames)
    {
        const DataProc proc = m_frameProc.get();
        for (const CMediaFrame& frame : frames)
            proc(index, frame);
    }

    /// The calls since the last look, each followed by "; ".
    std::string takeCalls()
    {
        std::string taken;
        m_calls.update([&](std::string& calls) { taken.swap(calls); });
        return taken;
    }

    int selectionMode = kSelectMediaByControl;

protected:
    int note(const std::string& call)
    {
        m_calls.update([&](std::string& calls) { calls += call + "; "; });
        return 0;
    }

private:
    StreamEventProc m_eventProc;
    Watched<DataProc> m_frameProc;
    Watched<std::string> m_calls;
};

class Camera final : public TestSource<ILiveStreamSource> {
public:
    int setIFrame() override { return note("key frame"); }
    void deinit() override { note("deinit"); }
};

/// A session with what it has reported and received.
struct Party : IMediaEventObserver {
    struct Heard {
        std::vector<int> sourceEvents;
        std::multimap<int, EventParameter> transportEvents;
        std::array<Frames, kMaxMediaCount> frames;
    };

    ~Party() override;

    int onEvent(int event, StreamEventInfo* info) override;
    int onEvent(int event, EventParameter* parameter) override;

    /// Returns the track's SSRC.
    uint32_t configure(int index, DataDirection direction, SessionPacketType type, const StreamEventInfo& description);
    void collectFrames();
    MediaPlayResponse play(const MediaPlayInfo& info = {});

    /// All that the track has received, once that is at least `count`.
    Frames waitForFrames(int index, size_t count) const;
    /// The description of the first such event on the track that meets the condition.
    Bytes waitForEvent(int event, int index, bool (*condition)(ByteView) = nullptr) const;

    Watched<Heard> heard;
    std::shared_ptr<CTransportChannelInterleave> transport;
    std::unique_ptr<CMediaSession> session = std::make_unique<CMediaSession>(this);
};

/// Both ends of a new connection.
std::pair<int, int> connectOverLoopback();

/// A server that sends video and audio, and the client that receives them.
struct Link {
    explicit Link(SessionPacketType packetType);

    /// Sets both sides up; the client plays, the server not yet.
    void setUp(const MediaSourceInfo& source);

    SessionPacketType type;
    uint32_t videoSsrc = 0;
    Party client;
    Party server;
};

} // namespace Zarvo::StreamSvr
