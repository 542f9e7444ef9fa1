#pragma once

#include "playercomponent/download/DownloadListener.h"
#include "playercomponent/download/DownloadRequest.h"

#include <functional>

namespace Zarvo::QMCommon {

/// The handle through which the facade runs downloads. Any thread may call it, and so may the listener.
///
/// Only `stopDownload` and `post` run the listener or wait for it, so hold no lock of yours around those.
class WinDownloadManager {
public:
    /// Lives until the process ends.
    static WinDownloadManager& instance();

    void setWinDownloadListener(IWinDownloadListener* listener);

    /// The index stays taken until `stopDownload`, also after the end or a failure. The listener hears of a false
    /// result too, as onDownloadState(index, 0, 1).
    bool startDownload(const DownloadRequest& request);

    /// Finishes the file. No listener call for this download begins afterwards. False for an index that is not taken.
    bool stopDownload(int index);

    /// Makes a listener call of the facade's own in turn with the downloads'.
    void post(std::function<void()> call);
};

} // namespace Zarvo::QMCommon
