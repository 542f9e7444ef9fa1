#pragma once

#include "streamsvr/media/CallGate.h"
#include "streamsvr/media/MediaSession.h"
#include "streamsvr/media/RtcpParser.h"
#include "streamsvr/media/data/DataSink.h"
#include "streamsvr/media/data/DataSource.h"
#include "streamsvr/util/FrameState.h"

namespace Zarvo::StreamSvr {

class CSessionTimer;

/// The working part of a `CMediaSession`, which has the rules for callers.
///
/// The transport keeps it alive through its callback, and with it the frame statistics that the transport points to.
/// Every callback passes the gate first, so all of them fall silent once the session has stopped.
class CMediaSessionImpl final : public std::enable_shared_from_this<CMediaSessionImpl>, private IMediaEventObserver {
public:
    static std::shared_ptr<CMediaSessionImpl> create(IMediaEventObserver* observer);

    explicit CMediaSessionImpl(IMediaEventObserver* observer) : m_observer(observer), m_frameState(this) {}

    int init(const std::shared_ptr<CTransportChannel>& transport, NetFramework::CMediaStreamSender* sender);
    int initDataSource(const MediaSourceInfo& info);
    int configMedia(const MediaConfigInfo& config, MediaConfigResult& result);
    int playMedia(const MediaPlayInfo& play, MediaPlayResponse& response);
    int getPlayResponseInfo(const MediaPlayInfo& play, MediaPlayResponse& response);
    int startStreaming(const DataProc& frameOut, const StartNotice& begun = {});
    bool holdsStart() const;
    int getStartInfo(MediaPlayResponse& response);
    void releaseFrames();
    int pauseMedia();
    int stopMedia(int mediaIndex);
    int attachDataProc(SessionPacketType dstPacketType, const DataProc& proc);
    int detachDataProc(SessionPacketType dstPacketType);
    int setParameter(SessionParameter key, int value);
    SessionFlow getParameter();
    int setMediaAdapter(const SharedMediaAdapter& adapter);
    /// Stops, and ends the sink and the source.
    void close();

private:
    struct Track {
        bool configured = false;
        DataDirection direction = DataDirection::None;
        int rtpChannel = -1;
        int rtcpChannel = -1;
    };

    /// What the owner has set up. Operations work on a copy, so that the mutex is never held in a call to others.
    struct Setup {
        DataDirection direction = DataDirection::None;
        DataSourceType sourceType = DataSourceType::None;
        SessionPacketType packetType = SessionPacketType::None;
        bool needRtcp = true;
        std::array<Track, kMaxMediaCount> tracks;
        NetFramework::CMediaStreamSender* sender = nullptr;
        std::shared_ptr<CDataSource> source; ///< Null again once it is released.
        std::shared_ptr<CDataSink> sink;
    };

    /// Where a viewer goes once its frames are let through.
    struct Outgoing {
        DataProc frameOut;
        std::shared_ptr<CTransportChannel> transport;
        int channel = -1;
    };

    /// Where a track's frames began for this viewer, as RTP-Info gives it.
    struct FirstPacket {
        uint16_t sequence = 0;
        uint32_t timestamp = 0;
    };

    /// What a track has sent this viewer.
    struct SentCount {
        uint32_t packets = 0;
        uint32_t octets = 0; ///< Of payload.
    };

    /// The frames of a start that waits for the answer to its PLAY.
    enum class Hold { None, Waiting, Begun };

    struct HeldSource {
        DataSourceType type;
        std::shared_ptr<CDataSource> source;
    };

    Setup setup() const;
    /// Null, with a log line, for a session that only sends.
    std::shared_ptr<CDataSink> requireSink() const;

    // Setting up and stopping.
    int openSource(const MediaSourceInfo& info);
    void stopTrack(int index);
    void cleanup();
    void releaseSource();

    // Playing.
    bool checkPlayIndex(int mediaIndex) const;
    bool prepareTracks(const Setup& now, MediaPlayResponse& response);
    bool readTrack(const Setup& now, int index, TrackInfo& out) const;
    bool enableTrack(CDataSource& source, int index);
    void fillRange(const Setup& now, const MediaPlayInfo& play, MediaPlayResponse& response) const;

    // The callbacks.
    int onPacket(int channel, const CMediaFrame& packet);
    void onFrame(int index, const CMediaFrame& frame);
    void onSourceEvent(int event, StreamEventInfo* info);
    using IMediaEventObserver::onEvent;
    int onEvent(int event, EventParameter* parameter) override;
    bool admitFrame(int index, const CMediaFrame& frame);
    bool holdable() const;
    StartNotice holdFrame(int index, const CMediaFrame& frame);
    Outgoing outgoing(int index, const CMediaFrame& frame);
    void send(const Outgoing& out, int index, const CMediaFrame& frame);
    static void countRtp(ByteView bytes, SentCount& count);
    void raise(int event, EventParameter parameter) const;

    // RTCP.
    void startRtcpTimer();
    void onRtcp(int index, ByteView packet);
    void sendReports(bool bye);
    std::optional<TrackInfo> trackInfo(const Setup& now, int index) const;
    void sendReport(const Setup& now, int index, const TrackInfo& info, std::optional<double> instantMs, bool bye);
    CMediaFrame buildReport(int index, const Track& track, const TrackInfo& info, uint32_t rtpTime, bool bye);

    IMediaEventObserver* const m_observer;
    CFrameState m_frameState;
    CallGate m_gate;
    // Made once, since a source tells its procedures apart by their identity.
    DataProc m_sendProc;
    StreamEventProc m_eventProc;

    /// Guards all that follows. Nothing that waits or calls back is done under it, and no lock of the sink, the
    /// source or the timer is taken.
    mutable std::mutex m_mutex;
    Setup m_setup;
    std::shared_ptr<CTransportChannel> m_transport;
    std::vector<HeldSource> m_heldSources; ///< Ended by `close`, which never runs on a source's thread.
    CSessionTimer* m_rtcpTimer = nullptr;
    std::array<std::optional<CRtcpParser>, kMaxMediaCount> m_rtcpParsers;
    std::array<bool, kMaxMediaCount> m_enabled{};
    DataProc m_frameOut;
    bool m_streaming = false; ///< A source has been started, which settles whether frames go to a sender.
    bool m_keyFrameSeen = false;
    bool m_describesPictures = false; ///< By the source's latest description.
    Hold m_hold = Hold::None;
    bool m_saidBye = false;             ///< No report follows a BYE until the stream plays again (RFC 3550 6.6).
    bool m_soundAwaitsPictures = false; ///< Until the first key picture, since a start was held.
    StartNotice m_begun;
    std::vector<std::pair<int, CMediaFrame>> m_heldFrames;
    std::array<std::optional<FirstPacket>, kMaxMediaCount> m_firstPackets;
    std::array<SentCount, kMaxMediaCount> m_sent{};
    bool m_paused = false;
    double m_speed = 1; ///< Of a recording, as its latest PLAY asked.
    int m_sumVerify = 0;
    bool m_countBytes = false;
    uint64_t m_bytesSent = 0;
};

} // namespace Zarvo::StreamSvr
