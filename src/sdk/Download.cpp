/*
 * Fetches cloud recordings as MP4 files in two stages. startDownload lists the index and starts a
 * worker that questions the open API; once the worker has its answers, doStartDownload passes them
 * to the download manager. Failures of the worker and events of the manager both reach the
 * application through one listener slot. The entry list, kept under a mutex, tells a download that
 * the manager already has from one still waiting for its worker, and stopDownload goes by that.
 * The exported class at the end only logs and forwards to its single inner object.
 */
#include "zavirezer/Download.h"

#include "playercomponent/download/WinDownloadManager.h"
#include "sdk/Facade.h"
#include "sdk/ListenerSlot.h"
#include "sdk/OpenApiThread.h"

#include <algorithm>
#include <mutex>
#include <vector>

using namespace Zarvo;
using namespace Zarvo::Sdk;

// The prefix is joined to `format` as adjacent string literals, so `format` has to be a literal
// itself.
#define DOWNLOAD_LOG(format, ...) SDK_LOG("ZAVireZER_Download_Inside::" format __VA_OPT__(, ) __VA_ARGS__)

/// Lists the application's downloads and passes their events on. It is never destroyed. Any thread may call it, and so
/// may the listener.
class ZAVireZER_Download_Inside final : private QMCommon::IWinDownloadListener {
public:
    ZAVireZER_Download_Inside();

    void setDownloadListener(ZAVireZER_DownloadListener* listener) { m_listener.set(listener); }
    ZAVireZER_DownloadListener* getDownloadListener() const;
    int startDownload(int index, const char* token, const char* filePath, const char* deviceId, long long recordId,
                      int timeout);
    int stopDownload(int index);

private:
    // One accepted startDownload call. It is listed before its worker starts and leaves the list
    // only through unlist.
    struct Entry {
        int index;
        // Turns true in doStartDownload, under the same lock as the manager's start. Until then a
        // stop is refused.
        bool downloading = false;
    };

    void doStartDownload(int index, const std::string& filePath, int timeout, const Source& source);
    void reportFailure(int index, const std::string& step, const std::string& code);
    bool unlist(int index);

    void onReceiveData(int index, int length) override;
    void onDownloadState(int index, int code, int type) override;
    void onDownloadEnd(int index) override;

    QMCommon::WinDownloadManager& m_manager = QMCommon::WinDownloadManager::instance();
    TListenerSlot<ZAVireZER_DownloadListener> m_listener;

    // Guards m_entries, and in doStartDownload also spans the manager's start. unlist gives it
    // back before stopDownload calls the manager.
    std::mutex m_mutex;
    std::vector<Entry> m_entries; ///< Oldest first. Where an index is listed twice, the first entry counts.
};

ZAVireZER_Download_Inside::ZAVireZER_Download_Inside()
{
    // The manager keeps calling this object from now on, which is one reason why it must never be
    // destroyed.
    m_manager.setWinDownloadListener(this);
    DOWNLOAD_LOG("singleton created.");
}

ZAVireZER_DownloadListener* ZAVireZER_Download_Inside::getDownloadListener() const
{
    DOWNLOAD_LOG("getDownloadListener.");
    return m_listener.get();
}

int ZAVireZER_Download_Inside::startDownload(int index, const char* token, const char* filePath, const char* deviceId,
                                             long long recordId, int timeout)
{
    DOWNLOAD_LOG("startDownload.");
    // Must come before the strings below are built, since a std::string may not be made from a
    // null pointer.
    if (!token || !filePath || !deviceId) {
        DOWNLOAD_LOG("startDownload param error!!!");
        return kError;
    }
    {
        // Listed before the worker starts: a quick worker can reach doStartDownload before this
        // call returns, and must find the entry to mark it.
        const std::lock_guard lock(m_mutex);
        m_entries.push_back({index});
    }
    // A copy, because the worker uses the path after this call has returned, when the caller's
    // text may be gone.
    const std::string path = filePath;
    // Nothing outdates a download, so isWanted is constant and only a shutdown or a failed step
    // ends the worker early. The callbacks may hold `this` because the object outlives the
    // workers.
    Order order = {
        .token = token,
        .deviceId = deviceId,
        .isWanted = [] { return true; },
        .fail = [=, this](const std::string& step, const std::string& code) { reportFailure(index, step, code); },
        .succeed = [=, this](const Source& source) { doStartDownload(index, path, timeout, source); },
    };
    // kOk means only that the worker's thread has started. A refusal by the open API comes later,
    // through the listener.
    return OpenApiThread::start(std::make_unique<DownloadThread>(std::move(order), recordId));
}

int ZAVireZER_Download_Inside::stopDownload(int index)
{
    DOWNLOAD_LOG("stopDownload.");
    // Unlisting comes first, so when two threads stop the same single entry, one of them gets it
    // and calls the manager while the other gets kError. The entry is gone even if the manager
    // then refuses.
    if (!unlist(index))
        return kError;
    DOWNLOAD_LOG("stopDownload WinDownloadManager::stopDownload.");
    if (m_manager.stopDownload(index))
        return kOk;
    DOWNLOAD_LOG("stopDownload WinDownloadManager::stopDownload failed!!!");
    return kError;
}

