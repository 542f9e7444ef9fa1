#pragma once

#include "netframework/SockDgram.h"
#include "streamapp/rtsp/RtspRspParser.h"
#include "streamapp/rtsp/ServerStateMachine.h"
#include "streamapp/server/RtspSvrConfig.h"
#include "streamapp/server/SessionLogin.h"
#include "streamapp/server/SessionSdp.h"
#include "streamapp/server/TaskQueue.h"
#include "streamsvr/media/MediaSession.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace Zarvo::StreamApp {

class CRtspMulticastChannel;
class CSessionAliveTimer;
class CSvrSessionBase;

class IRtspSessionManager {
public:
    /// Takes back a session that has ended. The manager outlives its sessions.
    virtual int collect(CSvrSessionBase* session) = 0;

protected:
    ~IRtspSessionManager() = default;
};

/// What the packets of a track are on the wire.
enum class PacketKind {
    None = -1,
    Private = 0, ///< ZVAV frames: behind a 32-bit length on TCP, inside RTP on UDP.
    Rtp = 2,
    PrivateRtp = 5, ///< ZVAV frames inside interleaved RTP.
};

/// How one track reaches the client.
struct MediaTransportEntry {
    bool isSetUp = false;
    RtspTransportKind transType = RtspTransportKind::Interleaved;
    PacketKind packetKind = PacketKind::None;
    int rtpChannel = -1;
    int rtcpChannel = -1;
    int clientRtpPort = 0; ///< On TCP, the channels that the client asked for.
    int clientRtcpPort = 0;
    uint16_t serverRtpPort = 0; ///< RTCP has the next.
    NetFramework::CSockDgram rtpSocket;
    NetFramework::CSockDgram rtcpSocket;
};

