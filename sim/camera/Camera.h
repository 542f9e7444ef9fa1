#pragma once

#include "camera/Accounts.h"
#include "camera/Console.h"
#include "camera/Device.h"
#include "camera/EventLog.h"
#include "camera/Recordings.h"
#include "camera/Speaker.h"
#include "camera/TalkbackListener.h"
#include "infra/component/ComPtr.h"
#include "streamapp/server/StreamApp.h"

namespace Zarvo::Sim {

struct CameraOptions {
    DeviceOptions device = {};
    std::string user = {}; ///< Empty: no login is asked for. Otherwise Digest or Basic.
    std::string password = {};
    std::string psk = {};        ///< The key for encrypted streams; may be empty.
    std::string config = {};     ///< For `ConfigStore::merge`; may be empty.
    std::string recordings = {}; ///< The directory for `Recordings`; may be empty.
    std::string talkFile = {};   ///< For the `Speaker`; without one, talk is refused.
};

/// A whole camera: the simulated device with the real server on it. The server lasts as long as the process and keeps
/// what it has learnt of the device, so a process can have only one. Any thread may call it.
class Camera {
public:
    /// Throws std::runtime_error, as `start` does.
    explicit Camera(const CameraOptions& options);
    /// Ends the sessions, and waits until they have let go of the device.
    ~Camera();

    /// Listens on `port`, or with 0 on a free one.
    void start(int port = 0);
    /// Takes HTTP talkback on `port`, or with 0 on a free one, and answers which.
    int startTalkback(int port = 0);
    int port() const { return m_port; }
    /// On 127.0.0.1; by default the main stream's.
    std::string url(std::string_view path = "cam/realmonitor?channel=1&subtype=0") const;

    Device& device() { return m_device; }
    Accounts& accounts() { return m_accounts; }
    EventLog& events() { return m_events; }
    Console& console() { return m_console; }
    StreamApp::IStreamApp& server() { return *m_server.get(); }

private:
    void setKey(const std::string& psk);
    void stopMulticast();

    Device m_device;
    Accounts m_accounts;
    EventLog m_events;
    Console m_console;
    std::optional<Recordings> m_recordings;
    std::optional<Speaker> m_speaker;
    Component::TComPtr<StreamApp::IStreamApp> m_server;
    std::optional<TalkbackListener> m_talkback;
    int m_port = 0;
};

} // namespace Zarvo::Sim
