/*
 * Sorts what one TCP transport receives into messages, media and failures, and feeds that
 * transport with commands, reports and media frames. Setup has an order: the socket creates the
 * transport, which options and the separator need, and a separator starts receiving once a command
 * or media callback is set. Outgoing media passes the adapter and then either waits in sendAll()
 * for the socket or goes to the strategy, which calls sendQueued() with a byte budget. Incoming
 * data reaches onData() through a weak reference. destroy() takes the transport and the callbacks
 * away under m_mutex.
 */
#include "streamsvr/transport/TransportChannelInterleave.h"

#include "infra/Thread.h"
#include "streamsvr/protocol/StreamSeparator.h"
#include "streamsvr/transport/NAAMediaFrameImpl.h"
#include "streamsvr/transport/TransportStrategy.h"
#include "streamsvr/util/FrameState.h"
#include "streamsvr/util/FrameStateConfig.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

namespace {

// How long sendAll() pauses when the transport has taken no bytes.
constexpr unsigned kSendRetryMs = 10;

// Names are compared byte for byte, so callers must spell them exactly as they stand here.
constexpr std::pair<std::string_view, TransportOption> kOptions[] = {
    {"RecvInteval", transportOptLowSpeedRecv},
    {"TransportOptRecvBuffer", transportOptRecvBuffer},
    {"TransportOptSndBuffer", transportOptSndBuffer},
    {"TransportRtpPacketOptimizing", transportOptCopyOptimizing},
};

} // namespace

// The comma expression logs and then yields -1, so it fits a return statement or one arm of a
// conditional. The operation and the format are joined as adjacent literals, so both must be
// string literals.
#define REFUSE(operation, ...) (STREAMSVR_LOG(Error, "CTransportChannelInterleave::" operation " >>> " __VA_ARGS__), -1)

// Shared ownership is required, because openTransport() uses weak_from_this() and destroy() uses
// shared_from_this(). The private constructor rules out std::make_shared.
std::shared_ptr<CTransportChannelInterleave> CTransportChannelInterleave::create()
{
    return std::shared_ptr<CTransportChannelInterleave>(new CTransportChannelInterleave);
}

CTransportChannelInterleave::~CTransportChannelInterleave()
{
    // The strategy's callback holds a plain pointer to this channel, so it must end before the
    // members that sendQueued() uses are destroyed.
    closeStrategy();
    STREAMSVR_LOG(Debug, "CTransportChannelIntImpl destory. \n");
}

template <typename Create>
int CTransportChannelInterleave::openTransport(Create create)
{
    const std::lock_guard lock(m_mutex);
    // Tests the flag and not the pointer, so a second socket is refused even after destroy() has
    // reset the transport.
    if (m_hadTransport)
        return REFUSE("setInterleaveChannelSock", "interleave channel sock has been set already.\n");
    m_transport = create();
    if (!m_transport)
        return REFUSE("setInterleaveChannelSock", "create transport object failed.\n");
    // Set after success, so a failed creation can be tried again.
    m_hadTransport = true;
    // The channel owns the transport, so a strong reference here would be a cycle that keeps both
    // alive. Locking the weak one keeps the channel alive for the length of one delivery.
    m_transport->setDataCallback([weak = weak_from_this()](int channel, const CMediaFrame& packet) {
        if (const auto self = weak.lock())
            self->onData(channel, packet);
        return 0;
    });
    return 0;
}

int CTransportChannelInterleave::setInterleaveChannelSock(int handle, bool owns)
{
    return openTransport([&] { return CTransport::create(TransportKind::Tcp, handle, owns); });
}

int CTransportChannelInterleave::setInterleaveChannelSock(std::shared_ptr<NetFramework::CSock> sock, bool owns)
{
    return openTransport([&] { return CTransport::createTcp(sock, owns); });
}

bool CTransportChannelInterleave::requireTransport(const char* operation) const
{
    if (!m_transport)
        STREAMSVR_LOG(Error, "CTransportChannelInterleave::%s >>> setInterleaveChannelSock first.\n", operation);
    return m_transport != nullptr;
}

int CTransportChannelInterleave::setCommandCallback(const CommandCallback& callback)
{
    const std::lock_guard lock(m_mutex);
    if (m_commandCallback)
        return REFUSE("setCommandCallback", "cmd call back has been set already.\n");
    m_commandCallback.emplace(callback);
    return 0;
}