/// The device's side of one RTSP session, whatever carries it: answers each request in turn, and ties the client to a
/// media session. Make it with `std::make_shared`.
///
/// Threads. One lock guards the dialogue, and requests are handled under it. Whatever else concerns the session (the
/// events of source and transport, the keep-alive check, a new setting, its own end) is queued and takes the lock on a
/// reactor thread. So the public operations never wait for the session and may come from any thread, and the session
/// may wait for its media with the lock held.
class CSvrSessionBase : public std::enable_shared_from_this<CSvrSessionBase>,
                        protected StreamSvr::IMediaEventObserver,
                        private IRtspServerDialogue {
public:
    struct Statistics {
        SessionKind kind = kLiveSession;
        uint64_t bytesSent = 0;
    };

    ~CSvrSessionBase() override;

    /// The sessions that exist, which includes those that have ended in the last few seconds.
    static int count() { return m_session_count; }

    SessionId id() const { return reinterpret_cast<SessionId>(this); }
    void kill();
    /// Has the transport follow a change of `RtspSvrConfig::enableSvc`.
    void updateAlgorithm();
    /// Ends the session if a multicast group that it has joined is no longer configured.
    void checkMulticastGroups();
    /// The count of bytes starts again with each call.
    Statistics takeStatistics();

protected:
    explicit CSvrSessionBase(IRtspSessionManager& manager);

    // For the carrier. These three need no lock.
    /// One whole message. -1 when it is refused.
    int receiveRequest(std::string_view text);
    void exitSession(bool exception);
    void onNetException(int code);

    // These need the lock.
    /// Starts the keep-alive check. False when the session has ended already.
    bool begin(const NetFramework::CSock& connection);
    /// The application's module if it makes one, else one of that type.
    static AuthModulePtr makeAuthModule(std::string_view request, AuthType type, AccountType accountType);
    bool isVod() const { return m_urlInfo.urlType == RtspUrlType::Vod; }

    // What the carrier supplies. They are called with the lock held, and answer 0 or -1.
    virtual int sendMessage(std::string_view text) = 0;
    /// Gives the track of `m_transports` a channel, and that to the media session.
    virtual int update_transport(int trackId) = 0;
    virtual int update_multicast_transport(int /*trackId*/, const MulticastInfo& /*group*/, int /*rtpChannel*/)
    {
        return -1;
    }
    virtual int setAlgorithm() = 0;
    virtual AuthModulePtr initAuthModule(std::string_view request, AccountType accountType) = 0;
    /// Ends receiving, without waiting for a callback. The derived class's destructor must wait for those.
    virtual void destroy_session() = 0;

    std::recursive_mutex m_mutex;
    std::string m_peerIp; ///< An IPv4 peer's is in the dotted form, also on an IPv6 socket.
    RtspUrlInfo m_urlInfo;
    std::array<MediaTransportEntry, StreamSvr::kMaxMediaCount> m_transports;
    std::shared_ptr<StreamSvr::CMediaSession> m_mediaSession;  ///< Set under `m_mediaSessionMutex` too.
    std::shared_ptr<CRtspMulticastChannel> m_multicastChannel; ///< The same, while the session is one of its users.
    StreamSvr::SharedMediaAdapter m_mediaAdapter;
    bool m_backChannel = false;
    bool m_layered = false;

private:
    enum class Status { Active, Exiting, NetException, Killed };
    enum class OfflineReason { None, FileOver, InternalError };

    struct MappedUrl {
        std::string url;
        StreamSvr::DataSourceType sourceType = StreamSvr::DataSourceType::None;
    };

    // Requests and replies: SvrSessionBase.cpp.
    bool refuseOverLimit(const RtspPreParseInfo& head, std::string_view text);
    int handleRequest(uint32_t cseq, int status, RtspMethod method, std::string_view text) override;
    int dispatch();
    int handleSetParameter();
    int handleTeardown();
    int answer(int status, bool closeOnError = true);
    /// Answers, ends the session and returns -1.
    int fail(int status);
    void sendResponse(uint32_t cseq, RtspMethod method, int status) override;

    // Keep-alive and the end: SvrSessionLife.cpp.
    bool isActive() const { return m_status == Status::Active; }
    /// Runs `task` later, at the soonest after `delayUs`, with the lock, unless the session has ended by then.
    void post(std::function<void()> task, int64_t delayUs = 0);
    static int keepAliveTimeout();
    void refreshKeepAlive();
    void checkKeepAlive();
    int onEvent(int event, StreamSvr::EventParameter* parameter) override;
    bool end(Status status, bool exception);
    void shutdownSession(bool exception);
    void stopMedia();
    void leaveMulticastChannel();

    // Telling the application: SvrSessionNotify.cpp.
    std::optional<SessionKind> kind() const;
    bool hasPrivateNotices() const;
    static std::string buildNotice(const std::string& text, const RtspInfo& dialogue);
    std::optional<RtspSessionEventInfo> get_rtspsession_state(RtspMethod method, int value) const;
    void notify_session_event(SessionEvent event, RtspMethod method, int value);
    void notifyState(RtspMethod method);
    void notify_rtsp_msg(std::string_view request, std::string& reply, RtspMethod method, uint32_t cseq);

    // DESCRIBE and the source's events: SvrSessionDescribe.cpp.
    std::optional<MappedUrl> mapUrl() const;
    int handleDescribe(const std::optional<MappedUrl>& mapped);
    bool createMediaSession(const MappedUrl& mapped);
    bool openSource(StreamSvr::DataSourceType sourceType);
    bool openStreamSink();
    int onEvent(int event, StreamSvr::StreamEventInfo* info) override;
    void handleSourceEvent(int event, const std::optional<StreamSvr::StreamEventInfo>& info);
    void answerDescribe(const StreamSvr::StreamEventInfo& description);
    void forgetSource();
    void handleSdpChange(const char* what, const std::optional<StreamSvr::StreamEventInfo>& info);
    void goOffline(OfflineReason reason);
    std::string logName() const;

    // SETUP: SvrSessionSetup.cpp.
    int handleSetup();
    /// These three answer an RTSP status.
    int setUpTransport(int trackId, const RtspTransport& asked, RtspTransport& reply);
    int setUpUdp(int trackId, RtspTransport& reply);
    int setUpMulticast(int trackId, RtspTransport& reply);
    bool allocRtpPortPair(MediaTransportEntry& entry) const;
    bool configureTrack(int trackId, RtspTransport& reply);

    // PLAY and PAUSE: SvrSessionPlay.cpp.
    int handlePlay();
    void pauseOnBye();
    int handlePause();
    /// Answers the PLAY of `cseq` if it still waits, and lets its frames go.
    void answerHeldPlay(uint32_t cseq);
    void fillRtpInfo(const StreamSvr::MediaPlayResponse& response);
    bool connectStreamSink();
    void updatePlaybackAdapter();
    void markEndOfReplay();

    static inline std::atomic<int> m_session_count = 0;

    IRtspSessionManager& m_manager;
    const TaskQueue::Ptr m_tasks = TaskQueue::create();
    CServerStateMachine* const m_stateMachine;
    CSessionAliveTimer* const m_aliveTimer;
    std::atomic<Status> m_status = Status::Active;
    std::atomic<uint64_t> m_lastRequestMs = 0;
    std::atomic<bool> m_awaitingSignOfLife = true;

    /// Lets the statistics reach the media session without the dialogue's lock.
    std::mutex m_mediaSessionMutex;
    bool m_countsAsTalk = false;
    std::function<void()> m_markEndOfReplay;

    // The rest is guarded by m_mutex.
    RtspInfo m_info;
    RtspMessage m_request; ///< The one being answered.
    std::string m_userAgent;
    uint16_t m_peerPort = 0;
    uint32_t m_serverCSeq = 0;
    bool m_withinLimit = false;
    SessionLogin m_login;
    StreamSvr::CSdpParser m_sdp;
    PacketKind m_packetKind = PacketKind::None; ///< Of the last SETUP.
    std::map<int, MulticastInfo> m_multicastDestinations;
    std::shared_ptr<IStreamSink> m_streamSink;
    bool m_sinkConnected = false;
    bool m_sdpReceived = false;
    bool m_sourceReady = false;
    bool m_setupPending = false; ///< A SETUP waits for the source.
    bool m_playing = false;
    std::string m_unsupportedOptions;   ///< For the `Unsupported` header of a 551 answer.
    std::optional<uint32_t> m_heldPlay; ///< The CSeq of a PLAY whose answer waits for the viewer's first packets.
    bool m_disconnectOnEncodeChange = false;
    OfflineReason m_offlineReason = OfflineReason::None;
};

/// The option tags of `Require` that the server serves: the talk session's back channel, and the replay of recordings.
inline constexpr std::string_view kBackChannelTag = "www.onvif.org/ver20/backchannel";
inline constexpr std::string_view kReplayTag = "onvif-replay";

/// Whether a header whose name contains `name` has a value that contains `value`.
bool hasHeader(const RtspHeaderList& headers, std::string_view name, std::string_view value);

} // namespace Zarvo::StreamApp
