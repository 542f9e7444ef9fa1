/*
 * Shares one live stream among sessions and keeps one channel for each packet form in use. The
 * first `initLive` opens the stream; its events reach `onEvent`, which records status and
 * description before passing them on, and late procedures get what they missed from
 * `replayEvents`. A session then calls `setPacketAttr` to make or find its channel and `start` to
 * attach to it, and `onFrame` gives each frame to every channel. `stop` drops channels that nobody
 * needs and stops the stream once no channel and no user remains. `m_mutex` guards the shared
 * state, which is copied out before the stream source or a procedure is called.
 */
#include "streamsvr/media/data/LiveDataSource.h"

#include "streamsvr/util/LogPrinter.h"

#include <utility>

namespace Zarvo::StreamSvr {

CLiveDataSource::CLiveDataSource(const std::string& id) : CDataSource(id)
{
    STREAMSVR_LOG(Debug, "create live data source, source id:%s\n", logName());
}

CLiveDataSource::~CLiveDataSource()
{
    // The stream source calls back through a plain `this`, so it has to be ended before the
    // members go.
    endStream();
    STREAMSVR_LOG(Debug, "destroy live data source\n");
}

int CLiveDataSource::registerEventProc(const StreamEventProc& proc)
{
    // Attaching and the check of the status share one lock, so no event falls between them. A
    // procedure attached before the first event gets it from `forwardEvent`; one attached later
    // goes on the list that `initLive` replays.
    const std::lock_guard lock(m_mutex);
    STREAMSVR_LOG(Debug, "CLiveDataSource::registerEventProc, status=%d\n", static_cast<int>(m_status));
    if (CDataSource::registerEventProc(proc) < 0) {
        STREAMSVR_LOG(Error, "register event proc falied!\n");
        return -1;
    }
    if (m_status == Status::Initialised)
        m_owedEvents.push_back(proc);
    return 0;
}

int CLiveDataSource::unRegisterEventProc(const StreamEventProc& proc)
{
    {
        const std::lock_guard lock(m_mutex);
        std::erase(m_owedEvents, proc);
    }
    // Taken off the owed list first, so that no new replay begins for it. The lock is free again
    // here because the base call waits for a running procedure, which may itself need this mutex.
    return CDataSource::unRegisterEventProc(proc);
}

int CLiveDataSource::initLive(const LiveSourceCreateProc& createProc)
{
    if (!createProc) {
        STREAMSVR_LOG(Error, "invalid proc.\n");
        return -1;
    }
    std::unique_lock lock(m_mutex);
    // The status changes under the lock, so of several callers just one opens the stream, and it
    // does so unlocked because `createProc` and `init` are foreign code.
    if (m_status == Status::Idle) {
        m_status = Status::Initialising;
        lock.unlock();
        const int result = openStream(createProc);
        if (result < 0)
            abandonInit();
        return result;
    }
    STREAMSVR_LOG(Debug, "live data source is initing or init finished!sourceID:%s, eventtype=%d \n", logName(),
                  m_lastEvent);
    // Tells `abandonInit` to send a failure event if the attempt under way fails, since these
    // callers have already been answered with 0.
    m_othersWaiting = true;
    lock.unlock();
    replayEvents();
    STREAMSVR_LOG(Debug, "CLiveDataSource::init end.\n");
    return 0;
}

int CLiveDataSource::setPacketAttr(const PacketAttr& attr)
{
    const auto source = stream();
    if (!source) {
        STREAMSVR_LOG(Error, "m_live_stream is null \n");
        return -1;
    }
    const SessionPacketType srcPacketType = source->getPacketType();
    STREAMSVR_LOG(Debug, "CLiveDataSource::setPacketAttr, srcPacketType=%d, dstPacketType=%d\n",
                  static_cast<int>(srcPacketType), static_cast<int>(attr.dstPacketType));
    if (attr.consumer) {
        const std::lock_guard lock(m_mutex);
        // Noted before the channel is looked up, so that another session's `stop` cannot drop the
        // form in between. Setting up two tracks makes two entries, and `dropIdleChannels` erases
        // both at once.
        m_consumers.emplace(attr.dstPacketType, attr.consumer);
    }
    Channel channel = findChannel(attr.dstPacketType);
    if (channel) {
        STREAMSVR_LOG(
            Info, "setPacketAttr dstPackeType in m_channel_map, add directly. mediaIndex=%d, interleavedChannel=%d\n",
            attr.mediaIndex, attr.interleavedChannel);
    } else {
        // Made without the lock, because this calls the stream source and perhaps the caller's own
        // procedure. If two sessions do so together, the first channel to enter the map serves
        // both and the other is discarded.
        const Channel made = createChannel(*source, attr);
        if (!made)
            return -1;
        made->beginAtKeyPicture(attr.dstPacketType == SessionPacketType::TsOverRtp);
        const std::lock_guard lock(m_mutex);
        if (m_adapter)
            made->setMediaAdapter(m_adapter);
        // Another session may have been quicker.
        channel = m_channels.try_emplace(attr.dstPacketType, made).first->second;
        STREAMSVR_LOG(Debug, "setPacketAttr success.mediaIndex=%d, interleavedChannel=%d \n", attr.mediaIndex,
                      attr.interleavedChannel);
    }
    channel->setTrack(attr.mediaIndex, attr.interleavedChannel);
    return 0;
}

void CLiveDataSource::setMediaAdapter(const SharedMediaAdapter& adapter)
{
    // Storing the adapter and giving it to the present channels is one step under the lock. A
    // channel that enters the map later gets it in `setPacketAttr`, so none is missed.
    const std::lock_guard lock(m_mutex);
    m_adapter = adapter;
    for (const auto& [type, channel] : m_channels)
        channel->setMediaAdapter(adapter);
}

int CLiveDataSource::start(SessionPacketType dstPacketType, const DataProc& proc,
                           NetFramework::CMediaStreamSender* sender)
{
    STREAMSVR_LOG(Debug, "begin start live data source. \n");
    const auto source = stream();
    const Channel channel = channelToStart(dstPacketType);
    // Attaching comes after `channelToStart` has set the description and before the stream starts,
    // so the first frame already finds its receiver.
    if (!channel || !source)
        return -1;
    // A session that is attached already comes here to ask for a key frame.
    if (channel->attach(proc, sender) < 0)
        STREAMSVR_LOG(Warn, "attach data proc failed, dstPacketType:%d.\n", static_cast<int>(dstPacketType));

    // The exchange lets exactly one session start the stream. One that joins later asks for a key
    // frame instead, since it cannot decode from the middle of a group of pictures.
    if (m_started.exchange(true)) {
        if (source->setIFrame() >= 0)
            return 0;
        STREAMSVR_LOG(Error, "setIFrame failed.\n");
        return -1;
    }
    STREAMSVR_LOG(Info, "begin start stream source. \n");
    if (source->start({&CLiveDataSource::onFrame, this}) < 0) {
        STREAMSVR_LOG(Error, "start streamsource failed.\n");
        // Put back so that the next `start` tries the stream again instead of merely asking for a
        // key frame.
        m_started = false;
        return -1;
    }
    return 0;
}

int CLiveDataSource::stop(SessionPacketType dstPacketType, const DataProc& proc,
                          NetFramework::CMediaStreamSender* sender)
{
    const auto type = static_cast<int>(dstPacketType);
    if (const Channel channel = findChannel(dstPacketType); !channel) {
        STREAMSVR_LOG(Warn, "can't find this channel, dstPacketType:%d.\n", type);
    } else if (channel->detach(proc, sender) < 0) {
        STREAMSVR_LOG(Warn, "detach data proc failed, dstPacketType:%d,num:%d, mapnum:%zu, m_start_flag=%d \n", type,
                      channel->getAttachedCount(), channels().size(), m_started.load());
    }
    // Detaching has to come first, as the attached count decides which channels are idle.
    // `dropIdleChannels` stands before the test of the source so that the clean-up also runs when
    // the stream has already been ended.
    if (const auto source = stream(); dropIdleChannels(proc) && source) {
        source->stop();
        m_started = false;
    }
    // Lowered last, so that `destroy` keeps refusing while this call may still be using the stream
    // source.
    --m_pendingStops;
    return 0;
}

int CLiveDataSource::hold(SessionPacketType dstPacketType, const DataProc& proc,
                          NetFramework::CMediaStreamSender* sender)
{
    // The entry in `m_consumers` stays, so another session's `stop` does not drop the form while
    // this viewer is on hold.
    const Channel channel = findChannel(dstPacketType);
    return channel ? channel->detach(proc, sender) : -1;
}

int CLiveDataSource::getTrackInfo(TrackInfo& out, int mediaIndex, SessionPacketType packetType)
{
    // Other forms have no RTP numbers to report, so they get just the stream's SSRC, if it has
    // one, and 0. The same goes for an RTP form whose channel does not exist.
    const Channel channel = isRtp(packetType) ? findChannel(packetType) : nullptr;
    if (channel && channel->getTrackInfo(out, mediaIndex) < 0) {
        STREAMSVR_LOG(Error, "get track info failed!\n");
        return -1;
    }
    if (const auto source = stream())
        applySsrc(*source, mediaIndex, out);
    return 0;
}

int CLiveDataSource::enableMedia(int mediaIndex)
{
    const auto source = stream();
    return source ? source->enableMedia(mediaIndex) : -1;
}

int CLiveDataSource::disableMedia(int mediaIndex)
{
    const auto source = stream();
    return source ? source->disableMedia(mediaIndex) : -1;
}

int CLiveDataSource::destroy()
{
    if (const int pending = m_pendingStops; pending > 0) {
        STREAMSVR_LOG(Warn, "destroy data source failed, m_stopref:%d \n", pending);
        return -1;
    }
    STREAMSVR_LOG(Info, "destroy data source:%p, channel num:%zu\n", static_cast<void*>(this), channels().size());
    endStream();
    return 0;
}

int CLiveDataSource::addRef()
{
    // Two counts, because leaving has two steps. With two users both stand at 2; when one calls
    // `release`, users drop to 1 but pending stops stay at 2 until its `stop`.
    ++m_pendingStops;
    return ++m_users;
}

int CLiveDataSource::release()
{
    return --m_users;
}

int CLiveDataSource::openStream(const LiveSourceCreateProc& createProc)
{
    const auto source = createProc(id());
    if (!source) {
        STREAMSVR_LOG(Error, "create stream failed, stream id:%s\n", logName());
        return -1;
    }
    {
        // Stored before `init`, because an event raised during `init` may lead a procedure to call
        // `setPacketAttr`, which needs the stream. If `init` fails, `abandonInit` takes it out
        // again.
        const std::lock_guard lock(m_mutex);
        m_stream = source;
    }
    if (source->init({&CLiveDataSource::onEvent, this}) < 0) {
        STREAMSVR_LOG(Error, "init stream failed. stream id:%s\n", logName());
        return -1;
    }
    return 0;
}

/// Lets the next `initLive` try afresh. Those that came meanwhile were told to wait for an event, so they get one.
void CLiveDataSource::abandonInit()
{
    // Done while the status still keeps other callers from opening a stream. With the status at
    // `Idle` first, this could end the stream of the next attempt.
    endStream();
    std::unique_lock lock(m_mutex);
    m_status = Status::Idle;
    m_lastEvent = -1;
    m_owedEvents.clear();
    const bool othersWaiting = std::exchange(m_othersWaiting, false);
    lock.unlock();
    // The caller that opened the stream learns of the failure from the result of `initLive`; the
    // others depend on this event.
    if (othersWaiting)
        forwardEvent(streamEventInitSdpFailed, nullptr);
}

void CLiveDataSource::endStream()
{
    std::unique_lock lock(m_mutex);
    // Whoever swaps the pointer out is the one to call `deinit`, so a stream is ended once even if
    // `destroy` and the destructor both come here.
    const auto source = std::exchange(m_stream, nullptr);
    lock.unlock();
    if (source)
        source->deinit();
}

void CLiveDataSource::replayEvents()
{
    std::unique_lock lock(m_mutex);
    while (!m_owedEvents.empty()) {
        // The entry is removed and the state copied before unlocking, since the procedure may
        // register or unregister others and so change the list. Each round therefore starts again
        // from the front.
        const StreamEventProc proc = m_owedEvents.front();
        m_owedEvents.erase(m_owedEvents.begin());
        const int event = m_lastEvent;
        StreamEventInfo description = m_description;
        lock.unlock();
        // A source that is ready has announced its SDP before, so a latecomer gets both events in
        // that order. For any other last event it gets that one alone.
        if (event == streamEventSourceReady)
            proc(streamEventInitSdpSuccess, &description);
        proc(event, &description);
        lock.lock();
    }
}

void CLiveDataSource::onEvent(int event, StreamEventInfo* info)
{
    {
        const std::lock_guard lock(m_mutex);
        // The first event ends the initialising, whatever it is. From then on `initLive` replays
        // the last event and opens nothing.
        m_status = Status::Initialised;
        // `channelToStart` accepts just two last events, so recording a change of the SDP here
        // would keep new sessions from starting. The new description is still stored below.
        if (event != streamEventInitSdpChange && event != streamEventSdpWillChange)
            m_lastEvent = event;
        if (announcesSdp(event) && info)
            m_description = *info;
    }
    forwardEvent(event, info);
}

void CLiveDataSource::onFrame(int mediaIndex, const CMediaFrame& frame)
{
    // Walks a copy of the list, so sessions can add or drop channels meanwhile, and the shared
    // pointers keep each channel alive until its frame is delivered.
    for (const Channel& channel : channels())
        channel->putFrame(mediaIndex, frame);
}

std::shared_ptr<ILiveStreamSource> CLiveDataSource::stream() const
{
    // The caller gets its own reference, so the object outlives a concurrent `endStream` for as
    // long as the caller uses it.
    const std::lock_guard lock(m_mutex);
    return m_stream;
}

CLiveDataSource::Channel CLiveDataSource::findChannel(SessionPacketType type) const
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_channels.find(type);
    return entry != m_channels.end() ? entry->second : nullptr;
}

