#pragma once

#include "netframework/SockStream.h"
#include "streamapp/server/SvrSessionBase.h"
#include "streamsvr/transport/TransportChannelInterleave.h"

namespace Zarvo::StreamApp {

/// The session of an RTSP-over-HTTP tunnel. Replies and media go out on the GET connection, and what the client sends
/// comes in on the POST connection. Its tracks can only be interleaved. See CSvrSessionBase for threads.
class CRtspOverHttpSession final : public CSvrSessionBase {
public:
    using SockPtr = std::shared_ptr<NetFramework::CSockStream>;

    explicit CRtspOverHttpSession(IRtspSessionManager& manager) : CSvrSessionBase(manager) {}
    ~CRtspOverHttpSession() override;

    /// Handles `body`, what was read behind the POST's head, on this thread, and then starts receiving. After -1 the
    /// session has ended.
    int attachConnections(const SockPtr& post, const SockPtr& get, std::string_view body);
    /// The same for a later POST connection, which takes the place of the one before. After -1 that one stays.
    int SetPostStream(const SockPtr& post, std::string_view body);

private:
    using Channel = StreamSvr::CTransportChannelInterleave;

    int sendMessage(std::string_view text) override;
    int update_transport(int trackId) override;
    int setAlgorithm() override;
    AuthModulePtr initAuthModule(std::string_view request, AccountType accountType) override;
    void destroy_session() override;

    bool openGetChannel(const SockPtr& get);
    std::shared_ptr<Channel> openPostChannel(const SockPtr& post);
    int parsePostData(StreamSvr::IStreamSeparator& separator, std::string_view data);

    const std::shared_ptr<Channel> m_channel = Channel::create();
    // Guarded by m_mutex.
    std::shared_ptr<Channel> m_postChannel;
    bool m_mediaAttached = false;
};

} // namespace Zarvo::StreamApp
