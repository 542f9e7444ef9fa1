#include "playercomponent/download/DownloadManager.h"

#include "infra/Immortal.h"
#include "playercomponent/log/Log.h"
#include "playercomponent/task/TaskThreadPool.h"

namespace Zarvo::QMCommon {

CDownloadManager& CDownloadManager::instance()
{
    struct Holder {
        Holder() { registerActivity(manager); }
        const std::shared_ptr<CDownloadManager> manager = std::make_shared<CDownloadManager>();
    };
    return *Infra::immortal<Holder>().manager;
}

bool CDownloadManager::startDownload(const DownloadRequest& request)
{
    const Entry entry = enter(request);
    if (entry.obtainer && !isShutDown() && entry.obtainer->start())
        return true;
    runDeferred([this, index = request.index, serial = entry.serial] {
        report(index, serial, [index](IDownloadListener& listener) {
            listener.onDownloadState(index, HLS_DOWNLOAD_FAILD, kTransferStateType);
        });
    });
    return false;
}

bool CDownloadManager::stopDownload(int index)
{
    std::unique_lock lock(m_mutex);
    const auto removed = m_downloads.extract(index);
    lock.unlock();
    if (!removed) {
        KIT_LOG(Error, "DownloadComponent", "没找到对应的obtainer");
        return false;
    }
    removed.mapped().obtainer->stop();
    m_gate.waitForRunningCall();
    KIT_LOG(Debug, "DownloadComponet", "stopDownload success");
    return true;
}

void CDownloadManager::stopForShutdown()
{
    // The entries stay, so that the application's own finalisers can still stop their downloads.
    const std::lock_guard lock(m_mutex);
    for (const auto& [index, entry] : m_downloads)
        entry.obtainer->stop();
}

CDownloadManager::Entry CDownloadManager::enter(const DownloadRequest& request)
{
    const int index = request.index;
    const std::lock_guard lock(m_mutex);
    if (const auto earlier = m_downloads.find(index); earlier != m_downloads.end()) {
        KIT_LOG(Error, "DownloadComonent", "下载任务已经存在");
        return {earlier->second.serial, nullptr};
    }
    const uint64_t serial = ++m_lastSerial;
    auto obtainer = std::make_shared<CHlsObtainer>(
        index, request.source, Download::CRecorderFactory::createRecorder(request.filePath, request.recorderType),
        [this, index, serial](DownloadEvent event) { report(index, serial, std::move(event)); });
    return m_downloads[index] = {serial, std::move(obtainer)};
}

bool CDownloadManager::isListed(int index, uint64_t serial)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_downloads.find(index);
    return entry != m_downloads.end() && entry->second.serial == serial;
}

void CDownloadManager::report(int index, uint64_t serial, DownloadEvent event)
{
    m_gate.post([this, index, serial, event = std::move(event)] {
        if (IDownloadListener* listener = m_listener; listener && isListed(index, serial))
            event(*listener);
    });
}

} // namespace Zarvo::QMCommon
