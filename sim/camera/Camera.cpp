/*
 * Runs a streaming server on top of a simulated device, as one camera in this process. The
 * constructor fills in the configuration, the user, the recordings and the speaker, then starts
 * the network threads, and fetches and configures the server last. Listening begins later, in
 * `start`, which writes the port into the configuration before the server is asked to use it. The
 * destructor takes things down from the outside in: talkback, multicast, the server, and then a
 * wait for the sessions.
 */
#include "camera/Camera.h"

#include "infra/Text.h"
#include "infra/component/Component.h"
#include "netframework/NetThread.h"
#include "netframework/SockAcceptor.h"
#include "streamapp/StreamAppComponents.h"
#include "streamapp/server/SvrSessionBase.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace Zarvo::Sim {

using namespace StreamApp;

namespace {

constexpr int kReactorThreads = 4;
constexpr int kFreePortAttempts = 10;
constexpr int kFrameLevelEncryption = 2;

/// Free at this moment; another process may take it before the server does.
int findFreePort()
{
    NetFramework::CSockAcceptor probe;
    NetFramework::CSockAddrIPv4 address;
    return probe.Open(address) == 0 && probe.GetLocalAddr(address) == 0 ? address.GetPort() : 0;
}

/// The camera's own channel, and those that it relays.
Accounts::Rights rightsToAllChannels(ConfigStore& config)
{
    // An absent document leaves this null, with size 0, so the loop still grants channel 1. Two
    // relayed channels give Monitor_01 to Monitor_03. The set is worked out once, so channels
    // configured later are not in it.
    Json::Value relayed;
    config.getConfig(CRemoteChannelsConfig::kName, relayed);
    Accounts::Rights rights{"Replay_01"};
    for (unsigned channel = 1; channel <= 1 + relayed.size(); ++channel)
        rights.insert(Infra::formatString("Monitor_%02u", channel));
    return rights;
}

} // namespace

Camera::Camera(const CameraOptions& options) : m_device(options.device)
{
    if (!options.config.empty())
        m_device.config().merge(options.config);
    // The rights are read from the configuration, so the merge above has to come first.
    if (!options.user.empty())
        m_accounts.addUser(options.user, options.password, rightsToAllChannels(m_device.config()));
    if (!options.recordings.empty())
        m_recordings.emplace(options.recordings);
    if (!options.talkFile.empty())
        m_speaker.emplace(options.talkFile);

    // The device's components are in place by now, as the server's first use requires.
    if (NetFramework::StartThreadPool(kReactorThreads) < 0)
        throw std::runtime_error("the network threads cannot be started");
    InitStreamAppComponentLibrary();
    m_server = Component::getComponentInstance<IStreamApp>();

    for (const auto type : {RtspSvrConfigRtspAuthType, RtspSvrConfigRtspOverHttpAuthType, RtspSvrConfigOnvifAuthType})
        m_server->setConfig(type, options.user.empty() ? AuthType::None : AuthType::Alter);
    m_server->setConfig(RtspSvrConfigChannelAuth, true);
    m_server->setConfig(RtspSvrConfigOnvifPlaybackSdpProc, OnvifPlaybackSdpProc(&Recordings::resolveToken));
    if (!options.psk.empty())
        setKey(options.psk);
}

Camera::~Camera()
{
    // The listener was built on the server, so it goes before the server is stopped.
    m_talkback.reset();
    stopMulticast();
    m_server->StopSvr(true);
    // The members, the device among them, are destroyed as soon as this body returns, so it must
    // not return while a session may still use them.
    while (CSvrSessionBase::count() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

/// The configured streams run whether or not the server does.
void Camera::stopMulticast()
{
    Json::Value document;
    if (!m_device.config().getConfig(CMulticastConfig::kName, document) || !document.isObject())
        return;
    // Entries become null in place, so each list keeps its length while its streams lose their
    // settings.
    for (Json::Value& list : document) {
        for (Json::Value& entry : list)
            entry = Json::Value();
    }
    m_device.config().setConfig(CMulticastConfig::kName, document);
}

void Camera::setKey(const std::string& psk)
{
    StreamClientEncryptInfo encryption{.encryptLevel = kFrameLevelEncryption, .zvEncryptAlg = 0, .keyExchangeType = 0};
    // This keeps at least one byte free behind the key. `copy` adds no terminator; the length
    // travels in `pskLen`.
    if (psk.size() >= sizeof encryption.psk)
        throw std::runtime_error("the pre-shared key is too long");
    encryption.pskLen = static_cast<int32_t>(psk.copy(encryption.psk, psk.size()));
    m_server->setConfig(RtspSvrConfigKRVBEncrypt, encryption);
}

void Camera::start(int port)
{
    int error = 0;
    // A given port is tried once. With 0, each attempt probes for a new port, as another process
    // may have taken the last one in the meantime.
    for (int attempts = port == 0 ? kFreePortAttempts : 1; attempts > 0; --attempts) {
        m_port = port == 0 ? findFreePort() : port;
        m_device.config().merge(R"({"RTSP": {"Port": )" + std::to_string(m_port) + "}}");
        // Cleared so that a failure which sets no errno is not reported with a stale one.
        errno = 0;
        if (m_server->StartSvr(m_port) < 0) {
            error = errno;
            continue;
        }
        // A start that reports success is not enough: missing statistics are taken to mean that
        // the server is disabled. Another port would not help, so this throws at once.
        if (Json::Value statistics; m_server->getStatistics(statistics) < 0)
            throw std::runtime_error("the configuration disables the server");
        return;
    }
    throw std::runtime_error("cannot listen on port " + std::to_string(m_port) +
                             (error != 0 ? std::string(": ") + std::strerror(error) : ""));
}

int Camera::startTalkback(int port)
{
    // A second call destroys the earlier listener before it makes the new one.
    return m_talkback.emplace(server(), port).port();
}

std::string Camera::url(std::string_view path) const
{
    return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/" + std::string(path);
}

} // namespace Zarvo::Sim
