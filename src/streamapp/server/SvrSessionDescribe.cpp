// DESCRIBE, which ties a session to a stream, and what that stream reports afterwards.
#include "streamapp/multicast/RtspMulticastService.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspStatus.h"
#include "streamapp/server/SvrSessionBase.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

// Takes a session from a request URL to an open media source, then acts on what that source
// reports. handleDescribe() parses the result of mapUrl(), creates the media session, opens the
// source and, for a back channel, the sink; if one of these steps fails, forgetSource() undoes
// them. Success sends no answer yet: the description arrives through onEvent(), which queues it
// for handleSourceEvent(), and answerDescribe() replies. m_mediaSession is replaced under
// m_mediaSessionMutex, because code outside the session's queued tasks reads it too.
constexpr size_t kMaxSourceIdLength = 255;

} // namespace

// If sourceTypeProc is set it wins over urlMapProc: it fills the URL by reference and names the
// source type. urlMapProc gives only a URL and leaves sourceType at its default. With neither set
// the result is empty, just as for a refused URL, so handleDescribe() checks the configuration
// first to tell the two apart.
std::optional<CSvrSessionBase::MappedUrl> CSvrSessionBase::mapUrl() const
{
    const auto config = sessionConfig();
    MappedUrl mapped;
    if (config->sourceTypeProc) {
        mapped.sourceType = config->sourceTypeProc(m_info.url, mapped.url);
        return mapped;
    }
    const auto url = config->urlMapProc ? config->urlMapProc(m_info.url) : std::nullopt;
    if (!url)
        return std::nullopt;
    mapped.url = *url;
    return mapped;
}

int CSvrSessionBase::handleDescribe(const std::optional<MappedUrl>& mapped)
{
    if (const auto config = sessionConfig(); !config->urlMapProc && !config->sourceTypeProc) {
        STREAM_LOG(Error, "empty url map and empty srcType,need call setUrlMap!\n");
        return fail(RtspStatus::kServiceUnavailable);
    }
    // A session serves one stream: m_mediaSession stays set after a DESCRIBE that worked, so a
    // second one is refused.
    if (m_mediaSession) {
        STREAM_LOG(Error, "m_media_info.media_session has create already !\n");
        return fail(RtspStatus::kBadRequest);
    }
    // Nothing is open yet, so the client may ask for another.
    if (!mapped) {
        STREAM_LOG(Error, "url map failed, url:%s \n", maskSecrets(m_info.url).c_str());
        return answer(RtspStatus::kNotFound, false);
    }
    if (!parseUrl(mapped->url, m_urlInfo)) {
        STREAM_LOG(Error, "parser url failed! invalid url:%s\n", maskSecrets(mapped->url).c_str());
        // Parsing may have filled some fields before it failed, and kind() and shutdownSession()
        // would take those for a described stream.
        m_urlInfo = {};
        return answer(RtspStatus::kNotFound, false);
    }
    STREAM_LOG(Info, "request url:%s\n", maskSecrets(mapped->url).c_str());

    // Set before the notifications, since kind() reports a talk session from it, and before the
    // source is opened, since it decides the data direction.
    m_backChannel = hasHeader(m_info.describe.headers, "Require", kBackChannelTag);
    if (m_urlInfo.urlType == RtspUrlType::Live)
        notify_session_event(SessionEvent::LiveDescribed, RtspMethod::Describe, RtspSessionEventInfo::kOpen);
    notifyState(RtspMethod::Describe);

    if (!createMediaSession(*mapped) || !openSource(mapped->sourceType) || !openStreamSink()) {
        forgetSource();
        return answer(RtspStatus::kNotFound, false);
    }
    return 0; // The answer waits for the source's description.
}

/// Undoes a DESCRIBE whose source would not open, so that the client may ask for another.
void CSvrSessionBase::forgetSource()
{
    // Has to come before m_urlInfo is cleared: leaving a multicast channel looks it up by
    // m_urlInfo.content, and the LiveClosed that balances the earlier LiveDescribed depends on
    // urlType.
    stopMedia();
    if (m_urlInfo.urlType == RtspUrlType::Live)
        notify_session_event(SessionEvent::LiveClosed, RtspMethod::Teardown, RtspSessionEventInfo::kClosedByServer);
    m_urlInfo = {};
    m_backChannel = false;
    const std::lock_guard lock(m_mediaSessionMutex);
    m_mediaSession.reset();
    m_countsAsTalk = false;
}

