#pragma once

#include "infra/component/Unknown.h"
#include "netframework/Sock.h"
#include "streamapp/server/ConnectAttr.h"
#include "streamapp/server/ServerSettings.h"

#include <json/forwards.h>

namespace Zarvo::StreamApp {

/// The RTSP server, as a device application sees it: one component for the process. See docs/server.md.
/// Any thread may call it, and the reactor must be running. Numbers are 0 or -1 unless said otherwise.
class IStreamApp : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "StreamApp";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IStreamApp* create() = 0;
    };

    /// The results of `checkStream`.
    static constexpr int kTaken = 0;
    static constexpr int kNotForUs = -1;
    static constexpr int kUndecided = -2; ///< More bytes are needed, or the server is not running.

    /// The "RTSP" document's port comes before `port`. If that document disables the server, this does nothing.
    /// A listener that runs already is stopped first, without force.
    virtual int StartSvr(int port) = 0;
    /// With `force` it ends the sessions; without, they go on until they end by themselves.
    virtual int StopSvr(bool force) = 0;
    /// Starts the device's `ISslSvr`.
    virtual int StartSSLSvr(const void* sslParam, int port) = 0;
    virtual bool StopSSLSvr(bool force) = 0;

    /// Gives a live stream another path, such as "/live".
    virtual int addUrlMap(int channel, int subtype, std::string_view name) = 0;
    /// Whether a connection that began with these bytes is for this server.
    virtual int checkStream(std::string_view data) = 0;
    /// Takes over a connection from which `data` has been read. One that is refused is closed.
    virtual int addNewConnect(int fd, std::string_view data, const ConnectAttr& attributes = {}) = 0;
    virtual int addNewConnect(const std::shared_ptr<NetFramework::CSock>& sock, std::string_view data,
                              const ConnectAttr& attributes = {}) = 0;

    /// False for a value that has not the setting's exact type.
    virtual bool setConfig(RtspSvrConfigType type, const std::any& value) = 0;
    virtual bool getConfig(RtspSvrConfigType type, std::any& value) = 0;

    /// "SessionCount", "LiveSessionCount", "VodSessionCount" and "TalkSessionCount". For the kinds in `mediaFlow` also
    /// "LiveFlow", "VodFlow" and "TalkFlow": the KiB sent since the last call.
    virtual int getStatistics(Json::Value& out) = 0;
    virtual bool closeSession(SessionId id) = 0;
};

/// Registers the factory of "StreamApp", once per process.
void initStreamAppServerComponent();

} // namespace Zarvo::StreamApp
