#include "hls/HlsEngine.h"
#include "hls/Log.h"
#include "infra/Text.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Zarvo::HLS {

namespace {

constexpr int kMaxStaleFetches = 100;

} // namespace

// Returns on an abort, at the playlist's end tag, or when the playlist has gone stale. Failures do not end it.
void CHLSClient::live_start()
{
    using Clock = CTransferState::Clock;
    bool hasBegun = false;
    int staleFetches = 0;

    while (!m_httpStream.hasEnded()) {
        if (m_state.get() == State::DownloadAbort) {
            HLS_TRACE(INFO, " abort happen!\r\n");
            return;
        }
        if (staleFetches > kMaxStaleFetches) {
            HLS_TRACE(ERROR, "[M3u8 hasn't been refreshed after 10s!!!]");
            if (m_state.change({State::DownloadIndex}, State::DownloadOver))
                notify(HLS_DOWNLOAD_FAILD);
            return;
        }

        const Clock::time_point cycleStart = Clock::now();
        Outcome outcome = downloadIndex();
        if (outcome == Outcome::Refused) {
            ++staleFetches;
            waitForRefresh(Clock::now() + m_refreshDelay);
            continue;
        }
        if (outcome == Outcome::Done) {
            staleFetches = 0;
            if (!std::exchange(hasBegun, true)) {
                HLS_LOG(INFO, "HLSClient::ready to send HLS_DOWNLOAD_BEGIN\n");
                notify(HLS_DOWNLOAD_BEGIN);
            }
            outcome = live_downloadSlice();
        }

        if (outcome != Outcome::Done)
            notifyFailure(outcome);
        else if (m_httpStream.hasEnded())
            return finishDelivery();

        const std::chrono::seconds halfTarget(m_httpStream.targetDuration() / 2);
        waitForRefresh(std::max(cycleStart + halfTarget, Clock::now() + m_refreshDelay));
    }
}

CHLSClient::Outcome CHLSClient::live_downloadSlice()
{
    if (!m_state.change({State::DownloadIndex}, State::Downloading))
        return Outcome::Interrupted;

    m_httpStream.updateSeq();
    // A live stream has no length: each segment is bounded by its own.
    m_deliveryLeft = std::numeric_limits<size_t>::max();
    while (const std::optional<HlsSegment> segment = m_httpStream.nextLiveSlice()) {
        HLS_TRACE(INFO, "[play slice]:<%f> %s\r\n", segment->startTime,
                  Infra::maskCredentialsAndQuery(segment->uri).c_str());
        // Fragmented MP4 segments follow their initialisation section, which is given again only when it changes.
        Outcome outcome = Outcome::Done;
        if (const auto& section = m_httpStream.initSection(); section && section != m_liveInitSection) {
            outcome = fetchSegment(*section);
            if (outcome == Outcome::Done)
                m_liveInitSection = section;
        }
        if (outcome == Outcome::Done)
            outcome = fetchSegment(*segment);
        if (outcome == Outcome::Failed || outcome == Outcome::TimedOut)
            HLS_TRACE(ERROR, "CHLSClient::run downloadSlice error=%s!\r\n", copyOfErrorText().c_str());
        if (outcome != Outcome::Done)
            return outcome;
    }
    return Outcome::Done;
}

void CHLSClient::waitForRefresh(CTransferState::Clock::time_point deadline)
{
    // A pause, a resume or an abort ends the inner wait, so that it is acted on at once.
    const State idle = m_state.get() == State::DownloadIndex ? State::DownloadIndex : State::Downloading;
    while (waitOutPause() && m_state.waitWhile(idle, deadline)) {
    }
}

} // namespace Zarvo::HLS
