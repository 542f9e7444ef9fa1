/*
 * Returns a dialogue's record to its starting state and removes the SETUPs of a medium.
 */
#include "streamapp/rtsp/RtspInfo.h"

namespace Zarvo::StreamApp {

void RtspInfo::reset()
{
    userAgent.clear();
    url.clear();
    session.clear();

    setupRequests.clear();
    setupReplies.clear();
    nextSetupIndex = 0;

    play.scale = 1.0;
    play.useScale = false;
    play.onlyKeyFrames = false;
    play.range = {};
    // A plain `{}` would make the kind Npt, a range the server never gave.
    playReply.range = {.kind = RtspRangeKind::None};
    playReply.rtpInfo.clear();
    record.range = {};

    // Numbering restarts at 1, which leaves 0 to mean that no request was built.
    options.cseq = announce.cseq = describe.cseq = play.cseq = record.cseq = pause.cseq = teardown.cseq = 0;
    nextCSeq = 1;
    lastMethod = RtspMethod::Response;
}

void eraseMediaTransports(std::vector<RtspSetupRequest>& setupRequests, int mediaIndex)
{
    std::erase_if(setupRequests, [&](const RtspSetupRequest& setup) { return setup.mediaIndex == mediaIndex; });
}

} // namespace Zarvo::StreamApp
