#pragma once

#include "streamsvr/media/data/DataSource.h"

#include <atomic>
#include <map>

namespace Zarvo::StreamSvr {

/// A live stream that sessions share, converted once for each form that they ask for. Threads: see `CDataSource`.
///
/// A user comes with `addRef` and leaves with `release` and then `stop`. The stream stops when the last has left.
class CLiveDataSource final : public CDataSource {
public:
    explicit CLiveDataSource(const std::string& id);
    ~CLiveDataSource() override;

    int registerEventProc(const StreamEventProc& proc) override;
    int unRegisterEventProc(const StreamEventProc& proc) override;

    /// The first call makes the stream source. Later ones tell newly registered procedures what they have missed.
    int initLive(const LiveSourceCreateProc& createProc) override;
    int setPacketAttr(const PacketAttr& attr) override;
    void setMediaAdapter(const SharedMediaAdapter& adapter) override;

    int start(SessionPacketType dstPacketType, const DataProc& proc, NetFramework::CMediaStreamSender* sender) override;
    int stop(SessionPacketType dstPacketType, const DataProc& proc, NetFramework::CMediaStreamSender* sender) override;
    /// Only detaches: the stream, the form and the session's count stay for its next `start`.
    int hold(SessionPacketType dstPacketType, const DataProc& proc, NetFramework::CMediaStreamSender* sender) override;

    int getTrackInfo(TrackInfo& out, int mediaIndex, SessionPacketType packetType) override;
    int enableMedia(int mediaIndex) override;
    int disableMedia(int mediaIndex) override;

    /// Fails while a user has not stopped.
    int destroy() override;
    int addRef() override;
    int release() override;

private:
    enum class Status { Idle = 0, Initialising = 1, Initialised = 2 };
    using Channel = std::shared_ptr<CTransformatChannel>;

    int openStream(const LiveSourceCreateProc& createProc);
    void abandonInit();
    void endStream();
    void replayEvents();
    void onEvent(int event, StreamEventInfo* info);
    void onFrame(int mediaIndex, const CMediaFrame& frame);

    std::shared_ptr<ILiveStreamSource> stream() const;
    Channel findChannel(SessionPacketType type) const;
    std::vector<Channel> channels() const;
    Channel channelToStart(SessionPacketType type);
    /// Drops the channels that nobody needs once `consumer` has left. True when the stream is due to stop.
    bool dropIdleChannels(const DataProc& consumer);

    /// Never held in a call to the stream source or a procedure. A channel's locks may be taken under it.
    mutable std::mutex m_mutex;
    std::shared_ptr<ILiveStreamSource> m_stream;
    std::map<SessionPacketType, Channel> m_channels;
    std::multimap<SessionPacketType, DataProc> m_consumers; ///< Who has set each channel up and not yet stopped.
    SharedMediaAdapter m_adapter;
    Status m_status = Status::Idle;
    bool m_othersWaiting = false; ///< For the outcome of the `initLive` that is under way.
    int m_lastEvent = -1;
    StreamEventInfo m_description;
    std::vector<StreamEventProc> m_owedEvents;

    std::atomic<bool> m_started = false;
    std::atomic<int> m_users = 0;
    std::atomic<int> m_pendingStops = 0;
};

} // namespace Zarvo::StreamSvr
