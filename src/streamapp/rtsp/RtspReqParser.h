#pragma once

#include "streamapp/rtsp/RtspInfo.h"
#include "streamapp/rtsp/RtspParser.h"

namespace Zarvo::StreamApp {

/// The asking side of RTSP: builds requests from an RtspInfo and reads their replies back into it.
/// The caller guards the RtspInfo.
class CRtspReqParser : public CRtspParser {
public:
    /// The request with its extra headers merged, or nothing when it cannot be built. Notes the CSeq in `info`.
    ///
    /// SETUP takes the next entry of `setupRequests`. To repeat one, as after a 401, give its entry the new CSeq
    /// first: an entry that was built before and carries `cseq` is built again.
    static std::optional<std::string> getRequest(RtspMethod method, uint32_t cseq, RtspInfo& info);

    /// A SET_PARAMETER or GET_PARAMETER request from `info.parameter`, without extra headers.
    static std::string buildParameterRequest(const RtspInfo& info, RtspMethod method);

    /// Reads the reply to the request (method, cseq). Fails only for an OPTIONS reply without a Public header, a
    /// DESCRIBE reply without a body, and a method that is no request. A 301 or 302 to DESCRIBE or SETUP leaves its
    /// Location in `info.url`. If `cseq` is not the one noted for the method, only the header lines are collected.
    static bool parseReply(RtspMethod method, uint32_t cseq, std::string_view reply, RtspInfo& info);
};

} // namespace Zarvo::StreamApp
