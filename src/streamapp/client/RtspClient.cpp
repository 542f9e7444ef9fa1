#include "streamapp/client/RtspClient.h"

#include "infra/LastError.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr int kMsgPlayNotSent = 1; ///< With the session's id.
constexpr RtspRange kFromCurrentPosition{.kind = RtspRangeKind::None};

TransportProtocol protocolOf(std::string_view transport)
{
    if (transport == "RtpOverRtsp")
        return TransportProtocol::Tcp;
    return transport == "MultiCast" ? TransportProtocol::Multicast : TransportProtocol::Udp;
}

} // namespace

std::shared_ptr<CRtspClient> CRtspClient::create(const DataProc& frameProc)
{
    std::shared_ptr<CRtspClient> client(new CRtspClient(frameProc));
    client->m_self = client;
    return client;
}

CRtspClient::~CRtspClient()
{
    STREAM_LOG(Info, "CRtspClient destroy \n");
}

void CRtspClient::setReceiveBuffers(int udp, int connection)
{
    const std::lock_guard lock(m_mutex);
    m_udpReceiveBuffer = udp;
    m_connectionReceiveBuffer = connection;
}

bool CRtspClient::start(const std::string& url, std::string_view transport, std::string_view user,
                        std::string_view password)
{
    std::unique_lock lock(m_mutex);
    if (m_session) {
        STREAM_LOG(Error, "CRtspClient::start already!, url=%s \n", maskSecrets(url).c_str());
        return false;
    }
    const auto session = m_session = CRtspClientSession::create(protocolOf(transport));
    if (!session) {
        STREAM_LOG(Error, "CRtspClient::start, create session failed. \n");
        return false;
    }
    session->setReceiveBuffers(m_udpReceiveBuffer, m_connectionReceiveBuffer);
    session->SetAuthrization(user, password);
    m_sessionId = session->id();
    m_state = State::Playing;
    m_queue = {m_pendingPlay};
    m_ready = false;
    m_reportedError = kNoError;
    lock.unlock();

    const int result = session->Init(url, GetID());
    if (result == 0)
        return true;
    STREAM_LOG(Error, "CRtspClient start failured!!! error(%d)\n", result);
    lock.lock();
    if (m_session == session)
        endSession();
    return false;
}

int CRtspClient::stop_session()
{
    STREAM_LOG(Info, "stop_session \n");
    const std::lock_guard lock(m_mutex);
    if (m_state == State::Stopped)
        return kAlreadyStopped;
    endSession();
    return 0;
}

void CRtspClient::Close()
{
    m_gate.setOpen(false);
    std::unique_lock lock(m_mutex);
    endSession();
    lock.unlock();
    m_gate.waitUntilEmpty();
    CNetHandler::Close();
}

void CRtspClient::setSpeed(float speed)
{
    const std::lock_guard lock(m_mutex);
    m_pendingPlay.speed = speed;
    playFrom(kFromCurrentPosition);
}

void CRtspClient::seekByTime(double seconds)
{
    const std::lock_guard lock(m_mutex);
    playFrom(seconds >= 0 ? RtspRange{.kind = RtspRangeKind::Npt, .nptStart = seconds} : kFromCurrentPosition);
}

void CRtspClient::seekByClock(const Infra::CTime& time)
{
    const std::lock_guard lock(m_mutex);
    playFrom({.kind = RtspRangeKind::Clock,
              .clockStart = {time.year, time.month, time.day, time.hour, time.minute, time.second}});
}

void CRtspClient::setByteRange(int64_t start)
{
    const std::lock_guard lock(m_mutex);
    playFrom({.kind = RtspRangeKind::Byte, .byteStart = start});
}

bool CRtspClient::pause()
{
    const std::lock_guard lock(m_mutex);
    if (m_state != State::Playing)
        return false;
    m_state = State::Paused;
    m_pendingPlay.range = kFromCurrentPosition;
    m_queue.push_back({.pause = true});
    handle_event();
    return true;
}

