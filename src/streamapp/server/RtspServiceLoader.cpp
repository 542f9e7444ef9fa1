// The listeners, and the connections that the application hands over.
#include "streamapp/server/RtspServiceLoader.h"

#include "infra/component/Component.h"
#include "platform/FileDescriptor.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/server/HttpParser.h"
#include "streamapp/server/StreamApp.h"
#include "streamapp/talkback/HttpTalkbackStreamSeparator.h"
#include "streamapp/talkback/Talkback.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamApp {

using NetFramework::CSockAddrStorage;

namespace {

/// The first takes both families, where the system has IPv6.
constexpr std::string_view kListenAddresses[] = {"::", "0.0.0.0"};
constexpr size_t kMinCheckedLength = 16;

constexpr int kSendThreads = 8;
constexpr int kSendPriority = 1;
constexpr int kSendPolicy = 0;
constexpr int kSendSlotMs = 5;

int startTalkback(Platform::FileDescriptor handle, std::string_view data)
{
    const auto session = Component::createComponentObject<IHttpTalkbackSvrSession>();
    if (!session) {
        STREAM_LOG_STATIC(Warn, "Component::createComponentObject<IHttpTalkbackSvrSession> error!  buf:[%s] \n",
                          requestLineForLog(data).c_str());
        return -1;
    }
    const int result = session->start(handle.get(), data) ? 0 : -1;
    if (result == 0)
        handle.release();
    STREAM_LOG_STATIC(Info, "talksvr init ret = %d\n", result);
    return result;
}

} // namespace

CRtspServiceLoader& CRtspServiceLoader::instance()
{
    // Never destroyed: reactor threads serve its sessions until the very end of the process.
    static auto* const loader = new CRtspServiceLoader;
    return *loader;
}

CRtspServiceLoader::CRtspServiceLoader()
{
    StreamSvr::CTransportStrategy::globalInit(kSendThreads, kSendPriority, kSendPolicy, kSendSlotMs);
    std::atexit([] {
        instance().stop(true);
        // A session that is left may still ask for a worker.
        if (CSvrSessionBase::count() == 0)
            StreamSvr::CTransportStrategy::globalUninit();
    });
}

int CRtspServiceLoader::startConfigured(int port)
{
    if (initConfig() < 0)
        return -1;
    const std::lock_guard lock(m_mutex);
    if (!m_rtspItem.enable) {
        STREAM_LOG(Info, "rtsp service is disable\n");
        return 0;
    }
    return start(isPort(m_rtspItem.port) ? m_rtspItem.port : port);
}

int CRtspServiceLoader::start(int port)
{
    stopListener(false);
    if (isPort(port))
        m_port = port;
    STREAM_LOG(Info, "start rtsp service , port=%d, defalut port=%d\n", m_port, m_port);

    // First, or a quick client would meet the defaults, which ask for no login.
    publishSessionConfig(settings());
    for (const std::string_view address : kListenAddresses) {
        if (!m_listener)
            m_listener = CRtspSvr::create(CSockAddrStorage(address, static_cast<uint16_t>(m_port)));
    }
    if (!m_listener) {
        STREAM_LOG(Error, "create rtspsvr failed, port=%d.\n", m_port);
        return -1;
    }
    pushSettings();
    logAuthTypes("start");
    return 0;
}

int CRtspServiceLoader::restart(int port)
{
    STREAM_LOG(Info, "restart rtsp service now,rtsp_port=%d\n", port);
    return start(port);
}

void CRtspServiceLoader::stop(bool force)
{
    const std::lock_guard lock(m_mutex);
    stopListener(force);
}

void CRtspServiceLoader::stopListener(bool force)
{
    if (!m_listener)
        return;
    STREAM_LOG(Info, "rtsp svr will stop...\n");
    std::exchange(m_listener, nullptr)->stop(force);
}

void CRtspServiceLoader::pushSettings()
{
    if (!m_listener)
        return;
    {
        const std::lock_guard lock(m_settingsMutex);
        m_settings.ipType = m_listener->ipType();
    }
    m_listener->manager()->setConfig(settings());
}

void CRtspServiceLoader::logAuthTypes(const char* operation) const
{
    const ServerSettings now = settings();
    const auto rtsp = static_cast<int>(now.rtspAuthType);
    const auto http = static_cast<int>(now.rtspOverHttpAuthType);
    const auto onvif = static_cast<int>(now.onvifAuthType);
    if (std::max({now.rtspAuthType, now.rtspOverHttpAuthType, now.onvifAuthType}) == AuthType::NotSet) {
        STREAM_LOG(Error,
                   "CRtspServiceLoader::%s error! please set rtsp, http and onvif auth_type! "
                   "cur auth config:rtsp=%d,http=%d,onvif=%d \n",
                   operation, rtsp, http, onvif);
    }
    STREAM_LOG(Info,
               "CRtspServiceLoader::%s, rtsp_authtype=%d, onvif_auth_type=%d, http_auth_type=%d, channel_auth = %d\n",
               operation, rtsp, onvif, http, now.channelAuth);
}

