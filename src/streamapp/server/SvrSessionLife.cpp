// What keeps a session alive, and how it ends.
#include "infra/Text.h"
#include "streamapp/client/SessionAliveTimer.h"
#include "streamapp/multicast/RtspMulticastService.h"
#include "streamapp/rtsp/RtspReqParser.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/server/SvrSessionBase.h"
#include "streamsvr/util/LogPrinter.h"

#include <cinttypes>
#include <functional>
#include <utility>

namespace Zarvo::StreamApp {

namespace {

// Watches whether the client is still there, runs the session's queued work and takes it through a
// single shutdown. begin() starts the timer behind checkKeepAlive(), and signs of life push it
// back through refreshKeepAlive(). post() runs tasks under m_mutex, and only while the session is
// active. exitSession(), onNetException() and kill() all go through end(), which queues
// shutdownSession() to report the end, send a pending notice, release the media and hand the
// session to the manager.
constexpr int kDefaultKeepAliveSeconds = 60;
constexpr std::string_view kMappedIpv4Prefix = "::ffff:";

} // namespace

bool CSvrSessionBase::begin(const NetFramework::CSock& connection)
{
    if (const auto peer = Platform::peerAddress(connection.GetHandle())) {
        m_peerIp = peer->text();
        m_peerPort = peer->port();
        // An IPv4 peer on an IPv6 socket shows up as this prefix followed by a dotted address, and
        // only the dotted part is kept. Without a dot the text stays as it is.
        if (m_peerIp.starts_with(kMappedIpv4Prefix) && contains(m_peerIp, "."))
            m_peerIp.erase(0, kMappedIpv4Prefix.size());
    }
    if (!isActive())
        return false;

    // From the start, or a client that never sends a good request would stay for ever.
    m_lastRequestMs = CSessionAliveTimer::nowMs();
    // The check comes after two thirds of the timeout, 40 for the default of 60, which leaves time
    // for a sign of life before the limit. The weak pointer keeps the timer from holding the
    // session alive; the raw pointer in the task is valid because post() holds a strong reference
    // while the task runs.
    m_aliveTimer->start(2 * keepAliveTimeout() / 3, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->post([session = self.get()] { session->checkKeepAlive(); });
    });
    return true;
}

// Queues a task that is dropped if the session is gone or has ended by the time it runs. The
// status is tested under m_mutex, just before the task. A delay of zero or less means at once.
void CSvrSessionBase::post(std::function<void()> task, int64_t delayUs)
{
    auto guarded = [weak = weak_from_this(), task = std::move(task)] {
        if (const auto self = weak.lock()) {
            const std::lock_guard lock(self->m_mutex);
            if (self->isActive())
                task();
        }
    };
    if (delayUs > 0)
        m_tasks->postAfter(delayUs, std::move(guarded));
    else
        m_tasks->post(std::move(guarded));
}

void CSvrSessionBase::updateAlgorithm()
{
    post([this] { setAlgorithm(); });
}

void CSvrSessionBase::checkMulticastGroups()
{
    // Compares the group each track was set up with to the one configured now. Several differences
    // may call kill() more than once, but only the first call has an effect.
    post([this] {
        for (const auto& [trackId, group] : m_multicastDestinations) {
            if (getMulticastInfo(m_urlInfo, trackId) != group)
                kill();
        }
    });
}

// Takes only m_mediaSessionMutex, so it does not wait for a handler that holds m_mutex. Without a
// media session the result is empty. The recorded source is tested first, so a replay with a back
// channel counts as vod.
CSvrSessionBase::Statistics CSvrSessionBase::takeStatistics()
{
    const std::lock_guard lock(m_mediaSessionMutex);
    if (!m_mediaSession)
        return {};
    const auto [sourceType, bytesSent] = m_mediaSession->getParameter();
    if (sourceType == StreamSvr::DataSourceType::Vod)
        return {kVodSession, bytesSent};
    return {m_countsAsTalk ? kTalkSession : kLiveSession, bytesSent};
}

int CSvrSessionBase::keepAliveTimeout()
{
    const int seconds = sessionConfig()->keepAliveTimeout;
    // Zero in the configuration stands for the default of 60 seconds.
    return seconds != 0 ? seconds : kDefaultKeepAliveSeconds;
}

void CSvrSessionBase::refreshKeepAlive()
{
    m_lastRequestMs = CSessionAliveTimer::nowMs();
    m_aliveTimer->restart();
}

void CSvrSessionBase::checkKeepAlive()
{
    // Read before the clock: if a refresh fell between the two reads in the other order, last
    // could exceed now and the unsigned difference would become huge.
    const uint64_t last = m_lastRequestMs;
    const uint64_t now = CSessionAliveTimer::nowMs();
    // With 60 seconds the limit is 60000 ms, and a silence of exactly that length still passes.
    if (now - last > static_cast<uint64_t>(keepAliveTimeout()) * 1000) {
        STREAM_LOG(Warn, "now :%" PRIu64 "\n", now);
        STREAM_LOG(Warn, "m_keep_alive_info.request_ts :%" PRIu64 "\n", last);
        STREAM_LOG(Error, "wait_rsp_timeout!time interval is %" PRIu64 "\n", now - last);
        exitSession(true);
        return;
    }
    // Lets the next media packet count as a sign of life. It is set before the return below, so
    // this works even when no OPTIONS request is sent.
    m_awaitingSignOfLife = true;
    if (!sessionConfig()->sendKeepAlive)
        return;
    RtspInfo info;
    info.url = Infra::formatString("rtsp://%s:%d/%s", m_peerIp.c_str(), m_peerPort, m_urlInfo.content.c_str());
    info.userAgent = "Rtsp Server/3.0";
    if (const auto request = CRtspReqParser::getRequest(RtspMethod::Options, ++m_serverCSeq, info))
        sendMessage(*request);
}

