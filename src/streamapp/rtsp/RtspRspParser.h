#pragma once

#include "streamapp/rtsp/RtspInfo.h"
#include "streamapp/rtsp/RtspParser.h"

namespace Zarvo::StreamApp {

/// The answering side of RTSP: reads requests into an RtspInfo and builds responses from it.
/// The caller guards the RtspInfo. Every builder gives nothing for a status without a reason phrase.
class CRtspRspParser : public CRtspParser {
public:
    /// Returns the status to answer with. A SETUP appends an entry to `setupRequests` and one to `setupReplies`, and
    /// the first one gives the dialogue its session id.
    static int parseRequest(uint32_t cseq, std::string_view request, RtspMethod method, RtspInfo& info);

    /// The method's full response with its extra headers merged. ANNOUNCE and RECORD have none.
    static std::optional<std::string> getReply(int status, RtspMethod method, uint32_t cseq, const RtspInfo& info);

    /// A status-only response with the common headers merged.
    static std::optional<std::string> getStatusReply(int status, uint32_t cseq, const RtspInfo& info);

    /// A status-only response without extra headers. A redirection names `info.url`.
    static std::optional<std::string> buildStatusResponse(const RtspInfo& info, uint32_t cseq, int status);
};

} // namespace Zarvo::StreamApp
