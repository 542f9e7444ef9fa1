/*
 * Forwards each call to the CDownloadManager instance and keeps no state of its own. The listener,
 * the downloads and the posted calls thus meet in that one object, whichever thread or caller
 * comes through here.
 */
#include "playercomponent/download/WinDownloadManager.h"

#include "infra/Immortal.h"
#include "playercomponent/download/DownloadManager.h"

namespace Zarvo::QMCommon {

WinDownloadManager& WinDownloadManager::instance()
{
    return Infra::immortal<WinDownloadManager>();
}

void WinDownloadManager::setWinDownloadListener(IWinDownloadListener* listener)
{
    CDownloadManager::instance().setListener(listener);
}

bool WinDownloadManager::startDownload(const DownloadRequest& request)
{
    return CDownloadManager::instance().startDownload(request);
}

bool WinDownloadManager::stopDownload(int index)
{
    return CDownloadManager::instance().stopDownload(index);
}

void WinDownloadManager::post(std::function<void()> call)
{
    CDownloadManager::instance().post(std::move(call));
}

} // namespace Zarvo::QMCommon