// Works directly on the caller's thread, without post() or m_mutex.
int CSvrSessionBase::onEvent(int event, StreamSvr::EventParameter* /*parameter*/)
{
    switch (event) {
    case StreamSvr::streamEventPacketArrived:
        // The exchange lets one packet per check refresh the timer, so that a busy stream does not
        // restart it with every packet.
        if (m_awaitingSignOfLife.exchange(false))
            refreshKeepAlive();
        break;
    case StreamSvr::streamEventRtcpOnSendMedia:
    case StreamSvr::streamEventRtcpOnReceiveMedia:
        refreshKeepAlive();
        break;
    case StreamSvr::streamEventReceiveRtcpBYE:
        // It leaves the RTP session, not yet the RTSP one: GStreamer says BYE and then pauses and tears down, and
        // would be told an error if the session had ended. So nothing more is sent until the next PLAY.
        STREAM_LOG(Info, "receive streamEventReceiveRtcpBYE \n");
        pauseOnBye();
        break;
    case StreamSvr::streamEventLostFrame:
        STREAM_LOG(Info, "notify_session_event, event = %d, arg = %p \n", 0, static_cast<void*>(nullptr));
        break;
    default:
        break;
    }
    return -1;
}

void CSvrSessionBase::exitSession(bool exception)
{
    if (end(Status::Exiting, exception))
        STREAM_LOG(Info, "exit status,bException=%d\n", exception);
}

void CSvrSessionBase::onNetException(int code)
{
    if (end(Status::NetException, true))
        STREAM_LOG(Warn, "net exception occurs, exception code(%d)\n", code);
}

void CSvrSessionBase::kill()
{
    if (end(Status::Killed, true))
        STREAM_LOG(Warn, "session was killed,  cleanup....\n");
}

/// Only the first reason counts.
bool CSvrSessionBase::end(Status status, bool exception)
{
    // Moves the status away from Active in one atomic step, so that of several threads ending the
    // session only one gets past this line.
    if (Status active = Status::Active; !m_status.compare_exchange_strong(active, status))
        return false;
    // Goes straight to m_tasks, since post() would drop the task now that the session is no longer
    // active. Queuing it also lets the handler that asked for the end return first.
    m_tasks->post([weak = weak_from_this(), exception] {
        if (const auto self = weak.lock())
            self->shutdownSession(exception);
    });
    return true;
}

void CSvrSessionBase::shutdownSession(bool exception)
{
    // Without the lock, for which the handler that it waits for may be waiting.
    m_stateMachine->stop();

    const std::lock_guard lock(m_mutex);
    m_playing = false;
    // forgetSource() clears urlType after sending its own LiveClosed, so a DESCRIBE that failed is
    // not reported as closed again here.
    if (m_urlInfo.urlType == RtspUrlType::Live) {
        notify_session_event(SessionEvent::LiveClosed, RtspMethod::Teardown,
                             exception ? RtspSessionEventInfo::kClosedByServer : RtspSessionEventInfo::kClosed);
    }
    // The empty reply makes notify_rtsp_msg() report the session as closed by the server. Whatever
    // the callback puts into it is discarded.
    std::string noReply;
    notify_rtsp_msg("TEARDOWN", noReply, RtspMethod::Teardown, 1);
    notifyState(RtspMethod::Teardown);
    m_aliveTimer->Stop();

    if (m_offlineReason != OfflineReason::None) {
        const char* reason = m_offlineReason == OfflineReason::FileOver ? "File Over" : "Internal Error";
        const std::string notice = buildNotice(reason, {});
        STREAM_LOG(Info, "send get parameter:%s\n", notice.c_str());
        sendMessage(notice);
    }
    destroy_session();
    stopMedia();
    m_manager.collect(this);
}

void CSvrSessionBase::stopMedia()
{
    // A shared multicast session is left, not stopped, as other viewers may use it. The test of
    // m_urlInfo.multicast covers a second call, when the channel is already gone but
    // m_mediaSession still points to the shared session.
    if (m_multicastChannel)
        leaveMulticastChannel();
    else if (m_mediaSession && !m_urlInfo.multicast)
        m_mediaSession->stopMedia(StreamSvr::kAllMedia);
    if (const auto sink = std::exchange(m_streamSink, nullptr))
        sink->deinit();
}

void CSvrSessionBase::leaveMulticastChannel()
{
    const auto channel = std::exchange(m_multicastChannel, nullptr);
    for (const auto& [trackId, group] : std::exchange(m_multicastDestinations, {}))
        channel->removeTransport(group, m_transports[trackId].rtpChannel);
    CRtspMulticastService::instance().delMediaSession(m_urlInfo.content, this);
}

void CSvrSessionBase::pauseOnBye()
{
    // The mutex covers only the copy of the pointer. The copy keeps the media session alive if it
    // is reset meanwhile, and pauseMedia() runs without blocking others that need the mutex.
    std::unique_lock lock(m_mediaSessionMutex);
    const auto session = m_mediaSession;
    lock.unlock();
    if (session)
        session->pauseMedia();
}

} // namespace Zarvo::StreamApp