bool CSvrSessionBase::createMediaSession(const MappedUrl& mapped)
{
    // One track with a multicast group is enough; the request is refused only if both video and
    // audio lack one. A source type named by sourceTypeProc skips this check.
    if (m_urlInfo.multicast && mapped.sourceType == DataSourceType::None && !getMulticastInfo(m_urlInfo, kVideoTrack) &&
        !getMulticastInfo(m_urlInfo, kAudioTrack)) {
        STREAM_LOG(Error, "Multicast of Stream is NOT enabled. <channel:%d, subtype:%d>\n",
                   std::max(m_urlInfo.channel, 0) - 1, m_urlInfo.subtype);
        return false;
    }
    if (m_urlInfo.multicast)
        m_multicastChannel = CRtspMulticastService::instance().getMediaSession(m_urlInfo.content, this);

    const std::lock_guard lock(m_mediaSessionMutex);
    // A copy of m_backChannel kept under this mutex, so that takeStatistics() can read it without
    // taking m_mutex.
    m_countsAsTalk = m_backChannel;
    // A multicast viewer gets the session that the service keeps for this content, and a null one
    // makes the method fail. Any other viewer gets a session of its own, with this object as
    // observer.
    if (m_urlInfo.multicast)
        m_mediaSession = m_multicastChannel;
    else
        m_mediaSession = std::make_shared<CMediaSession>(static_cast<IMediaEventObserver*>(this));
    if (!m_mediaSession)
        STREAM_LOG(Error, "create MediaSession faile, url:%s \n", maskSecrets(mapped.url).c_str());
    return m_mediaSession != nullptr;
}

bool CSvrSessionBase::openSource(DataSourceType sourceType)
{
    // None means that no type was chosen, so the URL decides: a live URL opens a live source and
    // any other opens a recorded one.
    if (sourceType == DataSourceType::None)
        sourceType = m_urlInfo.urlType == RtspUrlType::Live ? DataSourceType::Live : DataSourceType::Vod;

    const auto config = sessionConfig();
    const SessionKind liveKind = m_backChannel ? kTalkSession : kLiveSession;
    // mediaFlow[0] is a mask of session kinds. A recorded source is tested as vod even with a back
    // channel, in line with takeStatistics().
    if (config->mediaFlow[0] & (sourceType == DataSourceType::Vod ? kVodSession : liveKind))
        m_mediaSession->setParameter(SessionParameter::ByteStatistics, 1);

    // An id that was cut could name another stream than the one that the user has the right to.
    const MediaSourceInfo source{.direction = m_backChannel ? DataDirection::Both : DataDirection::Send,
                                 .sourceType = sourceType,
                                 .sourceId = m_urlInfo.content,
                                 .liveCreateProc = config->liveSourceProc,
                                 .vodCreateProc = config->vodSourceProc};
    const auto open = [&] {
        return m_multicastChannel ? m_multicastChannel->initSharedDataSource(this, source)
                                  : m_mediaSession->initDataSource(source);
    };
    // An id of 255 characters passes; one of 256 fails before open() is called, so nothing is
    // opened for it.
    if (source.sourceId.size() <= kMaxSourceIdLength && open() >= 0)
        return true;
    STREAM_LOG(Error, "session: %s create media failed!\n", logName().c_str());
    return false;
}

// Without a back channel or a configured sink callback there is nothing to open, and that counts
// as success. m_streamSink is assigned before start(), so if start() fails, stopMedia() still
// finds the sink and calls deinit() on it.
bool CSvrSessionBase::openStreamSink()
{
    const auto config = sessionConfig();
    if (!m_backChannel || !config->streamSinkProc)
        return true;
    m_streamSink = config->streamSinkProc(m_urlInfo.content);
    if (m_streamSink && m_streamSink->start([this](int event, StreamEventInfo* info) { onEvent(event, info); }) == 0)
        return true;
    STREAM_LOG(Error, "session: %s create stream sink failed!\n", logName().c_str());
    return false;
}

int CSvrSessionBase::onEvent(int event, StreamEventInfo* info)
{
    if (event == streamEventFilePlayComplete)
        markEndOfReplay();
    // The details are copied because the task runs after this call has returned, when the caller's
    // pointer may no longer be valid. A null pointer becomes an empty optional.
    post([this, event, copy = info ? std::optional(*info) : std::nullopt] { handleSourceEvent(event, copy); });
    return 0;
}

