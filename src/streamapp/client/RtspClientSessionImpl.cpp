// A session's settings, its connection, and its end.
#include "streamapp/client/RtspClientSessionImpl.h"

#include "streamapp/client/SessionAliveTimer.h"
#include "streamapp/client/UrlCredentials.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamsvr/protocol/RtspSeparator.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

using NetFramework::CSockStream;

constexpr int64_t kConnectTimeoutUs = 5'000'000;
constexpr int kMsgHandlerGone = CSessionAliveTimer::kMsgClosed;
constexpr int kMsgDisposeRemains = 2;

RtspHeaderList* headersOf(RtspMethod method, RtspInfo& info)
{
    switch (method) {
    case RtspMethod::Options:
        return &info.options.headers;
    case RtspMethod::Describe:
        return &info.describe.headers;
    case RtspMethod::Play:
        return &info.play.headers;
    case RtspMethod::Pause:
        return &info.pause.headers;
    case RtspMethod::Teardown:
        return &info.teardown.headers;
    case RtspMethod::GetParameter:
        return &info.parameter.headers;
    case RtspMethod::Response:
        return &info.commonHeaders;
    default:
        return nullptr;
    }
}

} // namespace

CRtspClientSessionImpl::CRtspClientSessionImpl(TransportProtocol protocol)
    : m_protocol(protocol), m_awaitedHandlers{GetID()}
{
    STREAM_LOG(Info, "Rtsp client session create!\n");
}

CRtspClientSessionImpl::~CRtspClientSessionImpl()
{
    STREAM_LOG(Info, "Rtsp client session closed!\n");
}

void CRtspClientSessionImpl::setPacketType(RtspPacketType type)
{
    const std::lock_guard lock(m_mutex);
    m_forcedPacketType = type;
}

void CRtspClientSessionImpl::enableBackChannel()
{
    const std::lock_guard lock(m_mutex);
    m_backChannel = true;
}

void CRtspClientSessionImpl::setEncryptInfo(const StreamClientEncryptInfo& info)
{
    const std::lock_guard lock(m_mutex);
    m_encryptInfo = info;
}

void CRtspClientSessionImpl::setReceiveBuffers(int udp, int connection)
{
    const std::lock_guard lock(m_mutex);
    m_udpReceiveBuffer = udp;
    m_connectionReceiveBuffer = connection;
}

void CRtspClientSessionImpl::SetAuthrization(std::string_view user, std::string_view password)
{
    const std::lock_guard lock(m_mutex);
    m_auth.setCredentials(user, password);
}

int CRtspClientSessionImpl::addHeader(std::string_view name, std::string_view value, RtspMethod method)
{
    const RtspHeaderItem item{std::string(name), std::string(value)};
    const std::lock_guard lock(m_mutex);
    if (method == RtspMethod::Setup) {
        for (RtspSetupRequest& setup : m_info.setupRequests)
            setup.headers.push_back(item);
    } else if (RtspHeaderList* headers = headersOf(method, m_info)) {
        headers->push_back(item);
    } else {
        STREAM_LOG(Error, "rtspclient session do not support this method:%d!\n", static_cast<int>(method));
        return -1;
    }
    return 0;
}

int CRtspClientSessionImpl::Init(std::string_view url, int ownerId, int socket, const MessageObserver& observer)
{
    const std::lock_guard lock(m_mutex);
    if (m_closed)
        return -1;
    if (ownerId == 0)
        STREAM_LOG(Error, "ownerID is 0 \n");
    m_ownerId = ownerId;
    m_observer = observer;
    m_redirects = 0;
    return beginDialogue(url, socket) ? 0 : -1;
}

bool CRtspClientSessionImpl::beginDialogue(std::string_view url, int socket)
{
    endDialogue();
    m_packetType = m_forcedPacketType;
    if (!init_client_request(url)) {
        STREAM_LOG(Error, "init_client_request failed\n");
        return false;
    }
    if (socket <= 0)
        return connect();
    if (!create_trans_channel(socket)) {
        STREAM_LOG(Error, "CRtspClientSessionImpl::Init >>> create_trans_channel failed. \n");
        return false;
    }
    SendFirstCmd();
    return true;
}

