#pragma once

#include "zavirezer/Listeners.h"

class ZAVireZER_Download_Inside;

/// Downloads cloud recordings into MP4 files, any number at once. Any thread may call it, and so may the listener.
class ZAVIREZER_EXPORT ZAVireZER_Download {
public:
    /// Valid until the process ends.
    static ZAVireZER_Download* getInstance();

    /// Gives -1 for a null text, or 0 and starts in the background. `deviceId` is also the key of an encrypted
    /// recording. `timeout` limits each HTTP transfer, in seconds. `index` comes back with every event, and stays taken
    /// until `stopDownload`, also after the download's end.
    int startDownload(int index, const char* token, const char* filePath, const char* deviceId, long long recordId,
                      int timeout);

    /// Finishes the file with what has arrived, and frees the index. Gives -1 for an unknown index, and for one whose
    /// download has not got past the open API: that one goes on, and can be stopped from its first event of type 1 on.
    int stopDownload(int index);

    /// Events are dropped while there is none.
    void setDownloadListener(ZAVireZER_DownloadListener* listener);

private:
    ZAVireZER_Download();
    ~ZAVireZER_Download() = default;

    ZAVireZER_Download_Inside* m_inside;
};
