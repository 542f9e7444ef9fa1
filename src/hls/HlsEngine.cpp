/*
 * Runs a client's transfer from start to abort and delivers recordings. The owner's calls mostly
 * just change m_state, and the transfer thread reacts to it between and during fetches. For a
 * recording that thread reads the playlist, then delivers from the start time or the latest seek
 * to the end, and waits there for another seek. After an end or a failure it stays until the
 * abort, whose notice is the last thing it does with the object.
 */
#include "hls/HlsEngine.h"

#include "hls/Log.h"

#include <limits>
#include <system_error>
#include <thread>

namespace Zarvo::HLS {

CHLSClient::CHLSClient(std::chrono::milliseconds refreshDelay, std::chrono::milliseconds stallTime)
    : m_refreshDelay(refreshDelay), m_stallTime(stallTime)
{
}

bool CHLSClient::init(const HlsClientConfig& config)
{
    if (!config.m3uUrl || !config.slicePrefix || !config.dataCallback)
        return false;

    m_m3u = config.m3uUrl;
    m_urlPrefix = makeUrlPrefix(config.mode, config.m3uUrl, config.slicePrefix);
    // The copied config would keep pointers to texts that are the caller's and need not outlive
    // this call, so they are cleared once their contents are stored.
    m_config = config;
    m_config.m3uUrl = m_config.slicePrefix = nullptr;
    if (config.logCallback)
        setLogHook(config.logCallback);

    m_curl = makeCurl();
    return m_curl != nullptr;
}

bool CHLSClient::download()
{
    // Test and set are one step, so of two threads that call at once only one goes on.
    if (m_started.exchange(true))
        return false;

    if (m_config.sync) {
        if (downloadIndex() != Outcome::Done)
            return false;
        const Outcome outcome = downloadSlice();
        // An abort during a synchronous download counts as success, since the owner asked for it.
        return outcome == Outcome::Done || outcome == Outcome::Interrupted;
    }
    try {
        // Detached, because the owner destroys the client on this very thread.
        std::thread(&CHLSClient::run, this).detach();
        return true;
    } catch (const std::system_error& error) {
        setErrorText(error.what());
        return false;
    }
}

bool CHLSClient::seek(float seconds)
{
    if (m_config.sync)
        return true;
    if (isLive()) {
        HLS_TRACE(WARNING, "CHLSCLient::seek LIVE_HLS can't support seek\r\n");
        return false;
    }
    // The owner counts from the recording's beginning, the playlist from beginTime: with beginTime
    // 100, a seek to 30 asks for 130.
    return m_state.requestSeek(seconds + m_config.beginTime);
}

bool CHLSClient::pause()
{
    return m_state.change({State::Downloading}, State::DownloadPause);
}

bool CHLSClient::resume()
{
    return m_state.change({State::DownloadPause}, State::DownloadResume);
}

void CHLSClient::abort()
{
    m_state.abort();
}

std::optional<int> CHLSClient::duration()
{
    if (!(m_duration > 0)) {
        // The transfer thread may be using the client's own handle and store.
        const Http::CurlHandle curl = makeCurl();
        CHttpStream store;
        if (!curl || fetchPlaylist(curl.get(), store) != Outcome::Done)
            return std::nullopt;
    }
    // A successful fetchPlaylist has set m_duration. The value is capped before the cast, because
    // converting a double that int cannot hold is undefined; the cast drops the fraction, so 61.9
    // gives 61.
    const double seconds = m_duration;
    return seconds > 0 ? static_cast<int>(std::min<double>(seconds, std::numeric_limits<int>::max())) : 0;
}

const char* CHLSClient::errorText() const
{
    const std::lock_guard lock(m_errorLock);
    return m_errorText.c_str();
}

void CHLSClient::run()
{
    if (isLive())
        live_start();
    else
        deliverRecording();

    // Reached after a failure too: the object must live until the owner aborts, since its handle
    // is still in use.
    m_state.waitForAbort();
    HLS_TRACE(INFO, "CHLSClient::run abort happen\r\n");
    notify(HLS_DOWNLOAD_ABORT); // May destroy this object.
}

// Returns on an abort or a failure; nothing is retried.
void CHLSClient::deliverRecording()
{
    if (const Outcome outcome = downloadIndex(); outcome != Outcome::Done) {
        notifyFailure(outcome);
        HLS_TRACE(INFO, "CHLSClient::run downloadIndex failed, wait for STATE_DownloadAbort signal\r\n");
        return;
    }
    notify(HLS_DOWNLOAD_BEGIN);

    while (m_state.get() != State::DownloadAbort) {
        const Outcome outcome = downloadSlice();
        if (outcome == Outcome::Done) {
            finishDelivery();
            // Sleeps until a seek or an abort; the loop's condition then tells which, and a seek
            // is taken up by downloadSlice.
            m_state.waitWhile(State::DownloadOver);
        } else if (outcome == Outcome::Interrupted || m_state.get() == State::DownloadSeek) {
            HLS_TRACE(INFO, "downloadslice STATE_DownloadSeek break\r\n");
        } else {
            HLS_TRACE(ERROR, "CHLSClient::run downloadSlice error=%s\r\n", copyOfErrorText().c_str());
            notifyFailure(outcome);
            return;
        }
    }
}

CHLSClient::Outcome CHLSClient::downloadIndex()
{
    // The change is refused while paused, so the pause is waited out and the change tried again.
    while (!m_state.change({State::DownloadInit, State::DownloadIndex, State::Downloading}, State::DownloadIndex)) {
        if (!waitOutPause())
            return Outcome::Interrupted;
    }
    return fetchPlaylist(m_curl.get(), m_httpStream);
}

// Delivers from the time that was asked for last to the end of the recording.
CHLSClient::Outcome CHLSClient::downloadSlice()
{
    // Only the delivery right after the playlist finds DownloadIndex. It starts at seekTime, which
    // is already on the playlist's scale, and sends no seek notices; later ones start where
    // takeSeek says.
    const bool isFirst = m_state.change({State::DownloadIndex}, State::Downloading);
    const std::optional<float> time = isFirst ? m_config.seekTime : m_state.takeSeek();
    if (!time)
        return Outcome::Interrupted;

    // Past the end there is nothing left to deliver: the recording ends as it does after its last segment, and a seek
    // inside it later plays again.
    if (m_httpStream.isPastTheEnd(*time)) {
        HLS_TRACE(WARNING, "downloadSlice %f is past the end\n", *time);
        if (!isFirst)
            notify(HLS_SEEK_SUCCESS);
        return Outcome::Done;
    }
    const std::optional<SeekPlan> plan = m_httpStream.SeekSlice(*time);
    if (!plan) {
        setErrorText("SeekSlice fail");
        if (!isFirst) {
            HLS_TRACE(ERROR, "downloadSlice  seek fail\n");
            notify(HLS_SEEK_FAILD);
        }
        return Outcome::Failed;
    }
    if (!isFirst)
        notify(HLS_SEEK_SUCCESS);
    return downloadPlan(*plan);
}

CHLSClient::Outcome CHLSClient::downloadPlan(const SeekPlan& plan)
{
    // Set anew for each delivery, so that a seek back does not run short. A 60 s recording may
    // bring 60 * 16,000,000 bytes plus 4 MiB, 964,194,304 in all, and fetchSegment takes off what
    // arrives.
    m_deliveryLeft = budgetFor(m_httpStream.totalDuration());
    // Each delivery begins with the section that tells how to read fragmented MP4 segments.
    Outcome outcome = m_httpStream.initSection() ? fetchSegment(*m_httpStream.initSection()) : Outcome::Done;
    if (plan.keyFrame)
        outcome = fetchSegment(plan.keyFrame->segment, keyFrameRange(*plan.keyFrame));
    // The range has no end, so the rest of the start segment follows the key frame; nextSlice goes
    // on from there.
    if (outcome == Outcome::Done)
        outcome = fetchSegment(plan.start.segment, {plan.start.position.offset});

    while (outcome == Outcome::Done) {
        const std::optional<HlsSegment> segment = m_httpStream.nextSlice();
        if (!segment)
            break;
        outcome = fetchSegment(*segment);
    }
    return outcome;
}

// A pause that came with the last bytes delays the end; a seek or an abort cancels it.
void CHLSClient::finishDelivery()
{
    while (waitOutPause()) {
        // A pause may slip in after waitOutPause returns. The change then fails and the loop waits
        // again, so the end is not announced while paused.
        if (m_state.change({State::Downloading}, State::DownloadOver)) {
            notify(HLS_DOWNLOAD_END);
            return;
        }
    }
}

// Holds the transfer thread while the client is paused. False when a seek or an abort is waiting.
bool CHLSClient::waitOutPause(const std::function<bool()>& isServerGone)
{
    // The state is read afresh after each wait or change, as another thread may have moved it
    // meanwhile.
    for (;;) {
        switch (m_state.get()) {
        case State::DownloadPause:
            HLS_TRACE(INFO, "CHLSClient paused\r\n");
            if (!isServerGone) {
                m_state.waitWhile(State::DownloadPause);
                break;
            }
            // Wakes every 500 ms to ask about the server. When it is gone the result is false, as
            // for a seek or an abort, so the caller's callback has to record the difference.
            while (!m_state.waitWhile(State::DownloadPause, CTransferState::Clock::now() + kPausedCheckPeriod)) {
                if (isServerGone())
                    return false;
            }
            break;
        case State::DownloadResume:
            // The notice is sent only if the change succeeds; a pause, seek or abort that came
            // first is handled on the next round.
            if (m_state.change({State::DownloadResume}, State::Downloading))
                notify(HLS_DOWNLOAD_RESUME);
            break;
        case State::DownloadSeek:
        case State::DownloadAbort:
            return false;
        default:
            return true;
        }
    }
}

bool CHLSClient::isLive() const
{
    return m_config.mode == HlsMode::LiveViaRelay || m_config.mode == HlsMode::LiveDirect;
}

void CHLSClient::notify(HlsNotice notice) const
{
    if (m_config.statusCallback && !m_config.sync)
        m_config.statusCallback(notice, m_config.userValue, m_config.owner);
}

void CHLSClient::notifyFailure(Outcome outcome) const
{
    // Once an abort is asked for, a broken transfer is its expected result and not a failure to
    // report.
    if (m_state.get() != State::DownloadAbort)
        notify(outcome == Outcome::TimedOut ? HLS_DOWNLOAD_TIMEOUT : HLS_DOWNLOAD_FAILD);
}

void CHLSClient::setErrorText(std::string text)
{
    const std::lock_guard lock(m_errorLock);
    m_errorText = std::move(text);
}

std::string CHLSClient::copyOfErrorText() const
{
    // Copies under the lock, so that logging does not read a text that another thread, in
    // duration() for one, is replacing.
    const std::lock_guard lock(m_errorLock);
    return m_errorText;
}

} // namespace Zarvo::HLS
