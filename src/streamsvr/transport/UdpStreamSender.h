#pragma once

#include "streamsvr/packetisation/StreamParser.h"
#include "streamsvr/transport/TransportChannelIndepent.h"

#include <span>

namespace Zarvo::StreamApp {

/// Sends the frames of a live stream as RTP over UDP. Each media has a slot: video 0, audio 1, application data 4.
/// Any thread may call it, and the reactor must be running.
class IUdpStreamSender {
public:
    /// Ends the sender and deletes it.
    virtual void destroy() = 0;
    /// Sends a slot's packets from `socket`, which stays the caller's and must stay open until detach() or destroy().
    virtual bool Attach(int socket, int mediaIndex, const char* address, int port) = 0;
    virtual bool detach(int mediaIndex) = 0;
    /// Never waits. False when the frame cannot be made into packets; a failure to send them is only logged.
    virtual bool putFrame(int mediaIndex, const StreamSvr::CMediaFrame& frame) = 0;
    /// Writes the slot of each media to `slots` and returns their number. -1 also when they do not fit.
    virtual int setSdp(std::string_view sdp, std::span<int> slots) = 0;

protected:
    virtual ~IUdpStreamSender() = default;
};

struct UdpStreamSenderDestroyer {
    void operator()(IUdpStreamSender* sender) const { sender->destroy(); }
};

using UdpStreamSenderPtr = std::unique_ptr<IUdpStreamSender, UdpStreamSenderDestroyer>;

class CUdpStreamSender final : public IUdpStreamSender {
public:
    /// The only type that can send.
    static constexpr int kTypeRtp = 2;
    static constexpr int kSlotCount = 8;

    static UdpStreamSenderPtr create(int type);

    void destroy() override;
    bool Attach(int socket, int mediaIndex, const char* address, int port) override;
    bool detach(int mediaIndex) override;
    bool putFrame(int mediaIndex, const StreamSvr::CMediaFrame& frame) override;
    int setSdp(std::string_view sdp, std::span<int> slots) override;

private:
    explicit CUdpStreamSender(int type) : m_type(type) {}
    ~CUdpStreamSender() override;

    const int m_type;
    const std::shared_ptr<StreamSvr::CTransportChannelIndepent> m_channel =
        StreamSvr::CTransportChannelIndepent::create();

    /// Held while sending too, which keeps the packets in order.
    std::mutex m_mutex;
    std::array<StreamSvr::TRefPtr<StreamSvr::CStreamParser>, kSlotCount> m_parsers;
};

} // namespace Zarvo::StreamApp
