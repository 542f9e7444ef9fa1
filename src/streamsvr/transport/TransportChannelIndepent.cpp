/*
 * Carries each channel number over its own UDP socket, kept as a transport in m_dataChannels. A
 * frame passes from sendMedia() through the adapter to sendOrQueue(), which either sends it at
 * once with sendFrame() or queues it for the strategy, whose worker comes back through
 * sendQueued(). Both routes cut the frame into datagrams, by interleave headers or by fixed units.
 * What arrives goes through onData() to the media callback. m_mutex guards the map and the
 * options, and a transport found in the map may be used only while it is held.
 */
#include "streamsvr/transport/TransportChannelIndepent.h"

#include "netframework/SockDgram.h"
#include "streamsvr/protocol/InterleaveHeader.h"
#include "streamsvr/transport/NAAMediaFrameImpl.h"
#include "streamsvr/transport/TransportStrategy.h"
#include "streamsvr/util/LogPrinter.h"

#include <fcntl.h>

namespace Zarvo::StreamSvr {

using NetFramework::CSockAddr;
using NetFramework::CSockAddrStorage;

namespace {

constexpr size_t kMaxPacketLength = 32767;
constexpr unsigned kFailuresPerWarning = 30;

// Shared by all channels of the process. The 1st, 31st and 61st failures are logged, and so on.
std::atomic<unsigned> queuedSendFailures = 0;

/// Tries it on a duplicate, because a socket object closes its handle when it cannot connect.
bool acceptsRemote(int handle, const CSockAddr& remote)
{
    NetFramework::CSockDgram duplicate;
    return duplicate.Attach(::fcntl(handle, F_DUPFD_CLOEXEC, 0)) == 0 && duplicate.SetRemote(remote) == 0;
}

/// Needs a handle or a remote. Null on failure.
TransportPtr openTransport(const DataChannelInfo& info, const CSockAddr* remote)
{
    TransportPtr transport;
    if (info.sockFd > 0)
        transport = CTransport::create(TransportKind::Udp, info.sockFd, info.ownsSock);
    else
        transport =
            CTransport::create(TransportKind::Udp, Platform::openSocket(remote->GetAddr()->family(), SOCK_DGRAM));
    if (transport && remote && transport->setOption(transportOptRemoteAddr, remote) != 0)
        return nullptr;
    return transport;
}

} // namespace

// Logs and yields -1, so that a failure is one return expression. The pieces are joined as string
// literals, so the operation and the format must both be literals.
#define REFUSE(operation, ...) (STREAMSVR_LOG(Error, "CTransportChannelIndepent::" operation " >>> " __VA_ARGS__), -1)
#define GIVE_UP(...) (STREAMSVR_LOG(Error, "CTransportChannelIndImpl::onSend >>> " __VA_ARGS__), -1)

std::shared_ptr<CTransportChannelIndepent> CTransportChannelIndepent::create(WorkMode workMode)
{
    return std::shared_ptr<CTransportChannelIndepent>(new CTransportChannelIndepent(workMode));
}

int CTransportChannelIndepent::setOption(std::string_view name, int value)
{
    // sendUnits() and sendQueued() divide by the packet size, so 0 must not get in. The MTU needs
    // no such check, because a datagram holds at least one unit.
    if (name.empty() || (name == "PKTSIZE" && value <= 0)) {
        STREAMSVR_LOG(Error, "Invalid parameter\n");
        return -1;
    }
    const std::lock_guard lock(m_mutex);
    if (name == "MTU")
        m_mtu = value;
    else if (name == "PKTSIZE")
        m_packetSize = value;
    else if (name == "PKTHDR")
        m_packetHeaders = value != 0;
    else
        STREAMSVR_LOG(Warn, "Unrecongized opt (%s), which will take no effect\n", std::string(name).c_str());
    if (m_mtu < m_packetSize)
        STREAMSVR_LOG(Warn, "packet size[%d] is bigger than MTU[%d], will cause IP Fragments\n", m_packetSize, m_mtu);
    return 0;
}

CTransport* CTransportChannelIndepent::find(int channelId) const
{
    const auto found = m_dataChannels.find(channelId);
    return found == m_dataChannels.end() ? nullptr : found->second.get();
}

int CTransportChannelIndepent::addDataChannel(const DataChannelInfo& info)
{
    // This may look a name up, so it comes before the lock.
    std::optional<CSockAddrStorage> remote;
    if (!info.remoteIp.empty() && info.remotePort != 0)
        remote.emplace(info.remoteIp, info.remotePort);

    const std::lock_guard lock(m_mutex);
    // m_destroyed is tested under the lock that destroy() sets it under, so no socket can join
    // after the map was cleared.
    if ((info.sockFd <= 0 && !remote) || info.channelId < 0 || m_destroyed)
        return REFUSE("addDataChannel", "invalid parameter. channelId:%d\n", info.channelId);
    if (find(info.channelId))
        return REFUSE("addDataChannel", "current channel has been set already. channelId:%d\n", info.channelId);
    // Tried before a transport takes the handle over, because closing that transport could close
    // the caller's socket with it.
    if (remote && (!remote->IsValid() || (info.sockFd > 0 && !acceptsRemote(info.sockFd, *remote))))
        return REFUSE("addDataChannel", "setOption failed.\n");
    TransportPtr transport = openTransport(info, remote ? &*remote : nullptr);
    if (!transport)
        return REFUSE("addDataChannel", " create object failed.\n");

    // Set before receiving starts, or the first datagram could be reported under another number.
    transport->setChannelId(info.channelId);
    if (m_workMode == workModeSendOnly) {
        STREAMSVR_LOG(Warn,
                      "transport->startReceive() is not supported while working on workModeSendOnly, channelId:%d \n",
                      info.channelId);
    } else {
        startReceiving(*transport);
    }
    // Receiving has begun already, but a callback that sends at once must wait for m_mutex, and so
    // finds the channel in the map.
    m_dataChannels.emplace(info.channelId, std::move(transport));
    return 0;
}

void CTransportChannelIndepent::startReceiving(CTransport& transport)
{
    // The flag belongs to the whole channel, so a data channel added after stop() lets callbacks
    // run again. The caller has ruled out m_destroyed under the same lock, so this cannot undo
    // what destroy() sets.
    setStopped(false);
    // Weak, because the channel owns the transport, which owns this callback, and a shared pointer
    // would close the ring. The share from lock() keeps the channel alive until the delivery is
    // over.
    transport.setDataCallback([weak = weak_from_this()](int channelId, const CMediaFrame& packet) {
        if (const auto self = weak.lock())
            self->onData(channelId, packet);
        return 0;
    });
    transport.startRecv();
}

void CTransportChannelIndepent::onData(int channelId, const CMediaFrame& packet)
{
    // The delivery lives to the end of the statement, so its lock covers deliverMedia(). A stopped
    // channel drops the packet without a log.
    if (const Delivery delivery = beginDelivery(); delivery && !deliverMedia(channelId, packet))
        STREAMSVR_LOG(Error, "CTransportChannelIndImpl>>>onData error.\n");
}

int CTransportChannelIndepent::setChannelOption(int channelId, TransportOption option, int value)
{
    if (option != transportOptSndBuffer && option != transportOptRecvBuffer && option != transportOptMulticastTtl &&
        option != transportOptSsrcFilter) {
        STREAMSVR_LOG(Warn, "Now do not support optionName(%d)\n", option);
        return 0;
    }
    const std::lock_guard lock(m_mutex);
    CTransport* transport = find(channelId);
    if (!transport) {
        STREAMSVR_LOG(Warn, "the channelId(%d) is invalid\n", channelId);
        return -1;
    }
    transport->setOption(option, value);
    if (option == transportOptSsrcFilter)
        STREAMSVR_LOG(Info, "ssrc is 0x%x\n", static_cast<unsigned>(value));
    else if (option == transportOptMulticastTtl)
        STREAMSVR_LOG(Info, "TTL is %d\n", value);
    else
        STREAMSVR_LOG(Info, "udp %s buf is %d\n", option == transportOptSndBuffer ? "send" : "recv", value);
    return 0;
}

int CTransportChannelIndepent::removeDataChannel(int channelId)
{
    const std::lock_guard lock(m_mutex);
    // Erasing runs the closer. No send can be using the transport then, because sends hold m_mutex
    // too.
    return m_dataChannels.erase(channelId)
               ? 0
               : REFUSE("removeDataChannel", "invalid parameter. channelId:%d\n", channelId);
}

int CTransportChannelIndepent::setMediaAdapter(std::shared_ptr<IMediaAdapter> adapter)
{
    if (!adapter)
        return REFUSE("setMediaAdapter", "invalid parameter.\n");
    return installAdapter(std::move(adapter)) ? 0 : REFUSE("setMediaAdapter", "media adaptor has been set already. \n");
}

int CTransportChannelIndepent::setMediaCallback(const MediaCallback& callback)
{
    if (m_workMode == workModeSendOnly) {
        STREAMSVR_LOG(Warn, "setMediaCallback is not supported while working on workModeSendOnly!\n");
        return 0;
    }
    return installMediaCallback(callback) ? 0 : REFUSE("setMediaCallback", "media call back has been set already.\n");
}

int CTransportChannelIndepent::setTransStrategyProcessor(std::shared_ptr<CTransportStrategy> strategy)
{
    if (!strategy)
        return REFUSE("setTransStrategyProcessor", "invalid parameter.\n");
    // The sender holds a bare pointer to this channel, so destroy() and the destructor both close
    // the strategy before the members that it uses are gone.
    const auto result = installStrategy(std::move(strategy), {&CTransportChannelIndepent::sendQueued, this});
    return result ? *result : REFUSE("setTransStrategyProcessor", "transport strategy has been set already. \n");
}

int CTransportChannelIndepent::setStrategy(StrategyKind kind, int value)
{
    if (kind != StrategyKind::Algorithm)
        return -1;
    if (const auto attached = strategy())
        return attached->setAlgorithm(value);
    STREAMSVR_LOG(Error, "CTransportChannelIndepent::setStrategy error. \n");
    return -1;
}

int CTransportChannelIndepent::sendMedia(const CMediaFrame& frame, int channelId)
{
    // The lock ends with this statement, since sendFrame() takes the same mutex, which is not
    // recursive. The channel may be removed in between, so sendFrame() looks it up again.
    if (const std::lock_guard lock(m_mutex); !find(channelId))
        return REFUSE("sendMedia", "invalid channel_id. channelId:%d\n", channelId);
    if (!frame.valid())
        return REFUSE("sendMedia", "frame is not valid.\n");
    const auto sent =
        sendAdapted(frame, channelId, [&](const CMediaFrame& each) { return sendOrQueue(each, channelId); });
    if (!sent)
        return REFUSE("sendMedia", "channel is not exist. channelId:%d\n", channelId);
    return *sent ? 0 : -1;
}

bool CTransportChannelIndepent::sendOrQueue(CMediaFrame frame, int channelId)
{
    // Without a strategy, true means that the socket took everything. With one, it means only that
    // the frame was queued.
    const auto attached = strategy();
    if (!attached)
        return sendFrame(frame.bytes(), channelId);
    // Extra data is framing for a byte stream.
    frame.setExtraData({});
    return enqueue(*attached, frame, channelId);
}

bool CTransportChannelIndepent::sendFrame(ByteView bytes, int channelId)
{
    if (!bytes.data()) {
        STREAMSVR_LOG(Error, "buf is null \n");
        return false;
    }
    const std::lock_guard lock(m_mutex);
    if (CTransport* transport = find(channelId))
        return m_packetHeaders ? sendPackets(*transport, bytes, channelId) : sendUnits(*transport, bytes);
    STREAMSVR_LOG(Error, "CTransportChannelIndepent::sendMedia >>> channel is not exist. channelId:%d\n", channelId);
    return false;
}

bool CTransportChannelIndepent::sendPackets(CTransport& transport, ByteView bytes, int channelId) const
{
    bool allSent = true;
    // With RTSP's header of 4 bytes, a frame of 4 + 100 + 4 + 50 bytes leaves as datagrams of 100
    // and 50 bytes. Packets sent before a bad header stay sent.
    for (MediaBase::ByteReader in(bytes); !in.atEnd();) {
        const size_t offset = in.position();
        const auto header = RtspInterleaveHeader::read(in.bytes(RtspInterleaveHeader::kSize));
        if (header && !header->introduces(channelId)) {
            STREAMSVR_LOG(
                Error, "CTransportChannelIndImpl::send >>> invalid header, dollar=0x%x, hdr channel=%d, channelId=%d\n",
                header->marker, header->channel, channelId);
            return false;
        }
        const ByteView packet = in.bytes(header ? header->length : 0);
        if (packet.empty() || packet.size() > kMaxPacketLength) {
            STREAMSVR_LOG(Error, "CTransportChannelIndImpl::send >>> invalid packetLen.\n");
            return false;
        }
        const int sent = transport.send(packet, SendKind::MediaEnd);
        if (sent < 0) {
            STREAMSVR_LOG(Error,
                          "CTransportChannelIndImpl::send channel[%d], size[%zu], packlen[%zu]>>> send failed.\n",
                          channelId, offset, packet.size());
            return false;
        }
        // 0 is a full socket: that packet is lost and the result turns false, but the loop goes on
        // to the next one. A result below 0 has ended the frame above.
        allSent = allSent && sent > 0;
    }
    return allSent;
}

bool CTransportChannelIndepent::sendUnits(CTransport& transport, ByteView bytes) const
{
    // With an MTU of 1460 and a packet size of 200, 7 units fit, so 3000 bytes go as 1400, 1400
    // and 200. A packet size of 2000 gives 1460 / 2000 = 0, which is raised to one unit.
    const auto unit = static_cast<size_t>(std::max(m_mtu / m_packetSize, 1) * m_packetSize);
    bool allSent = true;
    for (MediaBase::ByteReader in(bytes); !in.atEnd();)
        allSent = transport.send(in.bytes(std::min(unit, in.remaining())), SendKind::MediaEnd) > 0 && allSent;
    return allSent;
}

int CTransportChannelIndepent::sendQueued(const CNAAMediaFrameImpl& frame, int budget, bool last)
{
    if (budget > frame.getPartLength())
        return GIVE_UP("param length invalid.\n");
    const std::lock_guard lock(m_mutex);
    CTransport* transport = find(frame.getChannel());
    if (!transport)
        return -1;
    if (m_packetHeaders)
        return sendQueuedPackets(*transport, frame, budget, last);
    // A pacer knows nothing of units, and a datagram must not end inside one.
    const int size = budget < frame.getPartLength() ? budget - budget % m_packetSize : budget;
    // With units of 200, a budget of 1500 in a longer part sends 1400, while one equal to the
    // part's length sends it all, odd tail included. The size counts as used whether or not the
    // socket had room.
    sendUnits(*transport, {frame.getBuffer(), static_cast<size_t>(size)});
    return size;
}

/// Sends the packets that fit the budget whole. The next one waits for a later round.
int CTransportChannelIndepent::sendQueuedPackets(CTransport& transport, const CNAAMediaFrameImpl& frame, int budget,
                                                 bool last) const
{
    // Reads over the whole part, not just the budget, so that a packet which crosses the budget's
    // end is seen at its full length.
    MediaBase::ByteReader in({frame.getBuffer(), static_cast<size_t>(frame.getPartLength())});
    int offset = 0;
    // With packets of 200 bytes, headers included, and a budget of 500, those ending at 200 and
    // 400 go out. The third would end at 600, so the loop stops and 400 is returned.
    while (offset < budget) {
        const auto header = RtspInterleaveHeader::read(in.bytes(RtspInterleaveHeader::kSize));
        if (header && !header->introduces(frame.getChannel())) {
            return GIVE_UP("invalid header,header->dollar=0x%x, head_channel = %d, channel = %d\n", header->marker,
                           header->channel, frame.getChannel());
        }
        if (header && header->length == 0)
            return GIVE_UP("invalid packetLen.\n");
        const ByteView packet = in.bytes(header ? header->length : 0);
        const auto end = static_cast<int>(in.position());
        // A packet past the budget is an error only when `last` is set. One that the part itself
        // cuts short is an error either way, even if earlier packets have gone out.
        if (!in.ok() || (end > budget && last))
            return GIVE_UP("param length invalid.\n");
        if (end > budget)
            break;

        const int sent = transport.send(packet, SendKind::MediaEnd);
        // errno is saved before the logging, which could change it.
        if (const int error = errno; sent < 1 && queuedSendFailures++ % kFailuresPerWarning == 0) {
            STREAMSVR_LOG(
                Warn, "send ret = %d, packetLen = %zu, allFlag = %d, length = %d, sendFailCount = %u, error: %s\n",
                sent, packet.size(), last, budget, queuedSendFailures.load(), Platform::errorText(error).c_str());
        }
        // Moves on after a failed send too, so that packet counts as used.
        offset = end;
    }
    return offset;
}

void CTransportChannelIndepent::stop()
{
    const std::lock_guard lock(m_mutex);
    // The delivery mutex is not taken, so this does not wait for a callback. A delivery under way
    // sees the flag before its next adapted frame.
    setStopped(true);
    for (const auto& [channelId, transport] : m_dataChannels)
        transport->stopRecv();
}

void CTransportChannelIndepent::destroy()
{
    // The callback may hold the last other share of this channel.
    const auto self = shared_from_this();
    // Closing waits for the sender, and sendQueued() takes m_mutex, so doing this under that mutex
    // could deadlock.
    closeStrategy();
    std::unique_lock lock(m_mutex);
    setStopped(true);
    m_destroyed = true;
    m_dataChannels.clear();
    // Released before finishDestroy() waits: a callback under way holds the delivery mutex and may
    // want m_mutex for a send, so each side would wait for the other.
    lock.unlock();
    finishDestroy();
}

} // namespace Zarvo::StreamSvr
