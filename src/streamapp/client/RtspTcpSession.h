#pragma once

#include "streamapp/client/RtspClientSessionImpl.h"

namespace Zarvo::StreamApp {

/// The client session whose media are interleaved on the RTSP connection.
class CRtspTcpSession final : public CRtspClientSessionImpl {
public:
    CRtspTcpSession();
    ~CRtspTcpSession() override;

private:
    bool set_setup_info(RtspSetupRequest& setup) override;
    void on_trans_chn_create() override;
    void on_setup_rsp(const RtspSetupReply& reply) override;
    void setMediaAdapter(const Adapter& adapter) override;
};

} // namespace Zarvo::StreamApp