std::vector<CLiveDataSource::Channel> CLiveDataSource::channels() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<Channel> all;
    all.reserve(m_channels.size());
    for (const auto& [type, channel] : m_channels)
        all.push_back(channel);
    return all;
}

CLiveDataSource::Channel CLiveDataSource::channelToStart(SessionPacketType type)
{
    const std::lock_guard lock(m_mutex);
    if (m_lastEvent != streamEventInitSdpSuccess && m_lastEvent != streamEventSourceReady) {
        STREAMSVR_LOG(Error, "live data source user process crushed!\n");
        return nullptr;
    }
    const auto entry = m_channels.find(type);
    if (entry == m_channels.end()) {
        STREAMSVR_LOG(Error, "cannot find dst_packet %d from channel_map\n", static_cast<int>(type));
        if (m_channels.empty())
            STREAMSVR_LOG(Error, "channel_map is empty. \n");
        for (const auto& [other, channel] : m_channels)
            STREAMSVR_LOG(Error, "channel_map has %d \n", static_cast<int>(other));
        return nullptr;
    }
    // Set at every start, so a channel made before a change of the SDP gets the latest
    // description.
    if (entry->second->setParameter(m_description) < 0) {
        STREAMSVR_LOG(Error, "transformat channel , type:%d  set param failed!\n", static_cast<int>(type));
        return nullptr;
    }
    return entry->second;
}

bool CLiveDataSource::dropIdleChannels(const DataProc& consumer)
{
    const std::lock_guard lock(m_mutex);
    // Erases the consumer's entries for all forms, not just the one being stopped.
    std::erase_if(m_consumers, [&](const auto& entry) { return entry.second == consumer; });
    // A channel stays while someone is attached or has set it up without starting yet. If A plays
    // a form that B has only set up, A's `stop` brings the attached count to 0, but B's entry
    // keeps the channel.
    std::erase_if(m_channels, [&](const auto& entry) {
        return entry.second->getAttachedCount() == 0 && !m_consumers.contains(entry.first);
    });
    STREAMSVR_LOG(Info, "live data source stop, mapsize:%zu, m_ref:%d, m_start_flag:%d. \n", m_channels.size(),
                  m_users.load(), m_started.load());
    // The count of users matters too: one that has come but set nothing up yet owns no channel and
    // still needs the stream.
    return m_channels.empty() && m_users == 0;
}

} // namespace Zarvo::StreamSvr