bool CRtspClientSessionImpl::init_client_request(std::string_view url)
{
    m_media = std::make_shared<StreamSvr::CMediaSession>(static_cast<IMediaEventObserver*>(this));
    m_media->setParameter(StreamSvr::SessionParameter::SumVerify, 0);

    const SplitUrl split = splitCredentials(url);
    if (split.credentials)
        m_auth.setCredentials(split.credentials->user, split.credentials->password);
    const auto endpoint = parseEndpoint(split.url);
    m_host = endpoint ? endpoint->host : std::string();
    m_info.url = split.url;
    m_info.userAgent = "Rtsp Client/3.0";
    m_urlInfo = {};
    return parseUrl(m_info.url, m_urlInfo);
}

bool CRtspClientSessionImpl::connect()
{
    NetFramework::CSockAddrStorage server;
    bool resolved = false;
    if (!unlocked([&, url = m_info.url] { resolved = getIPFromUrl(url, server); }))
        return true; // Whoever ended the dialogue has taken over.
    if (!resolved) {
        STREAM_LOG(Error, "getIPFromUrl failed. \n");
        return false;
    }
    if (m_connectingSocket.Connect(server) < 0 ||
        AddSock(m_connectingSocket, NetFramework::kWriteEvent, kConnectTimeoutUs) < 0) {
        STREAM_LOG(Error, "Connect failed. \n");
        return false;
    }
    return true;
}

int CRtspClientSessionImpl::handle_output(int socket)
{
    const std::lock_guard lock(m_mutex);
    if (socket != m_connectingSocket.GetHandle())
        return 0;
    const int status = m_connectingSocket.GetConnectStatus();
    if (status == CSockStream::kConnecting) {
        STREAM_LOG(Warn, "socket is connecting...!\n");
    } else if (status == CSockStream::kConnectFailed) {
        dropConnectingSocket(socket);
        STREAM_LOG(Error, "rtsp connect failed! url: %s\n", loggableUrl().c_str());
        fail(RtspClientError::ConnectFailed);
    } else {
        RemoveSock(m_connectingSocket);
        if (create_trans_channel(m_connectingSocket.Detach()))
            SendFirstCmd();
        else
            fail(RtspClientError::RequestFailed);
    }
    return 0;
}

int CRtspClientSessionImpl::handle_output_timeout(int socket)
{
    const std::lock_guard lock(m_mutex);
    if (dropConnectingSocket(socket)) {
        STREAM_LOG(Error, "rtsp connect timeout! url: %s\n", loggableUrl().c_str());
        fail(RtspClientError::Timeout);
    }
    return -1;
}

int CRtspClientSessionImpl::handle_exception(int socket)
{
    const std::lock_guard lock(m_mutex);
    if (dropConnectingSocket(socket)) {
        STREAM_LOG(Error, "rtsp_socket exception!\n");
        fail(RtspClientError::ConnectFailed);
    }
    return -1;
}

/// False for any other socket. One that has failed stays ready, so it must not stay registered.
bool CRtspClientSessionImpl::dropConnectingSocket(int socket)
{
    if (!m_connectingSocket.IsValid() || socket != m_connectingSocket.GetHandle())
        return false;
    RemoveSock(m_connectingSocket);
    m_connectingSocket.Close();
    return true;
}

