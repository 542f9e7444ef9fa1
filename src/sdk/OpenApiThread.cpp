/*
 * Answers one order on a thread of its own. start launches the thread, threadProc takes over the
 * object and calls the subclass's runSteps, whose && chain ends at the first step that gives
 * false. Every request passes through `step`, which first checks that the answer is still wanted
 * and reports a failure. The steps fill one shared Source, so their order counts: askStreamUrl
 * reads the flag that askEncryption sets.
 */
#include "sdk/OpenApiThread.h"

#include "infra/Text.h"
#include "sdk/Facade.h"
#include "sdk/OpenApiRequests.h"

#include <mutex>

namespace Zarvo::Sdk {

/// The relay of cloud recordings, kept until the process ends.
struct OpenApiThread::HostCache {
    std::mutex mutex;
    std::string host;
};

// m_source reads the id from m_order, because `order` has already been moved from. This relies on
// m_order being declared before m_source.
OpenApiThread::OpenApiThread(const char* className, const char* threadName, Order order)
    : CThread(threadName), m_className(className), m_order(std::move(order)), m_source{.deviceId = m_order.deviceId}
{
    SDK_LOG("OpenApiThread::created.");
}

OpenApiThread::~OpenApiThread()
{
    SDK_LOG("OpenApiThread::destroyed.");
}

int OpenApiThread::start(std::unique_ptr<OpenApiThread> worker)
{
    SDK_LOG("%s::created.", worker->m_className);
    if (!worker->CreateThread())
        return kError;
    // From here the thread owns the object and may already have deleted it, so `worker` must not
    // be followed any more. If no thread could be created, the unique_ptr deletes it instead.
    worker.release();
    return kOk;
}

void OpenApiThread::threadProc()
{
    // Deletes the object on every way out, but only after `succeed` has returned, since that call
    // still reads m_source.
    const std::unique_ptr<OpenApiThread> self(this);
    if (runSteps())
        m_order.succeed(m_source);
}

bool OpenApiThread::step(const char* request, const std::function<std::string()>& ask)
{
    // An order that is no longer wanted ends silently: neither `fail` nor `succeed` is called.
    if (QMCommon::isShutDown() || !m_order.isWanted())
        return false;
    const std::string name = Infra::formatString("%s::threadProc ZAVireZER_Inside::%s", m_className, request);
    SDK_LOG("%s.", name.c_str());
    if (const std::string result = ask(); result != kRequestOk) {
        m_order.fail(name, result);
        return false;
    }
    SDK_LOG("%s succeed.", name.c_str());
    return true;
}

bool OpenApiThread::askEncryption()
{
    return step("isDeviceEncrypt", [&] {
        return ZAVireZER_Inside::isDeviceEncrypt(m_order.token.c_str(), m_order.deviceId.c_str(), m_source.encrypted);
    });
}

bool OpenApiThread::askStreamUrl(const std::string& path)
{
    // For an encrypting device "/real/0/1" becomes "/real/0/1/encrypt". Without askEncryption
    // before it, the flag would still be false and the plain path would be used.
    const std::string wholePath = m_source.encrypted ? path + "/encrypt" : path;
    return step("getTransferStream", [&] {
        return ZAVireZER_Inside::getTransferStream(m_order.token.c_str(), m_order.deviceId.c_str(), wholePath.c_str(),
                                                   m_source.url);
    });
}

bool OpenApiThread::askRelayHost(HostCache& cache)
{
    std::string& host = m_source.relayHost;
    // The lock is not held during the request, so no worker waits for another's network call. Two
    // workers may then both ask, and the later answer is the one kept.
    std::unique_lock lock(cache.mutex);
    host = cache.host;
    lock.unlock();
    // A cached host skips `step` and its checks; the next step makes them.
    if (!host.empty())
        return true;
    const auto ask = [&] { return ZAVireZER_Inside::queryCloudRecordDomain(m_order.token.c_str(), host); };
    if (!step("queryCloudRecordDomain", ask))
        return false;
    lock.lock();
    cache.host = host;
    return true;
}

bool OpenApiThread::askPlaylistUrl(long long recordId)
{
    return step("generateRecordUrlById",
                [&] { return ZAVireZER_Inside::generateRecordUrlById(m_order.token.c_str(), m_source.url, recordId); });
}

StreamThread::StreamThread(const char* className, const char* threadName, Order order, std::string path)
    : OpenApiThread(className, threadName, std::move(order)), m_path(std::move(path))
{
}

bool StreamThread::runSteps()
{
    return askEncryption() && askStreamUrl(m_path);
}

RtspRealThread::RtspRealThread(Order order, int channel, int streamType)
    : StreamThread("RtspRealThread", "Rtsp Real Thread", std::move(order),
                   Infra::formatString("/real/%d/%d", channel, streamType))
{
}

PlayBackByFileNameThread::PlayBackByFileNameThread(Order order, const std::string& fileName)
    : StreamThread("PlayBackByFileNameThread", "Play Back By File Name Thread", std::move(order),
                   "/playback/" + fileName)
{
}

// Channel 1 from 1000 to 2000 gives "/playback/1/1000/2000".
PlayBackByUtcTimeThread::PlayBackByUtcTimeThread(Order order, int channel, long beginTime, long endTime)
    : StreamThread("PlayBackByUtcTimeThread", "Play Back By Utc Time Thread", std::move(order),
                   Infra::formatString("/playback/%d/%ld/%ld", channel, beginTime, endTime))
{
}

TalkThread::TalkThread(Order order) : StreamThread("TalkThread", "Talk Thread", std::move(order), "/talk") {}

CloudThread::CloudThread(Order order, long long recordId)
    : OpenApiThread("CloudThread", "Cloud Thread", std::move(order)), m_recordId(recordId)
{
}

bool CloudThread::runSteps()
{
    // Shared by all cloud playbacks but separate from the downloads' cache. It is never deleted,
    // so a worker still running at exit can use it.
    static auto* const cache = new HostCache;
    return askRelayHost(*cache) && askPlaylistUrl(m_recordId);
}

DownloadThread::DownloadThread(Order order, long long recordId)
    : OpenApiThread("DownloadThread", "Download Thread", std::move(order)), m_recordId(recordId)
{
}

bool DownloadThread::runSteps()
{
    static auto* const cache = new HostCache;
    // Unlike playback, a download also asks about encryption, because the download manager is told
    // whether to decrypt.
    return askRelayHost(*cache) && askEncryption() && askPlaylistUrl(m_recordId);
}

} // namespace Zarvo::Sdk
