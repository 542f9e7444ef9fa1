/*
 * Passes each operation of a media session on to a shared implementation object and returns its
 * answer unchanged. The state, the locking and the checks of arguments are all on that side, so a
 * change of behaviour belongs there. What this layer adds is the lifetime: the constructor makes
 * the implementation, and the destructor closes it.
 */
#include "streamsvr/media/MediaSession.h"

#include "streamsvr/media/MediaSessionImpl.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

CMediaSession* CMediaSession::create(IMediaEventObserver* observer)
{
    return new CMediaSession(observer);
}

// The virtual destructor makes this work for derived sessions too, and a null session is simply
// ignored.
void CMediaSession::destroy(CMediaSession* session)
{
    delete session;
}

CMediaSession::CMediaSession(IMediaEventObserver* observer) : m_impl(CMediaSessionImpl::create(observer))
{
    STREAMSVR_LOG(Debug, "create MediaSession\n");
}

// Dropping m_impl would not be enough: the transport's callback may still hold the implementation,
// which would then go on working. close() stops it first, whoever else keeps it.
CMediaSession::~CMediaSession()
{
    m_impl->close();
    STREAMSVR_LOG(Debug, "destory MediaSession\n");
}

int CMediaSession::init(const std::shared_ptr<CTransportChannel>& transport, NetFramework::CMediaStreamSender* sender)
{
    return m_impl->init(transport, sender);
}

int CMediaSession::initDataSource(const MediaSourceInfo& info)
{
    return m_impl->initDataSource(info);
}

int CMediaSession::configMedia(const MediaConfigInfo& config, MediaConfigResult& result)
{
    return m_impl->configMedia(config, result);
}

int CMediaSession::playMedia(const MediaPlayInfo& play, MediaPlayResponse& response)
{
    return m_impl->playMedia(play, response);
}

int CMediaSession::getPlayResponseInfo(const MediaPlayInfo& play, MediaPlayResponse& response)
{
    return m_impl->getPlayResponseInfo(play, response);
}

int CMediaSession::startStreaming(const DataProc& frameOut)
{
    return m_impl->startStreaming(frameOut);
}

// The empty procedure means that a held start has no frame-out procedure; `begun` is what sets
// this call apart from startStreaming.
int CMediaSession::startStreamingHeld(const StartNotice& begun)
{
    return m_impl->startStreaming({}, begun);
}

bool CMediaSession::holdsStart() const
{
    return m_impl->holdsStart();
}

int CMediaSession::getStartInfo(MediaPlayResponse& response)
{
    return m_impl->getStartInfo(response);
}

void CMediaSession::releaseFrames()
{
    m_impl->releaseFrames();
}

int CMediaSession::pauseMedia()
{
    return m_impl->pauseMedia();
}

int CMediaSession::stopMedia(int mediaIndex)
{
    return m_impl->stopMedia(mediaIndex);
}

int CMediaSession::attachDataProc(SessionPacketType dstPacketType, const DataProc& proc)
{
    return m_impl->attachDataProc(dstPacketType, proc);
}

int CMediaSession::detachDataProc(SessionPacketType dstPacketType)
{
    return m_impl->detachDataProc(dstPacketType);
}

int CMediaSession::setParameter(SessionParameter key, int value)
{
    return m_impl->setParameter(key, value);
}

SessionFlow CMediaSession::getParameter()
{
    return m_impl->getParameter();
}

int CMediaSession::setMediaAdapter(const SharedMediaAdapter& adapter)
{
    return m_impl->setMediaAdapter(adapter);
}

} // namespace Zarvo::StreamSvr