bool CRtspClientSessionImpl::create_trans_channel(int socket)
{
    STREAM_LOG(Debug, "create_trans_channel with fd %d \n", socket);
    const auto stream = std::make_shared<CSockStream>();
    m_channel = StreamSvr::CTransportChannelInterleave::create();
    if (stream->Attach(socket) < 0 || m_channel->setInterleaveChannelSock(stream, true) < 0) {
        STREAM_LOG(Error, "CRtspClientSession::create_trans_channel >>> setInterleaveChannelSock failed.\n");
        return false;
    }
    stream->GetRemoteAddr(m_server);

    m_channel->setCommandCallback([this, dialogue = m_dialogue](const StreamSvr::CMediaFrame& message) {
        const std::lock_guard lock(m_mutex);
        if (!message.valid())
            STREAM_LOG(Error, "recv invalid frame, igored...\n");
        else if (dialogue == m_dialogue)
            recv_rtsp_msg(asText(message.bytes()));
        return 0;
    });
    m_channel->setExceptionCallback([this, dialogue = m_dialogue](int /*code*/) {
        const std::lock_guard lock(m_mutex);
        if (dialogue == m_dialogue) {
            STREAM_LOG(Error, "CRtspClientSessionImpl::exception_callback:url:%s\n", loggableUrl().c_str());
            fail(RtspClientError::RequestFailed);
        }
        return 0;
    });
    if (m_packetType == RtspPacketType::Rtp)
        m_channel->setOption("TransportRtpPacketOptimizing", 1);
    if (m_connectionReceiveBuffer != 0)
        m_channel->setOption("TransportOptRecvBuffer", m_connectionReceiveBuffer);
    on_trans_chn_create();

    if (m_channel->setStreamSeparator(std::make_shared<StreamSvr::CRtspSeparator>()) < 0) {
        STREAM_LOG(Error, "CRtspClientSession::create_trans_channel >>> setStreamSeparator failed.\n");
        return false;
    }
    return true;
}

void CRtspClientSessionImpl::close()
{
    const std::lock_guard lock(m_mutex);
    if (m_closed) {
        STREAM_LOG(Warn, "CRtspClientSession has been closed already. \n");
        return;
    }
    STREAM_LOG(Info, "CRtspClientSession::close called!!!\n");
    m_ownerId = 0;
    // The requests that wait are dropped, or TEARDOWN would wait behind them for replies that nobody reads.
    if (m_channel && m_stateMachine.reset() != RtspState::Finished)
        queueRequest(RtspMethod::Teardown);
    m_closed = true;
    m_observer = {};
    close_session();
}

void CRtspClientSessionImpl::close_session()
{
    endDialogue();
    Notify(GetID(), kMsgHandlerGone);
}

/// Leaves the session as it was before Init, but for the owner's settings.
void CRtspClientSessionImpl::endDialogue()
{
    ++m_dialogue;
    dropConnectingSocket(m_connectingSocket.GetHandle());
    for (CSessionAliveTimer** timer : {&m_watchdog, &m_keepAlive}) {
        if (*timer)
            std::exchange(*timer, nullptr)->Close();
    }
    if (!m_media)
        return;

    m_remains.push_back({{std::move(m_channel), releaseTransport()}, std::move(m_media)});
    for (const Channel& channel : m_remains.back().channels) {
        if (channel)
            channel->stop();
    }
    Notify(GetID(), kMsgDisposeRemains);

    m_stateMachine.reset();
    m_info.reset();
    m_sdp.attach("");
    m_progress = {};
    // The next server is sent credentials only if it asks for them.
    m_auth.setChallenge("");
}

int CRtspClientSessionImpl::handle_message(int fromId, int message, int /*code*/)
{
    std::unique_lock lock(m_mutex);
    const std::vector<Remains> remains = std::exchange(m_remains, {});
    if (message == kMsgHandlerGone)
        m_awaitedHandlers.erase(fromId);
    const bool released = m_awaitedHandlers.empty();
    lock.unlock();

    // The channels go first: they call into the media session, and a send that is stalled would hold up its stop.
    for (const auto& [channels, media] : remains) {
        for (const Channel& channel : channels) {
            if (channel)
                channel->destroy();
        }
        media->stopMedia(StreamSvr::kAllMedia);
    }
    if (released)
        CNetHandler::Close();
    return 0;
}

int CRtspClientSessionImpl::handle_close(CNetHandler* /*self*/)
{
    const auto last = std::move(m_self);
    return 0;
}

void CRtspClientSessionImpl::fail(RtspClientError error)
{
    notify_owner(MSG_RTSP_FAIL, static_cast<int>(error));
}

void CRtspClientSessionImpl::notify_owner(RtspClientMsg message, int code)
{
    // Posting under the lock keeps another thread's message from slipping in behind the failure.
    const std::lock_guard lock(m_ownerMutex);
    if (const int owner = message == MSG_RTSP_FAIL ? m_ownerId.exchange(0) : m_ownerId.load(); owner != 0)
        Notify(owner, message, code);
}

std::string CRtspClientSessionImpl::loggableUrl() const
{
    return maskSecrets(m_info.url);
}

} // namespace Zarvo::StreamApp
