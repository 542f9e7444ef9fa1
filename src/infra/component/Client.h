#pragma once

#include "infra/CallbackList.h"
#include "infra/Time.h"
#include "infra/component/Errors.h"
#include "infra/component/ServerInfo.h"
#include "infra/component/Unknown.h"

#include <mutex>
#include <string>

namespace Zarvo::Component {

template <class I>
class TComPtr;

/// A login at one server, through which components of that server are reached. The registry makes clients, logs
/// them in and shares them between threads; give one back with `releaseComponent`, never with `release`.
class IClient : public IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "Client";

    class IFactory : public IFactoryUnknown {
    public:
        virtual IClient* create(const ServerInfo& server) = 0;
    };

    enum class Status { Created, LoggedIn, Broken };
    using StatusProc = Infra::TFunction5<void, void*, ClassID, const TComPtr<IClient>&, Status, int>;

    /// True when the link to the server is lost.
    virtual bool checkBroken() = 0;
    virtual bool login() = 0;
    virtual bool logout() = 0;
    virtual bool getClientId(int& id) const = 0;
    /// Whether the user who logged in holds a right, such as "Monitor_01".
    virtual bool checkAuthorityString(std::string_view /*right*/) { return notImplemented(); }

    virtual bool attachStatusProc(const StatusProc& proc) { return m_statusProcs.attach(proc) > 0; }
    virtual bool detachStatusProc(const StatusProc& proc) { return m_statusProcs.detach(proc, false) >= 0; }

    /// The description that the client was made for.
    bool getServerInfo(ServerInfo& server) const;

protected:
    Infra::CallbackList<StatusProc>& statusProcs() { return m_statusProcs; }

private:
    friend class CClientInstanceList;

    static constexpr int kMaxStatusProcs = 8;
    static constexpr uint64_t kIdleLimitMs = 300'000;

    void clientCreateInternal(ClassID classId, const ServerInfo& server, bool remote);
    bool clientLogin();
    void clientUpdateBroken();
    bool clientIsCreated() const { return m_status == Status::Created; }
    bool clientIsLogined() const { return m_status == Status::LoggedIn; }
    bool clientIsBroken() const { return m_status == Status::Broken; }
    bool clientIsIdle(uint64_t nowMs) const;
    bool clientGetAndMarkUsing() { return m_inUse.exchange(true); }
    bool clientIsSameAs(ClassID classId, int id) const;
    bool clientIsSameAs(ClassID classId, const ServerInfo& server) const;

    // Set before the client is shared.
    std::string m_classId;
    ServerInfo m_server;
    bool m_remote = false; ///< Made at a caller's own request rather than for a lookup.

    std::recursive_mutex m_loginMutex; ///< One login at a time.
    Infra::CTime m_loginTime;

    std::atomic<Status> m_status = Status::Created;
    std::atomic<bool> m_inUse = false;
    std::atomic<uint64_t> m_lastUseMs = 0;
    Infra::CallbackList<StatusProc> m_statusProcs{kMaxStatusProcs};
};

/// The class of client that reaches a class of component: "Rtsp" for "Rtsp.MediaRealStream".
ClassID clientClassOf(ClassID classId);

/// Notes the client as the one that this thread's next calls come through. Null changes nothing and fails.
bool setCurrentClient(IClient* client);
/// The id of that client; 0 when there never was one.
int getCurrentClientId();

} // namespace Zarvo::Component
