// The requests of a session, and the two timers that watch over them.
#include "streamapp/client/RtspClientSessionImpl.h"
#include "streamapp/client/SessionAliveTimer.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspReqParser.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamApp {

namespace {

constexpr int kTickSeconds = CSessionAliveTimer::kTickSeconds;
constexpr int kWatchdogSeconds = 10;
constexpr int kDefaultAliveSeconds = 30;
/// An idle stream is heard from only once a tick, however short the server's time-out is.
constexpr int kMinAliveSeconds = kTickSeconds * 3 / 2;

int64_t secondsToMs(int seconds)
{
    return int64_t{seconds} * 1000;
}

int64_t msSince(uint64_t time)
{
    return static_cast<int64_t>(CSessionAliveTimer::nowMs() - time);
}

} // namespace

int CRtspClientSessionImpl::setupMedia(int index)
{
    if (index < 0) {
        STREAM_LOG(Error, "invalid mediaIndex %d \n", index);
        return -1;
    }
    const std::lock_guard lock(m_mutex);
    return send_setup_request(index);
}

void CRtspClientSessionImpl::setPlayRange(const RtspRange& range, double speed, bool useScale)
{
    const std::lock_guard lock(m_mutex);
    m_nextPlay = {.range = range, .scale = speed, .useScale = useScale};
}

int CRtspClientSessionImpl::Play()
{
    const std::lock_guard lock(m_mutex);
    if (!m_media) {
        STREAM_LOG(Error, "CRtspClientSessionImpl::Play >>> not initialized. \n");
        return -1;
    }
    // A resume or a seek before the set-up is done would find no state to follow from.
    if (!m_progress.described || (m_progress.playSent && !m_progress.mediaStarted)) {
        m_deferred.push_back({.play = m_nextPlay});
        return 0;
    }
    return sendPlay(m_nextPlay);
}

int CRtspClientSessionImpl::sendPlay(const PlayRange& play)
{
    if (isPastTheEnd(play.range)) {
        // Devices refuse such a seek, and some end the session with it. It is answered as a seek that reached the end
        // of the recording would be, and a later seek inside plays again.
        STREAM_LOG(Warn, "play from %f is past the end of the recording\n", play.range.nptStart);
        if (m_stateMachine.requestState() == RtspState::Playing) {
            m_info.play.range.kind = RtspRangeKind::None;
            m_quietPauses.insert(queueRequest(RtspMethod::Pause));
        }
        notify_owner(MSG_RTSP_PLAY);
        notify_owner(MSG_RTSP_FINISH);
        return 0;
    }
    if (m_info.setupRequests.empty()) {
        if (m_sdp.getMediaCount() <= 0) {
            STREAM_LOG(Error, "invalid sdp, media num is 0!\n");
            return -1;
        }
        for (int index = 0; index < m_sdp.getMediaCount(); ++index)
            send_setup_request(index);
    }
    m_info.play.range = play.range;
    m_info.play.scale = play.scale;
    m_info.play.useScale = play.useScale;
    m_progress.playSent = true;
    queueRequest(RtspMethod::Play);
    return 0;
}

void CRtspClientSessionImpl::pause()
{
    const std::lock_guard lock(m_mutex);
    if (!m_progress.mediaStarted)
        m_deferred.push_back({.pause = true});
    else
        sendPause();
}

void CRtspClientSessionImpl::sendPause()
{
    // The state machine refuses a second PAUSE, and that would end a healthy session.
    if (m_stateMachine.requestState() == RtspState::Ready)
        return notify_owner(MSG_RTSP_PAUSE);
    m_info.play.range.kind = RtspRangeKind::None;
    queueRequest(RtspMethod::Pause);
}