bool CRtspClient::resume()
{
    const std::lock_guard lock(m_mutex);
    if (m_state != State::Paused)
        return false;
    m_state = State::Playing;
    m_queue.push_back(m_pendingPlay);
    handle_event();
    return true;
}

bool CRtspClient::forceIFrame()
{
    const std::lock_guard lock(m_mutex);
    return m_session && m_session->force_iframe();
}

float CRtspClient::speed() const
{
    const std::lock_guard lock(m_mutex);
    return m_pendingPlay.speed;
}

int CRtspClient::reportedError() const
{
    const std::lock_guard lock(m_mutex);
    return m_reportedError;
}

int CRtspClient::handle_message(int fromId, int message, int code)
{
    std::unique_lock lock(m_mutex);
    if (message == kMsgPlayNotSent && code == m_sessionId) {
        report_error(lock, static_cast<int>(RtspClientError::RequestFailed));
        return 0;
    }
    if (fromId != m_sessionId)
        return 0;
    switch (message) {
    case MSG_RTSP_READY:
        STREAM_LOG(Debug, "MSG_RTSP_READY \n");
        onReady(lock);
        break;
    case MSG_RTSP_PLAY:
        STREAM_LOG(Debug, "MSG_RTSP_PLAY \n");
        [[fallthrough]];
    case MSG_RTSP_PAUSE:
    case MSG_RTSP_REFUSED:
        if (!std::exchange(m_ready, true))
            m_queue.pop_front();
        handle_event();
        break;
    case MSG_RTSP_FAIL:
        STREAM_LOG(Error, "MSG_RTSP_FAIL \n");
        report_error(lock, code);
        break;
    case MSG_RTSP_FINISH:
        STREAM_LOG(Warn, "MSG_RTSP_FINISH \n");
        report_error(lock, code);
        break;
    default:
        break;
    }
    return 0;
}

int CRtspClient::handle_close(CNetHandler* /*self*/)
{
    const auto last = std::move(m_self);
    return 0;
}

void CRtspClient::deliver(int index, const CMediaFrame& frame)
{
    if (const CallGate::Pass pass(m_gate); pass && m_frameProc)
        m_frameProc(index, frame);
}

/// After a redirect it comes again, and so does the command that was not answered.
void CRtspClient::onReady(std::unique_lock<std::mutex>& lock)
{
    const auto session = m_session;
    lock.unlock();
    session->setFrameCallback(SessionPacketType::Zvav,
                              [self = shared_from_this(), id = session->id()](int index, const CMediaFrame& frame) {
                                  if (frame.valid() && self->m_sessionId == id)
                                      self->deliver(index, frame);
                              });
    lock.lock();
    if (m_session != session)
        return;
    m_ready = true;
    handle_event();
}

void CRtspClient::report_error(std::unique_lock<std::mutex>& lock, int code)
{
    STREAM_LOG(Warn, "report_error, error=%d \n", code);
    endSession();
    m_reportedError = code;
    lock.unlock();
    Infra::setLastErrorCode(code);
    deliver(kNoMedia, CMediaFrame());
}

void CRtspClient::playFrom(const RtspRange& range)
{
    m_pendingPlay.range = range;
    if (m_state != State::Playing)
        return;
    m_queue.insert(m_queue.end(), {{.pause = true}, m_pendingPlay});
    handle_event();
}

/// Sends under the mutex, so that the answer cannot be noted before the question.
void CRtspClient::handle_event()
{
    if (!m_ready || m_queue.empty())
        return;
    m_ready = false;
    const Command& command = m_queue.front();
    if (command.pause) {
        m_session->pause();
        return;
    }
    m_session->setPlayRange(command.range, command.speed, false);
    // When nothing was sent, as for a description without media, no answer would ever come.
    if (m_session->Play() < 0)
        Notify(GetID(), kMsgPlayNotSent, m_sessionId);
}

void CRtspClient::endSession()
{
    m_state = State::Stopped;
    m_sessionId = 0;
    m_ready = false;
    m_queue.clear();
    if (const auto session = std::exchange(m_session, nullptr))
        session->close();
}

} // namespace Zarvo::StreamApp