void ZAVireZER_Download_Inside::doStartDownload(int index, const std::string& filePath, int timeout,
                                                const Source& source)
{
    DOWNLOAD_LOG("doStartDownload WinDownloadManager::startDownload.");
    // One lock for the mark and the start, so that the listener can stop the download from its very first event.
    const std::lock_guard lock(m_mutex);
    if (const auto entry = std::ranges::find(m_entries, index, &Entry::index); entry != m_entries.end())
        entry->downloading = true;
    // The address is the playlist's, and slicePrefix is the relay as "host:port". The device id is
    // passed as the decryption key in any case; needDecrypt carries what the device answered about
    // encryption.
    m_manager.startDownload({
        .index = index,
        .filePath = filePath,
        .recorderType = QMCommon::RecorderType::Mp4,
        .source = {.m3u8Url = source.url,
                   .slicePrefix = source.relayHost,
                   .mode = HlsMode::RecordingViaRelay,
                   .needDecrypt = source.encrypted,
                   .decryptKey = source.deviceId,
                   .timeout = timeout},
    });
}

// Called on the worker's thread. The event goes through the manager's post instead of straight to
// the listener, so `report` holds copies of both texts: the worker and its strings may be gone
// when it runs.
void ZAVireZER_Download_Inside::reportFailure(int index, const std::string& step, const std::string& code)
{
    const auto report = [=](ZAVireZER_DownloadListener& listener) {
        SDK_LOG("%s onDownloadState[index = %d, code = %s, type = %d].", step.c_str(), index, code.c_str(),
                kZAVireZER_OpenApiSource);
        listener.onDownloadState(index, code, kZAVireZER_OpenApiSource);
    };
    // This test only spares a useless post. The listener may still be removed before the event
    // runs, and notify therefore looks at the slot again.
    if (getDownloadListener())
        m_manager.post([this, report] { m_listener.notify(report); });
}

// Takes out the first entry with this index if the manager already has the download. An entry
// whose worker is still asking stays listed, so a later stop can succeed once doStartDownload has
// marked it.
bool ZAVireZER_Download_Inside::unlist(int index)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = std::ranges::find(m_entries, index, &Entry::index);
    if (entry == m_entries.end()) {
        DOWNLOAD_LOG("stopDownload error, not found index!!!");
        return false;
    }
    if (!entry->downloading) {
        DOWNLOAD_LOG("stopDownload error, not downloading!!!");
        return false;
    }
    m_entries.erase(entry);
    return true;
}

void ZAVireZER_Download_Inside::onReceiveData(int index, int length)
{
    m_listener.notify([=](ZAVireZER_DownloadListener& listener) { listener.onReceiveData(index, length); });
}

// The manager's codes are numbers, while the open API's are texts such as "-1000". The listener
// takes text for both, so 5 arrives as "5", and `type` tells the sources apart.
void ZAVireZER_Download_Inside::onDownloadState(int index, int code, int type)
{
    DOWNLOAD_LOG("onDownloadState[index = %d, code = %d, type = %d].", index, code, type);
    m_listener.notify([=](ZAVireZER_DownloadListener& listener) {
        DOWNLOAD_LOG("onDownloadState ZAVireZER_DownloadListener::onDownloadState[index = %d, code = %d, type = %d].",
                     index, code, type);
        listener.onDownloadState(index, std::to_string(code), type);
    });
}

void ZAVireZER_Download_Inside::onDownloadEnd(int index)
{
    DOWNLOAD_LOG("onDownloadEnd[index = %d].", index);
    // The inner log line appears only when a listener is set, because notify skips the event
    // without one.
    m_listener.notify([=](ZAVireZER_DownloadListener& listener) {
        DOWNLOAD_LOG("onDownloadEnd ZAVireZER_DownloadListener::onDownloadEnd[index = %d].", index);
        listener.onDownloadEnd(index);
    });
}

ZAVireZER_Download::ZAVireZER_Download() : m_inside(new ZAVireZER_Download_Inside)
{
    // The finaliser only logs. The inner object stays, as workers and the manager may still hold
    // its address.
    atShutdown([] {
        SDK_LOG("ZAVireZER_Download::singleton destroyed.");
        DOWNLOAD_LOG("singleton destroyed.");
    });
}

ZAVireZER_Download* ZAVireZER_Download::getInstance()
{
    // Made once, even if several threads make the first call together. As only a pointer is
    // static, no destructor runs at exit.
    static auto* const instance = new ZAVireZER_Download;
    return instance;
}

int ZAVireZER_Download::startDownload(int index, const char* token, const char* filePath, const char* deviceId,
                                      long long recordId, int timeout)
{
    SDK_LOG("ZAVireZER_Download::startDownload.");
    return m_inside->startDownload(index, token, filePath, deviceId, recordId, timeout);
}

int ZAVireZER_Download::stopDownload(int index)
{
    SDK_LOG("ZAVireZER_Download::stopDownload.");
    return m_inside->stopDownload(index);
}

void ZAVireZER_Download::setDownloadListener(ZAVireZER_DownloadListener* listener)
{
    SDK_LOG("ZAVireZER_Download::setDownloadListener.");
    m_inside->setDownloadListener(listener);
}