/// Only once the first PLAY has been answered: the first one starts the media, wherever it starts.
bool CRtspClientSessionImpl::isPastTheEnd(const RtspRange& range) const
{
    if (!m_progress.mediaStarted || range.kind != RtspRangeKind::Npt)
        return false;
    const std::string span = m_sdp.getSessionAttribute("range").value_or("");
    const auto npt = afterNoCase(span, "npt=");
    const std::string_view end = npt ? after(*npt, "-").value_or("") : "";
    const double last = readNumber<double>(upTo(end, ";\r\n"), -1);
    return last > 0 && range.nptStart > last;
}

/// In the order in which the owner asked.
void CRtspClientSessionImpl::playDeferred()
{
    for (const Deferred& request : std::exchange(m_deferred, {})) {
        if (request.pause)
            sendPause();
        else
            sendPlay(request.play);
    }
}

bool CRtspClientSessionImpl::force_iframe()
{
    const std::lock_guard lock(m_mutex);
    // The body stays, because the request is built only when its turn comes.
    m_info.parameter.body = {"text/parameters", "Request:Force IFrame"};
    queueRequest(RtspMethod::SetParameter);
    return true;
}

uint32_t CRtspClientSessionImpl::send_command(RtspMethod method)
{
    const std::lock_guard lock(m_mutex);
    return queueRequest(method);
}

void CRtspClientSessionImpl::SendFirstCmd()
{
    noteActivity();
    m_watchdog = CSessionAliveTimer::create(GetID());
    m_awaitedHandlers.insert(m_watchdog->GetID());
    m_watchdog->start(kTickSeconds, {&CRtspClientSessionImpl::message_alive, this});
    STREAM_LOG(Debug, "SendFirstCmd, message_timeoutid:%d \n", m_watchdog->GetID());
    queueRequest(RtspMethod::Options);
}

uint32_t CRtspClientSessionImpl::queueRequest(RtspMethod method)
{
    const uint32_t cseq = m_info.nextCSeq++;
    if (m_closed || m_stateMachine.pushRequest(cseq, method))
        return cseq;
    const RtspState state = m_stateMachine.requestState();
    STREAM_LOG(Error, "state machine fail! seq:%u, method:%d last_state:%d \n", cseq, static_cast<int>(method),
               static_cast<int>(state));
    if (state != RtspState::Finished)
        fail(RtspClientError::RequestFailed);
    return cseq;
}

void CRtspClientSessionImpl::SendRequest(uint32_t cseq, RtspMethod method)
{
    if (!m_channel) {
        STREAM_LOG(Error, "CRtspClientSessionImpl::SendRequest >>> trans_chn_tcp is NULL!\n");
        return;
    }
    auto request = CRtspReqParser::getRequest(method, cseq, m_info);
    if (!request) {
        STREAM_LOG(Error, "req is NULL.\n");
        return fail(RtspClientError::RequestFailed);
    }
    m_info.lastMethod = method;
    if (!authorize(method, *request)) {
        STREAM_LOG(Error, "CRtspClientSession::SendRequest >>> add_digest_auth failed.\n");
        return fail(RtspClientError::RequestFailed);
    }
    if (StreamSvr::MediaPlayResponse unused; method == RtspMethod::Play && m_media->playMedia({}, unused) < 0) {
        STREAM_LOG(Error, "CRtspClientSessionImpl::Play >>> playMedia failed. \n");
        return;
    }

    if (m_observer)
        m_observer(*request);
    STREAM_LOG(Info, "req seq:%u, method:%d \n", cseq, static_cast<int>(method));
    STREAM_LOG(Debug, "CRtspClientSession::SendRequest >>> \n%s \n", maskSecrets(*request).c_str());
    if (m_channel->sendCommand(asBytes(*request)) < 0) {
        STREAM_LOG(Error, "CRtspClientSession::SendRequest >>> m_trans_chn_tcp is nil or sendCommand failed.\n");
        fail(RtspClientError::RequestFailed);
    }
}