// An empty callback counts as set too: deliverControl() then stops the channel instead of
// reporting the failure.
int CTransportChannelInterleave::setExceptionCallback(const ExceptionCallback& callback)
{
    const std::lock_guard lock(m_mutex);
    if (m_exceptionCallback)
        return REFUSE("setExceptionCallback", "exception call back has been set already.\n");
    m_exceptionCallback.emplace(callback);
    return 0;
}

int CTransportChannelInterleave::setMediaCallback(const MediaCallback& callback)
{
    return installMediaCallback(callback) ? 0 : REFUSE("setMediaCallback", "media call back has been set already.\n");
}

int CTransportChannelInterleave::setMediaAdapter(std::shared_ptr<IMediaAdapter> adapter)
{
    if (!adapter)
        return REFUSE("setMediaAdapter", "invalid parameter.\n");
    return installAdapter(std::move(adapter)) ? 0 : REFUSE("setMediaAdapter", "media adaptor has been set already.\n");
}

int CTransportChannelInterleave::setTransStrategyProcessor(std::shared_ptr<CTransportStrategy> strategy)
{
    if (!strategy)
        return REFUSE("setTransStrategyProcessor", "invalid parameter.\n");
    // An empty result means that a strategy was there already. A filled one carries the outcome of
    // the installation, which may itself be a failure.
    const auto result = installStrategy(std::move(strategy), {&CTransportChannelInterleave::sendQueued, this});
    return result ? *result : REFUSE("setTransStrategyProcessor", "transport strategy has been set already.\n");
}

int CTransportChannelInterleave::setStrategy(StrategyKind kind, int value)
{
    // The bypass is a flag of the channel and can be set before a strategy is attached. With
    // another kind the value goes to the attached strategy as algorithm flags.
    if (kind == StrategyKind::Bypass) {
        m_bypassStrategy = value != 0;
        return 0;
    }
    if (const auto attached = strategy())
        return attached->setAlgorithm(value);
    STREAMSVR_LOG(Error, "CTransportChannelInterleave::setStrategy error. \n");
    return -1;
}

int CTransportChannelInterleave::setOption(std::string_view name, int value)
{
    const std::lock_guard lock(m_mutex);
    if (!requireTransport("setOption"))
        return -1;
    for (const auto& [optionName, option] : kOptions) {
        if (optionName == name) {
            m_transport->setOption(option, value);
            return 0;
        }
    }
    return REFUSE("setOption", "unsupport option.\n");
}

int CTransportChannelInterleave::setStreamSeparator(std::shared_ptr<IStreamSeparator> separator)
{
    if (!separator)
        return REFUSE("setStreamSeparator", "invalid parameter.\n");
    const std::lock_guard lock(m_mutex);
    if (!requireTransport("setStreamSeparator"))
        return -1;
    const int result = m_transport->setStreamSeparator(std::move(separator));
    // An exception callback alone does not start receiving. setCommandCallback() does not start it
    // later either, so the separator has to come after the callbacks.
    if (result == 0 && (m_commandCallback || hasMediaCallback()))
        m_transport->startRecv();
    return result;
}

int CTransportChannelInterleave::addInterleaveChannel(int channel)
{
    if (channel < 0)
        return REFUSE("addInterleaveChannel", "invalid parameter.\n");
    const std::lock_guard lock(m_mutex);
    m_enabledChannels.insert(channel);
    return 0;
}

void CTransportChannelInterleave::onData(int channel, const CMediaFrame& packet)
{
    // Lives to the end of the method, so the callbacks run inside it. When it is refused, the
    // packet is dropped without a log.
    const Delivery delivery = beginDelivery();
    if (!delivery)
        return;
    // A failure comes as an invalid frame with the code in place of the channel: onData(-1,
    // CMediaFrame()) goes to deliverControl(), which reads the -1 as a code.
    const bool isMedia = packet.valid() && channel != kTextChannel;
    if (isMedia ? deliverMedia(channel, packet) : deliverControl(channel, packet))
        return;
    const std::lock_guard lock(m_mutex);
    STREAMSVR_LOG(Error, "CTransportChannelIntImpl>>> Data Leak. channel=%d,mask[0]=%d, mask[1]=%d, mask[2]=%d\n",
                  channel, m_commandCallback.has_value(), hasMediaCallback(), m_exceptionCallback.has_value());
}