void CSvrSessionBase::handleSourceEvent(int event, const std::optional<StreamEventInfo>& info)
{
    constexpr int kWrongWay = 13;
    const std::string name = logName();
    switch (event) {
    case streamEventInitSdpSuccess:
        // Only the first description answers the DESCRIBE; a repeated event is ignored. Missing
        // details become an empty description, which answerDescribe() treats as a failure.
        if (!std::exchange(m_sdpReceived, true))
            answerDescribe(info.value_or(StreamEventInfo()));
        break;
    case streamEventInitSdpFailed:
        // The request is still waiting for its answer here, so it is finished with NotFound first.
        // The session then ends, unlike after a failure inside handleDescribe(), which leaves it
        // open for another try.
        m_stateMachine->finishRequest(m_request.cseq, RtspMethod::Describe, RtspStatus::kNotFound, true);
        exitSession(true);
        break;
    case streamEventInitSdpChange:
        handleSdpChange("Changed", info);
        break;
    case streamEventSdpWillChange:
        handleSdpChange("Changing", info);
        break;
    case streamEventFilePlayComplete:
        STREAM_LOG(Info, "rtsp session:%s play complete!\n", name.c_str());
        break;
    case streamEventException:
        STREAM_LOG(Error, "rtsp session:%s internal error!\n", name.c_str());
        goOffline(OfflineReason::InternalError);
        break;
    case streamEventEncryptionChange:
        STREAM_LOG(Info, "rtsp session:%s encrypt config Change!\n", name.c_str());
        exitSession(true);
        break;
    case streamEventPlaybackOver:
        STREAM_LOG(Info, "rtsp session:%s play over!\n", name.c_str());
        // Our own clients are told, and let go. Another's session outlives the end of its stream, which the RTCP BYE
        // has marked: it may still pause, play again from anywhere, and ends with its TEARDOWN or its timeout.
        if (hasPrivateNotices())
            goOffline(OfflineReason::FileOver);
        break;
    case streamEventSourceReady:
        STREAM_LOG(Info, "rtsp session:Src Ready!\n");
        // Set before handleSetup() runs, so that a SETUP which had to wait for the source now
        // finds it ready.
        m_sourceReady = true;
        if (m_setupPending)
            handleSetup();
        break;
    // Has its own case because the default branch would end the session.
    case kWrongWay:
        STREAM_LOG(Warn, "This is a wrong way.\n");
        break;
    default:
        STREAM_LOG(Error, "rtsp session: %s recv unknown eventType:%d!\n", name.c_str(), event);
        exitSession(true);
    }
}

void CSvrSessionBase::answerDescribe(const StreamEventInfo& description)
{
    m_layered = description.extra == 1;
    if (description.text.empty() || m_sdp.attach(description.text) < 0) {
        STREAM_LOG(Error, "parser sdp failed!sdp:%s\n", description.text.c_str());
        exitSession(true);
        return;
    }
    // Tailoring changes m_sdp itself, so it has to come before getSdp() fills the body of the
    // answer.
    const bool tailored = tailorSdp(m_sdp, m_urlInfo, m_backChannel);
    m_info.describeReply.body = {"application/sdp", m_sdp.getSdp()};
    answer(RtspStatus::kOk);
    if (!tailored)
        exitSession(true);
}

/// Frames in the private framing describe themselves, so only that client can go on without the new description.
void CSvrSessionBase::handleSdpChange(const char* what, const std::optional<StreamEventInfo>& info)
{
    const bool isPrivate = m_packetKind == PacketKind::Private;
    STREAM_LOG(Info, "rtsp session:%s sdp %s!, disconnect:%d, proto=%s\n", logName().c_str(), what,
               m_disconnectOnEncodeChange, isPrivate ? "zv" : "rtsp");
    if (!isPrivate || m_disconnectOnEncodeChange) {
        exitSession(true);
    } else if (info && (info->extra == 1) != m_layered) {
        m_layered = !m_layered;
        setAlgorithm();
    }
}

// The reason is stored before the session ends, because shutdownSession() reads it to build the
// notice. Clients without private notices are ended in the same way, but no reason is kept for
// them.
void CSvrSessionBase::goOffline(OfflineReason reason)
{
    if (hasPrivateNotices())
        m_offlineReason = reason;
    exitSession(true);
}

std::string CSvrSessionBase::logName() const
{
    return maskSecrets(m_urlInfo.content);
}

} // namespace Zarvo::StreamApp