int CRtspServiceLoader::startSSLSvr(const void* sslParam, int port)
{
    if (initConfig() < 0)
        return -1;
    if (!isPort(port)) {
        STREAM_LOG(Error, "ssl svr port:%d is invalid! \n", port);
        return -1;
    }
    // The device's component is called without the lock, since it may call back.
    Component::TComPtr<ISslSvr> server;
    for (const std::string_view address : kListenAddresses) {
        if (!server) {
            server = Component::createComponentObject<ISslSvr>(Component::kLocalClass, {}, sslParam,
                                                               CSockAddrStorage(address, static_cast<uint16_t>(port)));
        }
        std::unique_lock lock(m_mutex);
        const auto earlier = std::exchange(m_sslServer, server);
        lock.unlock();
    }
    if (!server) {
        STREAM_LOG(Error, "create SSLSvr failed, port=%d.\n", port);
        return -1;
    }
    server->setConfig(settings());
    logAuthTypes("Start SSLSvr");
    return 0;
}

void CRtspServiceLoader::stopSSLSvr(bool force)
{
    std::unique_lock lock(m_mutex);
    const auto server = std::exchange(m_sslServer, nullptr);
    lock.unlock();
    if (server) {
        STREAM_LOG(Info, "ssl rtsp svr will stop, force:%d \n", force);
        server->stop(force);
    }
}

std::shared_ptr<CSessionManager> CRtspServiceLoader::sessionManager() const
{
    const std::lock_guard lock(m_mutex);
    return m_listener ? m_listener->manager() : nullptr;
}

int CRtspServiceLoader::checkStream(std::string_view data) const
{
    if (data.empty()) {
        STREAM_LOG(Error, "invalid parameter,len=%zu\n", data.size());
        return IStreamApp::kNotForUs;
    }
    if (data.size() < kMinCheckedLength) {
        STREAM_LOG(Info, "insufficient data in buffer,datalen=%zu, less than min DataLen", data.size());
        return IStreamApp::kUndecided;
    }
    if (contains(data, "OPTIONS rtsp://") || contains(data, "DESCRIBE rtsp://")) {
        if (sessionManager())
            return IStreamApp::kTaken;
        STREAM_LOG(Info, "rtsp server is not ready.\n");
        return IStreamApp::kUndecided;
    }
    if (!contains(data, kHeadEnd))
        return IStreamApp::kUndecided;
    const bool isHttp = contains(data, "GET /") || contains(data, "POST /");
    const bool isOurs = contains(data, "application/x-rtsp-tunnelled") || isTalkbackRequest(data);
    return isHttp && isOurs ? IStreamApp::kTaken : IStreamApp::kNotForUs;
}

int CRtspServiceLoader::addNewConnect(int fd, std::string_view data, const ConnectAttr& attributes)
{
    if (fd < 0) {
        STREAM_LOG(Error, "AddNewConnect args Failed!\n");
        return -1;
    }
    // The handle has one owner at every step, so it is closed once whatever fails.
    Platform::FileDescriptor handle(fd);
    if (isTalkbackRequest(data))
        return startTalkback(std::move(handle), data);
    const auto manager = sessionManager();
    if (!manager)
        return -1;
    const auto sock = std::make_shared<NetFramework::CSockStream>();
    if (sock->Attach(fd) < 0) {
        STREAM_LOG(Error, "attach sock failed!\n");
        return -1;
    }
    handle.release();
    return manager->addNewConnect(sock, data, attributes);
}

int CRtspServiceLoader::addNewConnect(const std::shared_ptr<NetFramework::CSock>& sock, std::string_view data,
                                      const ConnectAttr& attributes)
{
    if (!sock || sock->GetHandle() <= 0) {
        STREAM_LOG(Error, "AddNewConnect args Failed! sockptr:%p, buf:%p, len:%zu \n", static_cast<void*>(sock.get()),
                   static_cast<const void*>(data.data()), data.size());
        return -1;
    }
    if (sock->GetType() == NetFramework::SockType::Stream)
        return addNewConnect(sock->Detach(), data, attributes);

    std::unique_lock lock(m_mutex);
    const auto server = m_sslServer;
    lock.unlock();
    if (const auto stream = std::dynamic_pointer_cast<NetFramework::CSslStream>(sock); stream && server)
        return server->addNewConnect(stream, data, attributes);
    STREAM_LOG(Error, "addNewConnect Failed!, streamtype:%d \n", static_cast<int>(sock->GetType()));
    return -1;
}

} // namespace Zarvo::StreamApp