/// Once the server has challenged, every request carries an answer, except that TEARDOWN gets no Digest.
bool CRtspClientSessionImpl::authorize(RtspMethod method, std::string& request)
{
    const AuthScheme scheme = m_auth.scheme();
    if (scheme == AuthScheme::None || (scheme == AuthScheme::Digest && method == RtspMethod::Teardown))
        return true;
    m_auth.setMethod(method);
    m_auth.setUri(upTo(after(request, " ").value_or(""), " "));
    const auto value = m_auth.makeAuthorization();
    if (value)
        addHeaders({{"Authorization", *value}}, request);
    return value.has_value();
}

int CRtspClientSessionImpl::send_setup_request(int index)
{
    const auto& setups = m_info.setupRequests;
    if (!m_progress.described || m_sdp.getMediaCount() <= 0 ||
        std::ranges::find(setups, index, &RtspSetupRequest::mediaIndex) != setups.end()) {
        STREAM_LOG(Error, "CRtspClientSessionImpl::send_setup_request >>> check media index failed. \n");
        return -1;
    }
    RtspSetupRequest setup{.mediaIndex = index,
                           .control = m_sdp.getMediaControl(index).value_or(""),
                           .transport = {.packetType = m_packetType.value_or(RtspPacketType::Rtp)}};
    if (!set_setup_info(setup)) {
        STREAM_LOG(Error, "CRtspClientSessionImpl::send_setup_request >>> set setup info failed. \n");
        return -1;
    }
    m_info.setupRequests.push_back(std::move(setup));
    queueRequest(RtspMethod::Setup);
    return 0;
}

/// It takes over from the watchdog, which from now on asks for frames instead of answers.
void CRtspClientSessionImpl::startKeepAlive()
{
    if (m_keepAlive)
        return;
    m_aliveSeconds =
        std::max(m_info.sessionTimeout > 0 ? m_info.sessionTimeout : kDefaultAliveSeconds, kMinAliveSeconds);
    // Rounded down to whole ticks, so that the request is never later than two thirds of the time-out.
    const auto ticks = static_cast<int>(int64_t{m_aliveSeconds} * 2 / 3 / kTickSeconds);

    m_keepAlive = CSessionAliveTimer::create(GetID());
    m_awaitedHandlers.insert(m_keepAlive->GetID());
    m_keepAlive->start(ticks * kTickSeconds, {&CRtspClientSessionImpl::keep_alive, this});
    STREAM_LOG(Debug, "alive_timerid:%d, alive_interval:%d \n", m_keepAlive->GetID(), m_aliveSeconds);
}

void CRtspClientSessionImpl::message_alive()
{
    const std::lock_guard lock(m_mutex);
    if (m_watchdog && !m_keepAlive && msSince(m_lastActivityMs) >= secondsToMs(kWatchdogSeconds)) {
        STREAM_LOG(Error, "Message alive failed!\n");
        fail(RtspClientError::Timeout);
    } else if (m_keepAlive && m_ownerTakesFrames && m_awaitingFrames &&
               !m_framesSeen->exchange(false, std::memory_order_relaxed)) {
        // A server that keeps the connection busy with what never makes a frame is as good as silent.
        STREAM_LOG(Error, "no frame in %d s!\n", kWatchdogSeconds);
        fail(RtspClientError::Timeout);
    }
}

void CRtspClientSessionImpl::keep_alive()
{
    const std::lock_guard lock(m_mutex);
    if (!m_keepAlive)
        return;
    if (msSince(m_lastActivityMs) <= secondsToMs(m_aliveSeconds)) {
        queueRequest(RtspMethod::Options);
        return;
    }
    STREAM_LOG(Error, "wait_rsp_timeout!\n");
    STREAM_LOG(Error, "keep alive failed!\n");
    fail(RtspClientError::Timeout);
}

void CRtspClientSessionImpl::noteActivity()
{
    m_lastActivityMs.store(CSessionAliveTimer::nowMs(), std::memory_order_relaxed);
}

} // namespace Zarvo::StreamApp
