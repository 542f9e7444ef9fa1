#pragma once

#include "playercomponent/download/DownloadListener.h"
#include "playercomponent/download/DownloadRecorder.h"
#include "playercomponent/download/DownloadRequest.h"
#include "playercomponent/obtainer/HlsTransfer.h"

#include <functional>
#include <mutex>

namespace Zarvo::QMCommon {

using DownloadEvent = std::function<void(IDownloadListener&)>;

/// One download: an HLS transfer whose bytes go to a recorder. Any thread may call it, and nothing waits for the
/// listener.
class CHlsObtainer : public CObtainerListener, public std::enable_shared_from_this<CHlsObtainer> {
public:
    /// `report` is called on the transfer's thread with no lock held. `recorder` may be null, which fails the start.
    CHlsObtainer(int index, DownloadParams params, std::unique_ptr<Download::IRecorder> recorder,
                 std::function<void(DownloadEvent)> report);
    ~CHlsObtainer() override;

    /// Fails after a stop.
    bool start() { return startDownByTime(0, 0); }
    bool startDownByTime(float beginTime, float seekTime);
    /// Ends the transfer and the file. True when this call completed the file and it holds something to play; a
    /// file that does not is removed.
    bool stop();

private:
    /// A failed download removes its file.
    bool end(bool failed);
    void onData(ByteView data) override;
    void onMessage(int code) override;

    bool setKey();
    bool startTransfer(float beginTime, float seekTime);
    void reportState(int code) const;

    const int m_index;
    const DownloadParams m_params;
    const std::unique_ptr<Download::IRecorder> m_recorder;
    const std::function<void(DownloadEvent)> m_report;

    std::mutex m_mutex;
    std::shared_ptr<CHlsTransfer> m_transfer;
    bool m_stopped = false;
};

} // namespace Zarvo::QMCommon
