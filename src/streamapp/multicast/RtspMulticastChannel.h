#pragma once

#include "infra/CallbackList.h"
#include "streamapp/server/SessionSdp.h"
#include "streamsvr/media/MediaSession.h"
#include "streamsvr/transport/TransportChannelIndepent.h"

namespace Zarvo::StreamApp {

/// The media session that the multicast viewers of one stream share: it sends each track once to each group that has
/// been asked for, and passes the source's events to every user. Any thread may call it, but a user's `onEvent` may
/// not.
class CRtspMulticastChannel final : private StreamSvr::IMediaEventObserver, public StreamSvr::CMediaSession {
public:
    using User = StreamSvr::IMediaEventObserver;

    CRtspMulticastChannel() : CMediaSession(this) {}
    ~CRtspMulticastChannel() override;

    // Both answer the number of users, or -1.
    int addUser(User* user);
    /// Waits for an event that is on its way to that user.
    int delUser(User* user);

    /// The first user opens the source. A later one is told what it has missed. A failure comes as an event.
    int initSharedDataSource(User* user, const StreamSvr::MediaSourceInfo& info);

    /// A destination stays until it has been removed as often as it was added.
    bool addTransport(const MulticastInfo& destination, int channelId);
    bool removeTransport(const MulticastInfo& destination, int channelId);
    /// -1 when every transport has one already.
    int setTransportStrategy(const std::shared_ptr<StreamSvr::CTransportStrategy>& strategy);

    /// Refuses another packet type than the first track's, since all viewers get the same packets.
    int configMedia(const StreamSvr::MediaConfigInfo& config, StreamSvr::MediaConfigResult& result) override;
    /// Adds the tracks that do not play yet.
    int playMedia(const StreamSvr::MediaPlayInfo& play, StreamSvr::MediaPlayResponse& response) override;
    int startStreaming(const StreamSvr::DataProc& ignored) override;
    /// Only `kAllMedia` counts, once for each user. The last one stops the stream.
    int stopMedia(int mediaIndex) override;

private:
    static constexpr int kMaxUsers = 128;

    enum class SourceState { Idle, Requested, Answered };

    struct MulticastTransportEntry {
        MulticastInfo destination;
        int channelId;
        std::shared_ptr<StreamSvr::CTransportChannelIndepent> transport;
        int userCount = 1;
    };
    using Entries = std::vector<MulticastTransportEntry>;

    using IMediaEventObserver::onEvent;
    int onEvent(int event, StreamSvr::StreamEventInfo* info) override;
    void onMediaPacket(int mediaIndex, const StreamSvr::CMediaFrame& packet);
    /// Needs m_transportMutex.
    Entries::iterator findEntry(const MulticastInfo& destination, int channelId);

    Infra::CallbackList<StreamSvr::StreamEventProc> m_users{kMaxUsers};

    /// Lets one user at a time drive the media session. No callback takes it.
    std::mutex m_operationMutex;
    int m_playCount = 0;
    std::optional<StreamSvr::SessionPacketType> m_packetType;

    std::mutex m_eventMutex;
    SourceState m_sourceState = SourceState::Idle;
    int m_lastEvent = -1;
    StreamSvr::StreamEventInfo m_description;

    std::mutex m_transportMutex;
    Entries m_entries;
};

} // namespace Zarvo::StreamApp
