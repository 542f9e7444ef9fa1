#pragma once

#include "infra/Function.h"
#include "streamsvr/transport/MediaAdapter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Zarvo::StreamSvr {

class CFrameState;
class CNAAMediaFrameImpl;
class CTransportStrategy;

enum class ChannelKind { Interleaved = 1, Independent = 2 };

enum class StrategyKind {
    Algorithm = 0, ///< For CTransportStrategy::setAlgorithm.
    Bypass = 1,    ///< Interleaved only, and before media flows: when not 0, sendMedia leaves the strategy out.
};

/// Carries the media of one session to and from the network. RTP of track n is channel 2n, its RTCP 2n + 1. Results
/// are 0 or -1. Any thread may call any operation at any time, and the reactor must be running.
///
/// Callbacks:
/// - They run on reactor threads, one at a time for a channel, and may call anything on it, destroy() included.
/// - Only stopAndWait() and destroy() wait for a callback. So all else, stop() too, may be called under a lock that
///   the callbacks take, and these two may not. Nor may two channels' callbacks call them on each other's channel.
/// - When either has returned, no callback is running (but the one that called it) and none will, so what they point
///   to may go.
///
/// The owner ends a channel with destroy(). Whoever else shares it keeps a harmless object whose sends fail.
class CTransportChannel {
public:
    /// The channel number and one packet, which may be kept.
    using MediaCallback = Infra::TFunction2<int, int, const CMediaFrame&>;

    CTransportChannel(const CTransportChannel&) = delete;
    CTransportChannel& operator=(const CTransportChannel&) = delete;
    virtual ~CTransportChannel() = default;

    ChannelKind getKind() const { return m_kind; }

    /// From now on media passes through `adapter` both ways. Once only.
    virtual int setMediaAdapter(std::shared_ptr<IMediaAdapter> adapter) = 0;
    /// Once only.
    virtual int setMediaCallback(const MediaCallback& callback) = 0;
    /// Sends a frame of packets that have their interleave headers already, and stamps `channel` into its header.
    virtual int sendMedia(const CMediaFrame& frame, int channel) = 0;
    /// The same for an RTCP packet, but it never waits, so a reactor thread may call it.
    virtual int sendReport(const CMediaFrame& report, int channel) { return sendMedia(report, channel); }
    /// From now on sendMedia only queues its frames, and never waits. Starts `strategy`; destroy() closes it. Once
    /// only.
    virtual int setTransStrategyProcessor(std::shared_ptr<CTransportStrategy> /*strategy*/) { return -1; }
    virtual int setStrategy(StrategyKind /*kind*/, int /*value*/) { return -1; }
    /// Attaches the statistics of the frames that a strategy sends, which stay the caller's until destroy(). They are
    /// fed on the strategy's worker, so their observer must neither destroy the channel nor wait for it.
    virtual void setFrameState(CFrameState* /*statistics*/) {}

    /// Ends receiving; sending goes on. A callback that is under way on another thread may outlast the call.
    virtual void stop() = 0;
    void stopAndWait();
    /// Closes the sockets, which fails a send that is waiting, and lets go of the callbacks and the adapter. A second
    /// call does nothing.
    virtual void destroy() = 0;

protected:
    /// Proof that callbacks may be called; false once the channel is stopped.
    using Delivery = std::unique_lock<std::recursive_mutex>;

    explicit CTransportChannel(ChannelKind kind) : m_kind(kind) {}

    /// False when there is one already.
    bool installAdapter(std::shared_ptr<IMediaAdapter> adapter);
    bool installMediaCallback(const MediaCallback& callback);
    bool hasMediaCallback() const;

    /// Sends up to `budget` bytes of a queued frame, with the results of CStreamChannel::ConsumeProc.
    using QueuedSender = Infra::TFunction3<int, const CNAAMediaFrameImpl&, int, bool>;

    /// Empty when there is one already, else the result of starting it.
    std::optional<int> installStrategy(std::shared_ptr<CTransportStrategy> strategy, const QueuedSender& sender);
    std::shared_ptr<CTransportStrategy> strategy() const;
    static bool enqueue(CTransportStrategy& strategy, const CMediaFrame& frame, int channel);
    /// Waits for the sender, so it is not called under a lock which that takes.
    void closeStrategy();

    void setStopped(bool stopped) { m_stopped = stopped; }
    Delivery beginDelivery();
    /// Hands a packet through the adapter to the media callback, within a Delivery. False when there is no callback.
    bool deliverMedia(int channel, const CMediaFrame& packet);
    /// Calls `send` with each frame that the adapter makes of `frame`, or with `frame`. Empty when the adapter fails,
    /// else whether all were sent.
    template <typename Send>
    std::optional<bool> sendAdapted(const CMediaFrame& frame, int channel, Send send);
    /// The common end of destroy(): waits for a callback, then drops the media callback and the adapter.
    void finishDestroy();

private:
    void waitForCallback();
    std::optional<std::vector<CMediaFrame>> adapt(int channel, const CMediaFrame& frame);

    const ChannelKind m_kind;

    /// Held around the callbacks. Nothing but a delivery and the wait for one takes it.
    std::recursive_mutex m_deliveryMutex;
    std::atomic<bool> m_stopped = false;

    mutable std::mutex m_callbackMutex;
    std::optional<MediaCallback> m_mediaCallback;

    std::mutex m_adapterMutex;
    std::shared_ptr<IMediaAdapter> m_adapter;
    std::atomic<bool> m_adapted = false;

    mutable std::mutex m_strategyMutex;
    std::shared_ptr<CTransportStrategy> m_strategy;
    bool m_takesStrategy = true;
};

template <typename Send>
std::optional<bool> CTransportChannel::sendAdapted(const CMediaFrame& frame, int channel, Send send)
{
    const auto stampAndSend = [&](CMediaFrame each) {
        each.setChannel(channel);
        return send(each);
    };
    if (!m_adapted)
        return stampAndSend(frame);
    const auto frames = adapt(channel, frame);
    if (!frames)
        return std::nullopt;
    bool allSent = true;
    for (const CMediaFrame& each : *frames)
        allSent = stampAndSend(each) && allSent;
    return allSent;
}

} // namespace Zarvo::StreamSvr
