#pragma once

#include "infra/component/ComPtr.h"
#include "netframework/SockDgram.h"
#include "streamapp/device/ConfigManager.h"
#include "streamapp/device/StreamSource.h"
#include "streamapp/multicast/QuickMulticastSdp.h"
#include "streamapp/multicast/UdpMediaSender.h"
#include "streamapp/source/FrameAssembler.h"
#include "streamsvr/transport/UdpStreamSender.h"

#include <list>

namespace Zarvo::StreamApp {

/// See IUdpMediaSender. The factory keeps those that it makes for as long as the process runs.
class CQuickMulticast final : public IUdpMediaSender {
public:
    CQuickMulticast(int channel, int stream);
    ~CQuickMulticast() override;

    void destroy() override {}
    Component::ComponentVersion getVersion() const override;

    bool start(UdpMediaType type) override;
    bool stop(UdpMediaType type) override;
    int addAddr(std::span<const UdpAddrInfo> list) override;
    int removeAddr(std::span<const UdpAddrInfo> list) override;
    int modifyAddr(const UdpAddrInfo& newInfo, const UdpAddrInfo& oldInfo) override;
    int clean(UdpMediaType type) override;
    int getState() override;

private:
    /// One medium on its way to one destination.
    struct ConnInfo {
        UdpAddrInfo addr; ///< Its type is never `Both`.
        std::string sdp;  ///< What the sender was made for.
        NetFramework::CSockDgram sock;
        UdpStreamSenderPtr sender; ///< Null when it cannot send. It goes before its socket.
        int trackID = -1;
    };

    void get_av_info();
    void onEncodeConfig(const Json::Value& document, int& verdict);
    void onLocalStreamEx(const Memory::CPacket& packet);
    void dispatch(const StreamSvr::CMediaFrame& frame);

    // These need m_mutex.
    void add(const UdpAddrInfo& destination);
    /// Those of that type at the address and port of `place`, or with null anywhere.
    void remove(const UdpAddrInfo* place, UdpMediaType type, const char* caller);
    /// Gives a sender to each connection that has none for the current format.
    void prev_send();
    bool openSender(ConnInfo& connection);
    bool guess_local_port(NetFramework::CSockDgram& sock);

    const int m_channel;
    const int m_stream;
    const Stream::IStreamSource::Proc m_packetProc{&CQuickMulticast::onLocalStreamEx, this};
    const Manager::ConfigManagerProc m_configProc{&CQuickMulticast::onEncodeConfig, this};
    Component::TComPtr<Stream::IStreamSource> m_local_stream;
    Component::TComPtr<Manager::IConfigManager> m_configManager;
    CFrameAssembler m_assembler; ///< The stream's thread alone uses it.

    /// Around starting and stopping, which wait for the stream's thread. That only reads the flags.
    std::mutex m_runMutex;
    std::atomic<bool> m_audio_enable = false;
    std::atomic<bool> m_video_enable = false;

    std::mutex m_mutex;
    QuickMulticastSdp m_sdp;
    std::list<ConnInfo> m_connections;
};

} // namespace Zarvo::StreamApp
