#include "streamapp/client/RtspClientWrapper.h"

#include "streamsvr/util/LogPrinter.h"

#include <cstring>

namespace Zarvo::StreamApp {

namespace {

using StreamSvr::CallGate;

std::shared_ptr<CRtspClientSession> createSession(int transport)
{
    switch (transport) {
    case streamClientTcp:
    case streamClientTcpStandardRtp:
        return CRtspClientSession::create(TransportProtocol::Tcp, transport == streamClientTcpStandardRtp);
    case streamClientUdp:
        return CRtspClientSession::create(TransportProtocol::Udp);
    case streamClientTcpZvavOverRtp: {
        auto session = CRtspClientSession::create(TransportProtocol::Tcp);
        session->setPacketType(RtspPacketType::PrivateRtp);
        return session;
    }
    default:
        return nullptr;
    }
}

std::optional<int> stateOf(int message, int code)
{
    switch (message) {
    case MSG_RTSP_FAIL:
        return code == static_cast<int>(RtspClientError::Unavailable) ? streamClientUnavailable : streamClientFailed;
    case MSG_RTSP_READY:
        return streamClientReady;
    case MSG_RTSP_AUTHFAIL:
        return streamClientAuthRefused;
    case MSG_RTSP_PLAY:
        return streamClientPlaying;
    case MSG_RTSP_FINISH:
        return streamClientFinished;
    case MSG_RTSP_PAUSE:
        return streamClientPaused;
    case MSG_RTSP_USRMSG:
        return streamClientUserCode + code;
    case MSG_RTSP_REFUSED:
        return code == static_cast<int>(RtspMethod::Pause) ? streamClientPauseRefused : streamClientPlayRefused;
    default:
        return std::nullopt;
    }
}

} // namespace

std::shared_ptr<CRtspClientWrapper> CRtspClientWrapper::create(const StreamClientCallbacks& callbacks, void* user)
{
    std::shared_ptr<CRtspClientWrapper> wrapper(new CRtspClientWrapper(callbacks, user));
    wrapper->m_self = wrapper;
    return wrapper;
}

void CRtspClientWrapper::setUserAgent(std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    m_userAgent = text;
}

void CRtspClientWrapper::setConnectType(std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    m_connectType = text;
}

void CRtspClientWrapper::setEncryptInfo(ByteView record)
{
    const std::lock_guard lock(m_mutex);
    m_encryptRecord.assign(record.begin(), record.end());
}

int CRtspClientWrapper::start(int transport, std::string_view url, int socket)
{
    const auto client = obtainSession(transport);
    if (!client) {
        STREAM_LOG(Error, "param is error!this: %p\n", static_cast<void*>(this));
        return -1;
    }
    m_played = false;
    m_failure = 0;
    m_lastStatus = 0;
    // The session clears the observer as it closes, which happens before this wrapper goes.
    const auto noteStatus = [this](std::string_view message) {
        constexpr std::string_view kStatusLine = "RTSP/1.0 ";
        if (message.starts_with(kStatusLine))
            m_lastStatus = std::atoi(std::string(message.substr(kStatusLine.size(), 3)).c_str());
    };
    if (client->Init(url, GetID(), socket, noteStatus) == 0)
        return 0;

    client->close();
    STREAM_LOG(Error, "m_client: %p start failed!this: %p\n", static_cast<void*>(client.get()),
               static_cast<void*>(this));
    const std::lock_guard lock(m_mutex);
    if (m_client == client)
        m_client.reset();
    return -1;
}

int CRtspClientWrapper::play(const StreamClientPlayInfo& play)
{
    const auto client = session();
    if (!client)
        return -1;
    const RtspRangeKind kind = play.start >= 0 ? RtspRangeKind::Npt : RtspRangeKind::None;
    client->setPlayRange({.kind = kind, .nptStart = play.start, .nptEnd = play.end}, play.speed, play.useScale != 0);
    return client->Play();
}

void CRtspClientWrapper::pause()
{
    if (const auto client = session())
        client->pause();
}

void CRtspClientWrapper::sendData(ByteView frame)
{
    if (const auto client = session(); client && m_played && !frame.empty())
        client->send_data(StreamSvr::CMediaFrame::copyOf(frame));
}

void CRtspClientWrapper::Close()
{
    m_callbackGate.setOpen(false);
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    const auto client = std::exchange(m_client, nullptr);
    lock.unlock();

    if (client)
        client->close();
    m_callbackGate.waitUntilEmpty();
    CNetHandler::Close();
}

std::shared_ptr<CRtspClientSession> CRtspClientWrapper::session() const
{
    const std::lock_guard lock(m_mutex);
    return m_client;
}

std::shared_ptr<CRtspClientSession> CRtspClientWrapper::obtainSession(int transport)
{
    const std::lock_guard lock(m_mutex);
    if (!m_client && !m_stopped) {
        m_client = createSession(transport);
        if (m_client)
            configure(*m_client);
    }
    return m_client;
}

void CRtspClientWrapper::configure(CRtspClientSession& session) const
{
    if (!m_userAgent.empty())
        session.addHeader("User-Agent", m_userAgent, RtspMethod::Response);
    if (!m_connectType.empty())
        session.addHeader("Connect-Type", m_connectType, RtspMethod::Response);
    if (m_callbacks.mode == streamClientTalk) {
        session.enableBackChannel();
        session.addHeader("Require", "www.onvif.org/ver20/backchannel", RtspMethod::Describe);
    }

    StreamClientEncryptInfo info;
    if (m_encryptRecord.size() == sizeof(info)) {
        std::memcpy(&info, m_encryptRecord.data(), sizeof(info));
        STREAM_LOG(Info, "encryptLevel=%d, zvEncryptAlg=%d, keyExchangeType=%d, pskLen=%d, dataUnvarnished=%d \n",
                   info.encryptLevel, info.zvEncryptAlg, info.keyExchangeType, info.pskLen, info.dataUnvarnished);
        session.setEncryptInfo(info);
    } else if (!m_encryptRecord.empty()) {
        STREAM_LOG(Error, "Invalid parameter, optLen=%zu, need %zu bytes \n", m_encryptRecord.size(), sizeof(info));
    }
}

void CRtspClientWrapper::onFrame(const StreamSvr::CMediaFrame& frame)
{
    if (const CallGate::Pass pass(m_callbackGate); pass && m_callbacks.onData)
        m_callbacks.onData(reinterpret_cast<const char*>(frame.getBuffer()), static_cast<int>(frame.size()), m_user);
}

int CRtspClientWrapper::handle_message(int /*fromId*/, int message, int code)
{
    if (const auto client = session(); client && message == MSG_RTSP_READY) {
        client->setFrameCallback(
            StreamSvr::SessionPacketType::Zvav,
            [self = shared_from_this()](int, const StreamSvr::CMediaFrame& frame) { self->onFrame(frame); });
    }
    if (message == MSG_RTSP_PLAY)
        m_played = true;
    if (message == MSG_RTSP_FAIL)
        m_failure = code;

    const auto state = stateOf(message, code);
    if (const CallGate::Pass pass(m_callbackGate); pass && state && m_callbacks.onState)
        m_callbacks.onState(*state, m_user);
    return 0;
}

int CRtspClientWrapper::handle_close(CNetHandler* /*self*/)
{
    const auto last = std::move(m_self);
    return 0;
}

} // namespace Zarvo::StreamApp
