// Setting a session up, and stopping it.
#include "streamsvr/media/MediaSessionImpl.h"

#include "streamsvr/media/SessionTimer.h"
#include "streamsvr/media/data/DataSourceManager.h"
#include "streamsvr/transport/TransportChannel.h"
#include "streamsvr/util/LogPrinter.h"

#include <utility>

namespace Zarvo::StreamSvr {

// The procedures cannot be made in the constructor, because no shared pointer owns the object yet.
// They hold it weakly: the session owns both of them, so a strong pointer would form a circle and
// the session would never be freed. While one runs, `self` keeps the session alive.
std::shared_ptr<CMediaSessionImpl> CMediaSessionImpl::create(IMediaEventObserver* observer)
{
    auto session = std::make_shared<CMediaSessionImpl>(observer);
    // A shared source may have taken a procedure in hand just before the session went.
    const std::weak_ptr weak = session;
    session->m_sendProc = [weak](int index, const CMediaFrame& frame) {
        if (const auto self = weak.lock())
            self->onFrame(index, frame);
    };
    session->m_eventProc = [weak](int event, StreamEventInfo* info) {
        if (const auto self = weak.lock())
            self->onSourceEvent(event, info);
    };
    return session;
}

int CMediaSessionImpl::init(const std::shared_ptr<CTransportChannel>& transport,
                            NetFramework::CMediaStreamSender* sender)
{
    if (!transport) {
        STREAMSVR_LOG(Error, "init failed, invalid parameter.\n");
        return -1;
    }
    std::unique_lock lock(m_mutex);
    // Stands before the test of the transport, so a second call can still supply a sender that the
    // first one left out, as long as streaming has not begun.
    if (!m_setup.sender && !m_streaming)
        m_setup.sender = sender;
    if (m_transport) {
        STREAMSVR_LOG(Warn, "m_transport  has been set already!\n");
        return 0;
    }
    m_transport = transport;
    lock.unlock();

    // Holds the session strongly, unlike the source's procedures. It is registered before
    // setFrameState hands out a plain pointer into this object, so that the pointer's target is
    // already kept alive.
    const auto receive = [self = shared_from_this()](int channel, const CMediaFrame& packet) {
        return self->onPacket(channel, packet);
    };
    if (transport->setMediaCallback(receive) < 0) {
        STREAMSVR_LOG(Error, "set media callback failed.\n");
        return -1;
    }
    transport->setFrameState(&m_frameState);
    return 0;
}

int CMediaSessionImpl::initDataSource(const MediaSourceInfo& info)
{
    // A repeated call lets go of the previous source first. The sink, in contrast, is kept and
    // used again.
    releaseSource();
    std::unique_lock lock(m_mutex);
    m_setup.sourceType = info.sourceType;
    m_setup.direction = info.direction;
    // The sink comes first: the source may announce its SDP at once, and the owner configure its tracks at that.
    if (receives(info.direction) && !m_setup.sink)
        m_setup.sink = std::make_shared<CDataSink>();
    const auto sink = m_setup.sink;
    // setParameter stores this value without telling a sink; it is handed over here, outside the
    // mutex.
    const int sumVerify = m_sumVerify;
    lock.unlock();

    if (sink)
        sink->setSumVerify(sumVerify);
    // stopMedia(kAllMedia) leaves the gate closed. It has to open before openSource, or events
    // that the source raises at once would be turned away.
    m_gate.setOpen(true);
    return sends(info.direction) ? openSource(info) : 0;
}

int CMediaSessionImpl::configMedia(const MediaConfigInfo& config, MediaConfigResult& result)
{
    const int index = config.mediaIndex;
    STREAMSVR_LOG(Info, "configMedia command, mediaIndex=%d \n", index);
    if (!isMediaIndex(index)) {
        STREAMSVR_LOG(Error, "config info invalid for session(%p).\n", static_cast<void*>(this));
        return -1;
    }
    {
        const std::lock_guard lock(m_mutex);
        // Packet type and RTCP use are kept once for the session, so the track configured last
        // decides them for all. releaseSource later passes this packet type to the source's stop.
        m_setup.packetType = config.packetType;
        m_setup.needRtcp = config.needRtcp;
        m_setup.tracks[index] = {true, config.direction, config.rtpChannel, config.rtcpChannel};
    }
    const auto packetType = static_cast<int>(config.packetType);
    STREAMSVR_LOG(Debug, "config media, configInfo.dataDirection=%d,config.pkttype=%d, dataSinkTransformatProc=%d\n",
                  static_cast<int>(config.direction), packetType, config.sinkTransformatProc.empty());

    // Copied after the track was entered, so the calls below run without the mutex while the copy
    // keeps sink and source alive.
    const Setup now = setup();
    if (receives(config.direction)) {
        STREAMSVR_LOG(Debug, "data_sink->init, dataSinkTransformatProc=%d\n", config.sinkTransformatProc.empty());
        if (!now.sink ||
            now.sink->init(config.packetType, config.description, config.sinkTransformatProc, config.needRtcp) < 0) {
            STREAMSVR_LOG(Error, "data sink init failed.\n");
            return -1;
        }
    }
    const PacketAttr attr{config.packetType, index,     config.rtpChannel, config.sourceTransformatProc,
                          config.packetSize, m_sendProc};
    if (sends(config.direction) && (!now.source || now.source->setPacketAttr(attr) < 0)) {
        STREAMSVR_LOG(Error, "set packet attr failed. packet_type:%d, data source: %p \n", packetType,
                      static_cast<void*>(now.source.get()));
        return -1;
    }
    // A source that cannot describe the track does not fail the call; the result then carries the
    // ssrc of a default TrackInfo.
    TrackInfo info;
    if (now.source && now.source->getTrackInfo(info, index, config.packetType) < 0)
        STREAMSVR_LOG(Warn, "get track info failed, it's ok when packettype is not rtp, index=%d.\n", index);
    result = {index, info.ssrc};
    return 0;
}

int CMediaSessionImpl::stopMedia(int mediaIndex)
{
    STREAMSVR_LOG(Info, "media session receive stopMedia command \n");
    if (mediaIndex == kAllMedia) {
        // The order matters. Closing the gate keeps new callbacks out, and waiting lets those
        // inside finish before anything is taken from them. The tracks stop before cleanup, which
        // drops the source that stopTrack needs, and the sender is cleared only afterwards because
        // releaseSource still passes it on.
        m_gate.setOpen(false);
        m_gate.waitUntilEmpty();
        for (int index = 0; index < kMaxMediaCount; ++index)
            stopTrack(index);
        cleanup();
        std::shared_ptr<CTransportChannel> forgotten; // Outlives the lock, in case this was its last holder.
        const std::lock_guard lock(m_mutex);
        forgotten.swap(m_transport);
        m_setup.sender = nullptr;
        m_streaming = false;
        m_hold = Hold::None;
        m_heldFrames.clear();
        return 0;
    }
    if (!isMediaIndex(mediaIndex)) {
        STREAMSVR_LOG(Error, "stop info invalid.\n");
        return -1;
    }
    // Stopping one track neither closes the gate nor waits. When no configured track remains, the
    // timer and the source go, but the transport and the sender stay.
    stopTrack(mediaIndex);
    if (std::ranges::none_of(setup().tracks, &Track::configured))
        cleanup();
    return 0;
}

int CMediaSessionImpl::attachDataProc(SessionPacketType dstPacketType, const DataProc& proc)
{
    // One packet may give several frames, and the procedure may stop the session at the first.
    const auto untilStopped = [this, proc](int index, const CMediaFrame& frame) {
        if (const CallGate::Pass pass(m_gate); pass)
            proc(index, frame);
    };
    const auto sink = requireSink();
    return sink ? sink->attach(dstPacketType, untilStopped) : -1;
}

int CMediaSessionImpl::detachDataProc(SessionPacketType dstPacketType)
{
    const auto sink = requireSink();
    return sink ? sink->detach(dstPacketType) : -1;
}

// The returned pointer shares ownership, so the sink outlasts the caller's use of it even if
// close() drops the session's own.
std::shared_ptr<CDataSink> CMediaSessionImpl::requireSink() const
{
    auto sink = setup().sink;
    if (!sink)
        STREAMSVR_LOG(Error, "invalid state when just as sender, no data sink.\n");
    return sink;
}

int CMediaSessionImpl::setParameter(SessionParameter key, int value)
{
    const std::lock_guard lock(m_mutex);
    if (key == SessionParameter::SumVerify)
        m_sumVerify = value;
    else if (key == SessionParameter::ByteStatistics)
        m_countBytes = value != 0;
    else
        return -1;
    return 0;
}

SessionFlow CMediaSessionImpl::getParameter()
{
    const std::lock_guard lock(m_mutex);
    // Reading and resetting under one lock leaves no moment in which counted bytes could be lost
    // or reported twice.
    return {m_setup.sourceType, std::exchange(m_bytesSent, 0)};
}

int CMediaSessionImpl::setMediaAdapter(const SharedMediaAdapter& adapter)
{
    if (!adapter) {
        STREAMSVR_LOG(Error, "media adapter NULL\n");
        return -1;
    }
    // The adapter goes to the sink and source that exist now and is not remembered, so a source
    // opened later has to be given it again. With neither present, the call still returns 0.
    const Setup now = setup();
    if (now.sink)
        now.sink->setMediaAdapter(adapter);
    if (now.source)
        now.source->setMediaAdapter(adapter);
    return 0;
}

void CMediaSessionImpl::close()
{
    stopMedia(kAllMedia);
    std::unique_lock lock(m_mutex);
    // Moved out under the lock and destroyed after it, since ending a sink or a procedure may run
    // code of others. The source list can hold several entries, one for each source that
    // openSource obtained.
    const auto sink = std::exchange(m_setup.sink, nullptr);
    const auto sources = std::exchange(m_heldSources, {});
    const DataProc frameOut = std::exchange(m_frameOut, {});
    lock.unlock();
    for (const HeldSource& held : sources)
        CDataSourceManager::instance().destroyDataSource(held.type, held.source, this);
}

// The copy shares ownership of source and sink, which therefore stay alive for its user even if
// another thread releases them meanwhile. The sender is a plain pointer and has no such
// protection.
CMediaSessionImpl::Setup CMediaSessionImpl::setup() const
{
    const std::lock_guard lock(m_mutex);
    return m_setup;
}

int CMediaSessionImpl::openSource(const MediaSourceInfo& info)
{
    const auto source = CDataSourceManager::instance().createDataSource(info.sourceType, info.sourceId);
    if (!source) {
        STREAMSVR_LOG(Error, "unknown data source type:%d\n", static_cast<int>(info.sourceType));
        return -1;
    }
    {
        const std::lock_guard lock(m_mutex);
        // Entered before the source is registered or initialised, because an event raised during
        // those calls may lead the owner to configMedia, which needs it. After a failure below it
        // also stays on record, for releaseSource and close to end.
        m_setup.source = source;
        m_heldSources.push_back({info.sourceType, source});
    }
    const bool live = info.sourceType == DataSourceType::Live;
    if (source->registerEventProc(m_eventProc) < 0)
        STREAMSVR_LOG(Error, "media session register event proc failed!\n");
    else if (live && source->initLive(info.liveCreateProc) < 0)
        STREAMSVR_LOG(Error, "init live data source failed\n");
    else if (!live && source->initVod(info.vodCreateProc) < 0)
        STREAMSVR_LOG(Error, "init vod data source failed\n");
    else
        return 0;
    return -1;
}

// Expects a valid index. Clearing the enabled flag under the lock means that disableMedia is
// called once for each enabling, however often the track is stopped.
void CMediaSessionImpl::stopTrack(int index)
{
    std::unique_lock lock(m_mutex);
    m_setup.tracks[index].configured = false;
    const bool wasEnabled = std::exchange(m_enabled[index], false);
    const auto source = m_setup.source;
    lock.unlock();
    if (wasEnabled && source)
        source->disableMedia(index);
}

void CMediaSessionImpl::cleanup()
{
    std::unique_lock lock(m_mutex);
    // Taking the pointer out under the lock leaves it to one caller to close the timer; closing
    // waits until the mutex is free.
    CSessionTimer* timer = std::exchange(m_rtcpTimer, nullptr);
    lock.unlock();
    if (timer)
        timer->close();
    releaseSource();
}

void CMediaSessionImpl::releaseSource()
{
    std::unique_lock lock(m_mutex);
    // The copy keeps the source alive to the end of the method, while the null left in m_setup
    // makes a second call return early. The source type stays, so getParameter can still report
    // it.
    const Setup last = m_setup;
    m_setup.source = nullptr;
    m_enabled = {};
    lock.unlock();
    if (!last.source)
        return;
    // Events are cut off first, and the same procedure objects are passed as at registration,
    // since the source knows them by identity. Failures here are logged and do not keep the later
    // steps from running.
    if (last.source->unRegisterEventProc(m_eventProc) < 0)
        STREAMSVR_LOG(Error, "media session unRegisterEventProc failed!\n");
    CDataSourceManager::instance().releaseDataSource(last.sourceType, last.source, this);
    if (last.source->stop(last.packetType, m_sendProc, last.sender) < 0)
        STREAMSVR_LOG(Error, "data src stop failed.\n");
    STREAMSVR_LOG(Info, "CMediaSessionImpl::cleanup.........\n");
}

} // namespace Zarvo::StreamSvr
