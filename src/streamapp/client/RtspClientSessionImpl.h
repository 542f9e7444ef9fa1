#pragma once

#include "netframework/NetHandler.h"
#include "netframework/SockStream.h"
#include "streamapp/auth/RtspClientAuth.h"
#include "streamapp/client/RtspClientSession.h"
#include "streamapp/rtsp/ClientStateMachine.h"
#include "streamapp/rtsp/RtspParser.h"
#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamsvr/media/MediaSession.h"
#include "streamsvr/transport/TransportChannelInterleave.h"

#include <set>

namespace Zarvo::StreamApp {

class COnvifTalkStreamSource;
class CSessionAliveTimer;

/// The dialogue of a client session; a derived class says how the media travel. See CRtspClientSession for callers.
///
/// One mutex guards the dialogue, and every private operation needs it unless it says otherwise. A frame callback may
/// call the session, so nothing that waits for one is done under the mutex: the media session's sink is reached through
/// `unlocked`, and channels and media sessions are only put aside, to be ended on a reactor thread.
class CRtspClientSessionImpl : public CRtspClientSession,
                               protected NetFramework::CNetHandler,
                               private IRtspClientDialogue,
                               private StreamSvr::IMediaEventObserver {
public:
    ~CRtspClientSessionImpl() override;

    int id() const override { return GetID(); }
    void setPacketType(RtspPacketType type) override;
    void enableBackChannel() override;
    void setEncryptInfo(const StreamClientEncryptInfo& info) override;
    void setReceiveBuffers(int udp, int connection) override;
    void SetAuthrization(std::string_view user, std::string_view password) override;
    int addHeader(std::string_view name, std::string_view value, RtspMethod method) override;
    int Init(std::string_view url, int ownerId, int socket, const MessageObserver& observer) override;
    int getMediaCount() const override;
    RtspMediaInfo getMediaInfo(int index) const override;
    int setFrameCallback(StreamSvr::SessionPacketType type, const StreamSvr::DataProc& callback) override;
    int stopFrameCallback(StreamSvr::SessionPacketType type) override;
    int setupMedia(int index) override;
    void setPlayRange(const RtspRange& range, double speed, bool useScale) override;
    int Play() override;
    void pause() override;
    bool force_iframe() override;
    uint32_t send_command(RtspMethod method) override;
    int send_data(StreamSvr::CMediaFrame frame) override;
    void close() override;

protected:
    using Adapter = std::shared_ptr<StreamSvr::IMediaAdapter>;
    using Channel = std::shared_ptr<StreamSvr::CTransportChannel>;

    explicit CRtspClientSessionImpl(TransportProtocol protocol);

    // What a transport supplies. All of it runs under the mutex.
    /// Fills in the channels or ports that a SETUP is to ask for.
    virtual bool set_setup_info(RtspSetupRequest& setup) = 0;
    virtual void on_trans_chn_create() {}
    virtual bool on_describe_rsp() { return true; }
    virtual void on_setup_rsp(const RtspSetupReply& reply) = 0;
    virtual void setMediaAdapter(const Adapter& adapter) = 0;
    /// Closes the transport's own sockets, and gives up its own channel if it has one.
    virtual Channel releaseTransport() { return nullptr; }

    /// Needs no lock.
    void fail(RtspClientError error);

    /// Runs `work` with the mutex released. False when the dialogue was closed or begun anew meanwhile.
    template <typename Work>
    bool unlocked(Work work)
    {
        const unsigned dialogue = m_dialogue;
        m_mutex.unlock();
        work();
        m_mutex.lock();
        return dialogue == m_dialogue;
    }

    const TransportProtocol m_protocol;

    mutable std::mutex m_mutex;
    RtspInfo m_info;
    StreamSvr::CSdpParser m_sdp;
    std::optional<RtspPacketType> m_packetType; ///< The description decides, unless the owner has.
    std::shared_ptr<StreamSvr::CTransportChannelInterleave> m_channel;
    std::shared_ptr<StreamSvr::CMediaSession> m_media;
    NetFramework::CSockAddrStorage m_server;
    int m_udpReceiveBuffer = 0;

private:
    friend class CRtspClientSession;

    /// What a dialogue that is over has left behind.
    struct Remains {
        std::array<Channel, 2> channels;
        std::shared_ptr<StreamSvr::CMediaSession> media;
    };

    /// What a PLAY asks for.
    struct PlayRange {
        RtspRange range;
        double scale = 1.0;
        bool useScale = false;
    };

    /// A pause, or a play, that waits for the answer to the first PLAY.
    struct Deferred {
        bool pause = false;
        PlayRange play;
    };

    /// How far the present dialogue has come.
    struct Progress {
        bool described = false;
        bool playSent = false;
        bool mediaStarted = false; ///< The first PLAY has been answered.
        int authRetries = 0;
        RtspMethod challengedMethod = RtspMethod::Response;
        int talkIndex = StreamSvr::kNoMedia;
        std::shared_ptr<COnvifTalkStreamSource> talkSource;
    };

    // Beginning and ending: RtspClientSessionImpl.cpp.
    bool beginDialogue(std::string_view url, int socket);
    bool init_client_request(std::string_view url);
    bool connect();
    bool create_trans_channel(int socket);
    bool dropConnectingSocket(int socket);
    void endDialogue();
    void close_session();
    int handle_output(int socket) override;
    int handle_output_timeout(int socket) override;
    int handle_exception(int socket) override;
    int handle_message(int fromId, int message, int code) override;
    int handle_close(CNetHandler* self) override;
    /// Needs no lock.
    void notify_owner(RtspClientMsg message, int code = 0);
    std::string loggableUrl() const;

    // Requests and timers: RtspClientRequests.cpp.
    void SendFirstCmd();
    uint32_t queueRequest(RtspMethod method);
    void SendRequest(uint32_t cseq, RtspMethod method) override;
    bool authorize(RtspMethod method, std::string& request);
    int send_setup_request(int index);
    int sendPlay(const PlayRange& play);
    bool isPastTheEnd(const RtspRange& range) const;
    void sendPause();
    void playDeferred();
    void startKeepAlive();
    /// These take the mutex.
    void message_alive();
    void keep_alive();
    /// Needs no lock.
    void noteActivity();

    // What the server sends: RtspClientReplies.cpp.
    void recv_rtsp_msg(std::string_view text);
    void answerChallenge(uint32_t cseq, std::string_view reply);
    bool get_auth(uint32_t cseq, RtspMethod method);
    void handleServerRequest(const RtspPreParseInfo& message, std::string_view text);
    void handleNotice(std::string_view body);
    void handleReply(uint32_t cseq, int status, RtspMethod method, std::string_view reply) override;
    void dropRequest(uint32_t cseq, RtspMethod method) override;
    void redirect();
    void deal_describe_rsp();
    void deal_play_rsp();
    void pausePlay(bool tellOwner);
    void deal_teardown_rsp();

    // The media: RtspClientMedia.cpp.
    bool create_media();
    bool choosePacketType();
    void deal_setup_rsp(uint32_t cseq);
    StreamSvr::MediaConfigInfo mediaConfigFor(const RtspSetupReply& reply) const;
    bool startMedia();
    bool startDecryption();
    /// These take the mutex, or need none.
    std::shared_ptr<StreamSvr::CMediaSession> currentMedia() const;
    std::shared_ptr<StreamSvr::ILiveStreamSource> create_talk_source();
    int onEvent(int event, StreamSvr::StreamEventInfo* info) override;
    int onEvent(int event, StreamSvr::EventParameter* parameter) override;

    std::shared_ptr<CRtspClientSessionImpl> m_self; ///< Until handle_close.
    std::mutex m_ownerMutex;
    std::atomic<int> m_ownerId = 0; ///< 0: nobody is told any more.
    std::atomic<uint64_t> m_lastActivityMs = 0;
    /// Set by every frame that reaches the owner, and cleared by the watchdog's ticks while the server should send.
    std::shared_ptr<std::atomic<bool>> m_framesSeen = std::make_shared<std::atomic<bool>>(false);
    bool m_ownerTakesFrames = false;
    bool m_awaitingFrames = false; ///< From the answer to PLAY to that to PAUSE, or to the end of the recording.

    // The owner's settings.
    std::optional<RtspPacketType> m_forcedPacketType;
    bool m_backChannel = false;
    std::optional<StreamClientEncryptInfo> m_encryptInfo;
    int m_connectionReceiveBuffer = 0;
    MessageObserver m_observer;

    bool m_closed = false;
    unsigned m_dialogue = 0; ///< Counts the ends of dialogues, so that work for an earlier one can tell.
    int m_redirects = 0;
    Progress m_progress;
    PlayRange m_nextPlay;
    std::vector<Deferred> m_deferred;
    std::set<uint32_t> m_quietPauses; ///< Sent for a seek past the end, and not the owner's to hear of.
    CClientStateMachine m_stateMachine{*this};
    CRtspParser m_parser;
    RtspClientAuth m_auth;
    std::string m_host; ///< The server of the dialogue, as its URL names it.
    RtspUrlInfo m_urlInfo;
    NetFramework::CSockStream m_connectingSocket;

    CSessionAliveTimer* m_watchdog = nullptr;
    CSessionAliveTimer* m_keepAlive = nullptr;
    int m_aliveSeconds = 0;

    std::vector<Remains> m_remains;
    std::set<int> m_awaitedHandlers; ///< Those that may still call: the timers, and the session until it is closed.
};

} // namespace Zarvo::StreamApp
