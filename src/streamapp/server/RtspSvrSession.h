#pragma once

#include "netframework/SockStream.h"
#include "streamapp/server/ConnectAttr.h"
#include "streamapp/server/SvrSessionBase.h"
#include "streamsvr/transport/TransportChannelIndepent.h"
#include "streamsvr/transport/TransportChannelInterleave.h"

namespace Zarvo::StreamApp {

/// The session of a plain RTSP connection, whose tracks go interleaved or over UDP. See CSvrSessionBase for threads.
class CRtspSvrSession final : public CSvrSessionBase {
public:
    explicit CRtspSvrSession(IRtspSessionManager& manager);
    ~CRtspSvrSession() override;

    /// Handles `preRead`, the bytes taken from the connection so far, on this thread, and then starts receiving.
    /// After -1 the session has ended.
    int init(const std::shared_ptr<NetFramework::CSockStream>& sock, std::string_view preRead,
             const ConnectAttr& attributes);

private:
    int sendMessage(std::string_view text) override;
    int update_transport(int trackId) override;
    int update_multicast_transport(int trackId, const MulticastInfo& group, int rtpChannel) override;
    int setAlgorithm() override;
    AuthModulePtr initAuthModule(std::string_view request, AccountType accountType) override;
    void destroy_session() override;

    bool openChannel(const std::shared_ptr<NetFramework::CSockStream>& sock);
    bool startReceiving(std::string_view preRead);
    bool switchToPrivateFraming();
    bool bindInterleaved(const MediaTransportEntry& entry);
    bool bindUdp(const MediaTransportEntry& entry);
    bool attachMedia(const std::shared_ptr<StreamSvr::CTransportChannel>& channel, int trackId);
    std::shared_ptr<StreamSvr::CTransportStrategy> makeStrategy(int trackId) const;
    int algorithm() const;

    const std::shared_ptr<StreamSvr::CTransportChannelInterleave> m_tcpChannel =
        StreamSvr::CTransportChannelInterleave::create();
    std::shared_ptr<StreamSvr::CTransportChannelIndepent> m_udpChannel;
    ConnectAttr m_connectAttr;
    bool m_mediaAttached = false; ///< The first track's channel is the media session's, and has the strategy.
    bool m_adapterAttached = false;
    bool m_privateFraming = false;
};

} // namespace Zarvo::StreamApp
