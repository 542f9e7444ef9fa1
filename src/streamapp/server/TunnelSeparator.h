#pragma once

#include "streamsvr/protocol/RtspSeparator.h"

namespace Zarvo::StreamApp {

/// Separates the POST connection of a tunnel, which is an RTSP connection's bytes in Base64. Clients encode each
/// message by itself, so padding may come anywhere, and so may white space. One thread at a time.
class CTunnelSeparator final : public StreamSvr::IStreamSeparator {
public:
    int input(size_t length) override;

private:
    Step step();
    /// Hands the first `count` digits on, decoded.
    bool decode(size_t count);

    std::string m_digits; ///< Between two steps, less than a group.
    StreamSvr::CRtspSeparator m_rtsp;
};

} // namespace Zarvo::StreamApp
