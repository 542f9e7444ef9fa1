#pragma once

#include "netframework/NetHandler.h"
#include "streamapp/client/RtspClientSession.h"
#include "streamapp/client/StreamClientWrapper.h"
#include "streamsvr/media/CallGate.h"

namespace Zarvo::StreamApp {

/// What stands behind a handle of the flat API: owns the session, and turns its messages and frames into the two
/// callbacks. Any thread may call it. It keeps itself alive until it has been closed.
class CRtspClientWrapper final : public NetFramework::CNetHandler,
                                 public std::enable_shared_from_this<CRtspClientWrapper> {
public:
    static std::shared_ptr<CRtspClientWrapper> create(const StreamClientCallbacks& callbacks, void* user);

    void setUserAgent(std::string_view text);
    void setConnectType(std::string_view text);
    void setEncryptInfo(ByteView record);

    /// A second start begins the same session anew.
    int start(int transport, std::string_view url, int socket);
    int play(const StreamClientPlayInfo& play);
    void pause();
    void sendData(ByteView frame);
    void Close() override;

    /// Null before start and after Close.
    std::shared_ptr<CRtspClientSession> session() const;

    /// That of the last start.
    StreamClientFailure failure() const { return {m_failure, m_lastStatus}; }

private:
    CRtspClientWrapper(const StreamClientCallbacks& callbacks, void* user) : m_callbacks(callbacks), m_user(user) {}

    std::shared_ptr<CRtspClientSession> obtainSession(int transport);
    void configure(CRtspClientSession& session) const;
    void onFrame(const StreamSvr::CMediaFrame& frame);
    int handle_message(int fromId, int message, int code) override;
    int handle_close(CNetHandler* self) override;

    const StreamClientCallbacks m_callbacks;
    void* const m_user;
    StreamSvr::CallGate m_callbackGate;
    std::atomic<bool> m_played = false;
    std::atomic<int> m_failure = 0;
    std::atomic<int> m_lastStatus = 0;
    std::shared_ptr<CRtspClientWrapper> m_self;

    /// Never held in a callback, nor in a call of the session that may wait.
    mutable std::mutex m_mutex;
    std::shared_ptr<CRtspClientSession> m_client;
    bool m_stopped = false;
    std::string m_userAgent;
    std::string m_connectType;
    Bytes m_encryptRecord;
};

} // namespace Zarvo::StreamApp