/// A text message or, with an invalid frame, the connection's failure. False when nobody is there to be told.
bool CTransportChannelInterleave::deliverControl(int code, const CMediaFrame& message)
{
    // The callbacks are copied and then called without the lock, because one that calls
    // sendCommand() or stop() would otherwise deadlock on m_mutex.
    std::unique_lock lock(m_mutex);
    const std::optional<CommandCallback> onCommand = m_commandCallback;
    const std::optional<ExceptionCallback> onException = m_exceptionCallback;
    lock.unlock();

    if (message.valid() || !onException) {
        if (onCommand)
            (*onCommand)(message);
        return onCommand.has_value();
    }
    // Pausing comes first, so that pushFrame() refuses new frames and the queue emptied by
    // resetbuffer() does not fill again.
    if (const auto attached = strategy()) {
        attached->Pause();
        attached->resetbuffer();
    }
    if (onException->empty()) {
        STREAMSVR_LOG(Error, "CTransportChannelIntImpl::onData: exception[%d], stopReceive.\n", code);
        stop();
    } else {
        (*onException)(code);
    }
    return true;
}

int CTransportChannelInterleave::sendCommand(ByteView message)
{
    const std::lock_guard lock(m_mutex);
    if (!m_transport)
        return REFUSE("sendCommand", "setInterleaveChannelSock first. \n");
    // A missing callback is logged but does not hold the message back. The reply would then end in
    // the log of onData().
    if (!m_commandCallback)
        STREAMSVR_LOG(Error, "CTransportChannelInterleave::sendCommand >>> cmd call back has not been set.\n");
    return m_transport->send(message, SendKind::Command);
}

int CTransportChannelInterleave::sendMedia(const CMediaFrame& frame, int channel)
{
    if (!frame.valid())
        return REFUSE("sendMedia", "frame is not valid.\n");
    // The check releases m_mutex before m_sendMutex is taken, which keeps the order of the two
    // locks.
    if (checkSendChannel(channel) != 0)
        return -1;

    const std::lock_guard lock(m_sendMutex);
    // The adapter may turn one frame into several, and m_sendMutex is held over them all so that
    // another caller's frame cannot come between. No result means that adapting failed, false that
    // a send did.
    const auto sent = sendAdapted(frame, channel, [&](const CMediaFrame& each) { return sendFrame(each, channel); });
    if (!sent)
        return REFUSE("sendMedia", "adapt media failed.\n");
    if (!*sent)
        STREAMSVR_LOG(Error, "CTransportChannelInterleave::sendMedia error. ret = %d \n", -1);
    return *sent ? 0 : -1;
}

int CTransportChannelInterleave::sendReport(const CMediaFrame& report, int channel)
{
    if (strategy() && !m_bypassStrategy)
        return sendMedia(report, channel);
    if (checkSendChannel(channel) != 0)
        return -1;
    // Does without m_sendMutex, so a report need not wait for a sendMedia() that is held up by a
    // full socket.
    const auto betweenFrames = [this](const CMediaFrame& each) {
        const std::lock_guard lock(m_mutex);
        return m_transport && m_transport->send(each.bytes(), SendKind::Command) >= 0;
    };
    return sendAdapted(report, channel, betweenFrames).value_or(false) ? 0 : -1;
}

// The answer holds only while the lock does. The transport may be gone before the bytes go out, so
// the sending methods test it again.
int CTransportChannelInterleave::checkSendChannel(int channel) const
{
    const std::lock_guard lock(m_mutex);
    if (!requireTransport("sendMedia"))
        return -1;
    if (channel < 0)
        return REFUSE("sendMedia", "invalid parameter %d.\n", channel);
    return m_enabledChannels.contains(channel) ? 0 : REFUSE("sendMedia", "channel %d is not enabled.\n", channel);
}

bool CTransportChannelInterleave::sendFrame(const CMediaFrame& frame, int channel)
{
    // With a strategy in use the bytes leave later, through sendQueued() on a worker thread.
    if (const auto attached = strategy(); attached && !m_bypassStrategy)
        return enqueue(*attached, frame, channel);
    return sendAll(frame.getExtraData().view(), frame.bytes());
}

