#pragma once

#include "playercomponent/download/HlsObtainer.h"
#include "playercomponent/lifetime/ListenerGate.h"

#include <map>

namespace Zarvo::QMCommon {

/// The process's downloads by their indexes. WinDownloadManager.h tells what the operations promise.
class CDownloadManager : public IActivity {
public:
    static CDownloadManager& instance();

    void setListener(IDownloadListener* listener) { m_listener = listener; }
    bool startDownload(const DownloadRequest& request);
    bool stopDownload(int index);
    void post(std::function<void()> call) { m_gate.post(std::move(call)); }

private:
    struct Entry {
        uint64_t serial; ///< Tells a download from an earlier one under the same index.
        std::shared_ptr<CHlsObtainer> obtainer;
    };

    void stopForShutdown() override;

    /// The entry under the request's index; without an obtainer if that is an earlier download's.
    Entry enter(const DownloadRequest& request);
    bool isListed(int index, uint64_t serial);
    void report(int index, uint64_t serial, DownloadEvent event);

    std::atomic<IDownloadListener*> m_listener = nullptr;
    CListenerGate m_gate;

    std::mutex m_mutex;
    std::map<int, Entry> m_downloads;
    uint64_t m_lastSerial = 0;
};

} // namespace Zarvo::QMCommon
