/*
 * Supplies the parts that a concrete channel builds on: the delivery of received packets, the
 * adapter and the slot for a strategy. A received packet needs a Delivery from beginDelivery(),
 * then goes through deliverMedia(), and through adapt() if there is an adapter, to the media
 * callback. Four mutexes guard separate state, and of these the callback runs under the delivery
 * mutex alone, so it may call back into the channel. A channel must be marked as stopped before it
 * waits for a callback, or a new delivery could begin after the wait.
 */
#include "streamsvr/transport/TransportChannel.h"

#include "streamsvr/transport/NAAMediaFrameImpl.h"
#include "streamsvr/transport/TransportStrategy.h"

#include <typeinfo>

namespace Zarvo::StreamSvr {

void CTransportChannel::stopAndWait()
{
    stop();
    waitForCallback();
}

void CTransportChannel::waitForCallback()
{
    // Taking the mutex is the whole wait, since a delivery holds it while its callbacks run. It is
    // recursive, so a callback that gets here on its own thread passes straight through.
    const Delivery delivery(m_deliveryMutex);
}

void CTransportChannel::finishDestroy()
{
    waitForCallback();

    // These die after the locks are gone, since their destructors are other people's code.
    std::optional<MediaCallback> callback;
    std::shared_ptr<IMediaAdapter> adapter;
    const std::scoped_lock lock(m_callbackMutex, m_adapterMutex);
    callback.swap(m_mediaCallback);
    adapter.swap(m_adapter);
}

bool CTransportChannel::installAdapter(std::shared_ptr<IMediaAdapter> adapter)
{
    const std::lock_guard lock(m_adapterMutex);
    // Stays true for good, even after finishDestroy() drops the adapter. adapt() then finds none
    // and fails, so no frame goes out unadapted.
    if (m_adapted.exchange(true))
        return false;
    m_adapter = std::move(adapter);
    return true;
}

bool CTransportChannel::installMediaCallback(const MediaCallback& callback)
{
    const std::lock_guard lock(m_callbackMutex);
    if (m_mediaCallback)
        return false;
    m_mediaCallback.emplace(callback);
    return true;
}

bool CTransportChannel::hasMediaCallback() const
{
    const std::lock_guard lock(m_callbackMutex);
    return m_mediaCallback.has_value();
}

std::optional<int> CTransportChannel::installStrategy(std::shared_ptr<CTransportStrategy> strategy,
                                                      const QueuedSender& sender)
{
    std::unique_lock lock(m_strategyMutex);
    if (!std::exchange(m_takesStrategy, false))
        return std::nullopt;
    m_strategy = strategy;
    lock.unlock();

    const auto send = [sender](const NetAutoAdaptor::FramePtr& frame, int budget, bool last, const auto& /*user*/) {
        // The class is final, so comparing types says what a cast would, for less.
        const NetAutoAdaptor::IMediaFrame* queued = frame.get();
        return queued && typeid(*queued) == typeid(CNAAMediaFrameImpl)
                   ? sender(static_cast<const CNAAMediaFrameImpl&>(*queued), budget, last)
                   : -1;
    };
    if (strategy->setFrameCallback(send) == 0 && strategy->Start() == 0)
        return 0;
    // One that does not run would swallow every frame.
    lock.lock();
    // The slot opens again only if the strategy was still in it. If closeStrategy() took it
    // meanwhile, the slot stays shut, so that a destroyed channel gets no strategy.
    m_takesStrategy = std::exchange(m_strategy, nullptr) != nullptr;
    return -1;
}

std::shared_ptr<CTransportStrategy> CTransportChannel::strategy() const
{
    const std::lock_guard lock(m_strategyMutex);
    return m_strategy;
}

bool CTransportChannel::enqueue(CTransportStrategy& strategy, const CMediaFrame& frame, int channel)
{
    const auto queued = std::make_shared<CNAAMediaFrameImpl>(frame);
    queued->setChannel(channel);
    return strategy.pushFrame(queued) == 0;
}

void CTransportChannel::closeStrategy()
{
    std::unique_lock lock(m_strategyMutex);
    m_takesStrategy = false;
    const auto strategy = std::exchange(m_strategy, nullptr);
    lock.unlock();
    if (strategy)
        strategy->close();
}

CTransportChannel::Delivery CTransportChannel::beginDelivery()
{
    Delivery delivery(m_deliveryMutex);
    // Tested under the mutex, so a delivery that waited here while the channel was being stopped
    // is refused.
    if (m_stopped)
        delivery.unlock();
    return delivery;
}

bool CTransportChannel::deliverMedia(int channel, const CMediaFrame& packet)
{
    // A copy, because the callback may destroy the channel.
    std::unique_lock lock(m_callbackMutex);
    const std::optional<MediaCallback> callback = m_mediaCallback;
    lock.unlock();
    if (!callback)
        return false;

    if (!m_adapted || !packet.valid()) {
        (*callback)(channel, packet);
        return true;
    }
    // Adapters write to a frame and its header, which a view does not allow.
    const bool isView = packet.getMemoryType() == MemoryType::External;
    // Empty when the adapter fails: the packet is dropped, but the result is still true, because
    // there is a callback.
    if (const auto frames = adapt(channel, isView ? CMediaFrame::copyOf(packet.bytes()) : packet)) {
        for (const CMediaFrame& frame : *frames) {
            if (!m_stopped)
                (*callback)(channel, frame);
        }
    }
    return true;
}

std::optional<std::vector<CMediaFrame>> CTransportChannel::adapt(int channel, const CMediaFrame& frame)
{
    // Channels 4 and 5 both give track 2.
    const int track = channel / 2;
    const std::lock_guard lock(m_adapterMutex);
    const int result = m_adapter ? m_adapter->input(track, frame) : IMediaAdapter::kFailed;
    if (result == IMediaAdapter::kFailed)
        return std::nullopt;
    // Stays empty for a result that is neither of the two tested here, which is a success with
    // nothing to pass on.
    std::vector<CMediaFrame> frames;
    if (result == IMediaAdapter::kOutputReady) {
        for (CMediaFrame out; m_adapter->output(track, out) >= 0; out = {})
            frames.push_back(out);
    }
    return frames;
}

} // namespace Zarvo::StreamSvr