/// The two share a write: behind a few bytes sent alone, TCP holds the end of the body until they are acknowledged.
bool CTransportChannelInterleave::sendAll(ByteView extra, ByteView body)
{
    while (!extra.empty() || !body.empty()) {
        // Locked anew on each pass and released before the sleep, so commands can go out
        // meanwhile. It also lets destroy() reset the transport, which ends this loop with -1.
        std::unique_lock lock(m_mutex);
        const int sent = m_transport ? m_transport->sendGathered(extra, body, SendKind::MediaEnd) : -1;
        lock.unlock();
        // Negative results must leave here, since the casts below would turn them into huge sizes.
        if (sent < 0) {
            STREAMSVR_LOG(Error, "send failed\n");
            return false;
        }
        if (sent == 0)
            Infra::CThread::sleep(kSendRetryMs);
        // The count covers both parts, extra data first. With 4 bytes of extra and 1000 of body,
        // 300 sent use up the extra and 296 of the body, leaving 704; 2 sent leave 2 bytes of
        // extra and the whole body.
        const size_t ofExtra = std::min(static_cast<size_t>(sent), extra.size());
        extra = extra.subspan(ofExtra);
        body = body.subspan(static_cast<size_t>(sent) - ofExtra);
    }
    return true;
}

int CTransportChannelInterleave::sendQueued(const CNAAMediaFrameImpl& frame, int budget, bool /*last*/)
{
    // With 5000 bytes unsent, a budget of 1400 is sent as MediaStart and one of 5000 as MediaEnd.
    const auto [extra, body] = frame.unsent(static_cast<size_t>(budget));
    // A budget may end inside a packet, where no RTSP message must follow.
    const SendKind kind = budget < frame.getUnsentLength() ? SendKind::MediaStart : SendKind::MediaEnd;
    std::unique_lock lock(m_mutex);
    // After destroy() this answers that nothing was sent, not that sending failed.
    if (!m_transport)
        return 0;
    const int sent = m_transport->sendGathered(extra, body, kind);
    lock.unlock();
    if (sent >= 0 && getFrameTimingFlag())
        reportSent(frame, sent, budget);
    return sent;
}

// Judges by the unsent length from before this send. With 3000 unsent and a budget of 1400, 1400
// sent is planned progress and not reported, while 900 counts as not complete. With 1000 unsent,
// 1000 sent completes the frame.
void CTransportChannelInterleave::reportSent(const CNAAMediaFrameImpl& frame, int sent, int budget)
{
    // Loaded once, because setFrameState() or destroy() may change the pointer between the test
    // and the calls.
    CFrameState* statistics = m_frameState;
    FrameInfo info;
    if (!statistics || statistics->getFrameInfo(&info, frame.getChannel(), 0, &frame) != 0)
        return;
    if (sent == frame.getUnsentLength())
        statistics->onFrameSent(info);
    else if (sent < budget)
        statistics->onFrameNotComplete(info, sent, budget);
}

void CTransportChannelInterleave::stop()
{
    setStopped(true);
    const std::lock_guard lock(m_mutex);
    // After destroy() nothing is logged. The error is for a channel that never had a socket.
    if (m_transport)
        m_transport->stopRecv();
    else if (!m_hadTransport)
        STREAMSVR_LOG(Error, "CTransportChannelInterleave::stop failed. \n");
}

void CTransportChannelInterleave::destroy()
{
    // The callbacks may hold the last other share of this channel.
    const auto self = shared_from_this();
    setStopped(true);
    m_frameState = nullptr;
    // Must come before m_mutex is taken: closing waits for the frame callback, and sendQueued()
    // needs that mutex to finish.
    closeStrategy();

    // The transport goes before the wait, because a callback may be waiting for its socket.
    std::unique_lock lock(m_mutex);
    m_transport.reset();
    // Moved into locals, so whatever the callbacks hold is released at the end of the method,
    // without m_mutex, and before self.
    const auto onCommand = std::exchange(m_commandCallback, std::nullopt);
    const auto onException = std::exchange(m_exceptionCallback, std::nullopt);
    lock.unlock();
    finishDestroy();
}

} // namespace Zarvo::StreamSvr
