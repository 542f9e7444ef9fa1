#pragma once

#include "streamapp/config/ConfigItems.h"
#include "streamapp/server/TaskQueue.h"
#include "streamsvr/media/MediaSession.h"
#include "streamsvr/protocol/SdpParser.h"
#include "streamsvr/transport/TransportChannelIndepent.h"

namespace Zarvo::StreamApp {

/// Sends the live stream of one configured entry to its group, whether or not anybody listens. Any thread but the
/// source's may call it. It is made with `std::make_shared`, and disabled before it is dropped.
class CMulticastChannel : public std::enable_shared_from_this<CMulticastChannel>,
                          private StreamSvr::IMediaEventObserver {
public:
    /// Starts, stops or restarts as the entry says, unless it is the one in force. A stop has let go of the source when
    /// this returns.
    void update(const MulticastEntry& entry);
    /// Holds the stream while it is that of a relayed channel which is disabled.
    void checkRemoteChannel(const CRemoteChannelsConfig& remote);

protected:
    explicit CMulticastChannel(const char* name) : m_name(name) {}

    // These are called with the lock held.
    /// Configures the transport and the media session's tracks. False when there is nothing to play.
    virtual bool setUp(const StreamSvr::CSdpParser& sdp) = 0;
    virtual void onSdpChange() {}

    /// The track of the SDP's media at `index`, if that is video or audio which the device sends.
    std::optional<int> findTrack(const StreamSvr::CSdpParser& sdp, int index) const;
    bool configMedia(const StreamSvr::MediaConfigInfo& config);
    /// To the entry's port plus `index`.
    bool addDataChannel(int channelId, int index);
    void restart();

    std::shared_ptr<StreamSvr::CTransportChannelIndepent> m_transport;

private:
    void start();
    void stop();
    using IMediaEventObserver::onEvent;
    int onEvent(int event, StreamSvr::StreamEventInfo* info) override;
    void handleEvent(int event, const std::string& text);

    const char* const m_name;
    const TaskQueue::Ptr m_tasks = TaskQueue::create();
    std::atomic<int> m_stopCount = 0; ///< Tells the queued events of an earlier run.

    /// Held while waiting for the source's callbacks, so their events are queued.
    std::mutex m_mutex;
    MulticastEntry m_entry;
    std::unique_ptr<StreamSvr::CMediaSession> m_session; ///< Null while stopped, like the transport.
    bool m_running = false;
};

/// Each track goes to a port of its own, as the bare bodies of its frames.
class CUdpMulticastChannel final : public CMulticastChannel {
public:
    CUdpMulticastChannel() : CMulticastChannel("udp") {}

private:
    bool setUp(const StreamSvr::CSdpParser& sdp) override;
};

/// The video, and the audio if it is AAC, go to one port as MPEG-TS.
class CTsMulticastChannel final : public CMulticastChannel {
public:
    CTsMulticastChannel() : CMulticastChannel("ts") {}

private:
    bool setUp(const StreamSvr::CSdpParser& sdp) override;
    void onSdpChange() override;
};

} // namespace Zarvo::StreamApp
