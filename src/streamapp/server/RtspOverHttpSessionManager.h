#pragma once

#include "streamapp/server/EndedSessions.h"
#include "streamapp/server/RtspOverHttpSession.h"

namespace Zarvo::StreamApp {

/// Pairs the GET and the POST connection of each RTSP-over-HTTP tunnel by their cookie, makes them a session, and
/// deletes that a few seconds after its end. Any thread may call it. It lives on after `stop` until all have gone.
class CRtspOverHttpSessionManager final : private NetFramework::CNetHandler, private IRtspSessionManager {
public:
    using SockPtr = CRtspOverHttpSession::SockPtr;

    static std::shared_ptr<CRtspOverHttpSessionManager> create();

    /// `data` has been read from the new connection, and holds its head. 0, or -1 when it is refused.
    int handle_http_request(std::string_view data, const SockPtr& sock);
    void updateSvcConfig(const RtspSvrConfig& previous, const RtspSvrConfig& next);
    /// With `kill` it ends the sessions. A GET that waits for its POST is left to its timeout.
    void stop(bool kill);

private:
    using SessionPtr = std::shared_ptr<CRtspOverHttpSession>;

    /// Has the one or the other.
    struct Pairing {
        SockPtr waitingGet;
        SessionPtr session;
    };
    using Pairings = std::map<std::string, Pairing>;

    CRtspOverHttpSessionManager() = default;

    int handle_input(int fd) override;
    int handle_input_timeout(int fd) override;
    int64_t handle_timeout(int timerId) override;
    int handle_close(CNetHandler* self) override;
    int collect(CSvrSessionBase* session) override;

    int acceptGet(const std::string& cookie, const SockPtr& sock);
    int acceptPost(const std::string& cookie, const SockPtr& sock, std::string_view body);
    // These need the mutex.
    Pairings::iterator findWaiting(int fd);
    void dropWaiting(Pairings::iterator entry);
    void forEachSession(void (CSvrSessionBase::*operation)());

    /// Never held while a session starts or is deleted.
    std::mutex m_mutex;
    std::shared_ptr<CRtspOverHttpSessionManager> m_self; ///< Until the reactor has let go.
    Pairings m_pairings;
    EndedSessions m_collected;
    bool m_stopping = false;
};

} // namespace Zarvo::StreamApp
