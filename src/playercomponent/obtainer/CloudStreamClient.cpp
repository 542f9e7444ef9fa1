/*
 * Starts, steers and ends one HLS transfer at a time for a cloud camera. init() has to supply the
 * camera before a start can succeed. The current transfer sits in a slot guarded by the mutex;
 * calls copy or swap the shared pointer under the lock and talk to the HLS client after releasing
 * it. The copy keeps the handle valid even if another thread closes the stream meanwhile.
 */
#include "playercomponent/obtainer/CloudStreamClient.h"

#include "playercomponent/Result.h"
#include "playercomponent/log/Log.h"

#include <utility>

namespace Zarvo::QMCommon {

namespace {

constexpr const char* kTag = "ZVCloudPlayer";
constexpr int kTransferTimeout = 86400;

int fail(const char* reason)
{
    // The reason is passed as an argument, so a percent sign in it is not read as a format.
    KIT_LOG(Error, kTag, "%s", reason);
    return kFailed;
}

} // namespace

HLSClient::~HLSClient()
{
    if (m_transfer)
        m_transfer->stop();
}

void HLSClient::init(const CCloudCamera& camera, std::weak_ptr<CObtainerListener> listener)
{
    // Only the address is kept, so the camera's fields are read afresh at each start.
    m_camera = &camera;
    m_listener = std::move(listener);
}

int HLSClient::startDownByTime(int beginTime, int seekTime)
{
    if (!m_camera)
        return fail("get HLS Camera failed!\r\n");
    KIT_LOG(Debug, kTag, "URL:%s prefix:%s BeginTime:%d, SeekTime:%d\r\n",
            addressForLog(m_camera->m3uUrl, m_camera->decryptKey).c_str(),
            addressForLog(m_camera->slicePrefix, m_camera->decryptKey).c_str(), beginTime, m_camera->startTime);

    // The string pointers borrow from the camera, which outlives this call.
    const HlsClientConfig config = {
        .m3uUrl = m_camera->m3uUrl.c_str(),
        .slicePrefix = m_camera->slicePrefix.c_str(),
        .beginTime = static_cast<float>(beginTime),
        .seekTime = static_cast<float>(seekTime),
        .timeout = kTransferTimeout,
        .logCallback = [](int, const char* text) { KIT_LOG(Debug, kTag, "[Cloud_Log] %s\n", text); },
        .mode = m_camera->iProtoType,
    };
    const auto started = std::make_shared<CHlsTransfer>(config, m_listener, kTag);
    if (!started->handle())
        return fail("create hls client handle failed!\r\n");
    // Entered first, because the first notice asks for the duration.
    if (const auto earlier = exchangeTransfer(started))
        earlier->stop();
    if (started->start())
        return kSucceeded;
    // Empties the slot, so that later calls do not steer a transfer that never ran.
    exchangeTransfer(nullptr);
    return fail("start download file failed!\r\n");
}

int HLSClient::seekStream(int seconds)
{
    const auto running = transfer();
    if (!running) {
        KIT_LOG(Debug, kTag, "invalid handle by start down\r\n");
        // No transfer is there to move, so the wanted second becomes the seek time of a new one.
        return startDownByTime(0, seconds);
    }
    // A resume that fails does not prevent the seek; only the seek decides the result.
    if (hls_client_resume(running->handle()) == 0)
        KIT_LOG(Debug, kTag, "seek set resume!\n");
    return hls_client_seek(running->handle(), seconds) == 0 ? kSucceeded : fail("hls_client_seek failed!\r\n");
}

int HLSClient::pauseStream()
{
    return steer(&hls_client_pause, "pause hls client failed!\r\n");
}

int HLSClient::resumeStream()
{
    return steer(&hls_client_resume, "resume hls client failed!\r\n");
}

int HLSClient::closeStream()
{
    // Taking the transfer out of the slot first means that of two closing threads only one stops
    // it; the other gets kFailed.
    const auto running = exchangeTransfer(nullptr);
    if (!running)
        return fail("invalid handle!\r\n");
    KIT_LOG(Debug, kTag, "hls_client_stop_download call\n");
    running->stop();
    return kSucceeded;
}

std::string HLSClient::errorText() const
{
    const auto running = transfer();
    return running ? hls_client_get_error(running->handle()) : "";
}

int HLSClient::duration() const
{
    const auto running = transfer();
    return running ? hls_client_get_duration(running->handle()) : 0;
}

std::shared_ptr<CHlsTransfer> HLSClient::transfer() const
{
    const std::lock_guard lock(m_mutex);
    return m_transfer;
}

std::shared_ptr<CHlsTransfer> HLSClient::exchangeTransfer(std::shared_ptr<CHlsTransfer> transfer)
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_transfer, std::move(transfer));
}

// Shared path of pause and resume: without a transfer it fails before the operation is called, and
// a nonzero answer from the client becomes kFailed with the given message.
int HLSClient::steer(int (*operation)(HlsHandle), const char* failure)
{
    const auto running = transfer();
    if (!running)
        return fail("invalid handle!\r\n");
    return operation(running->handle()) == 0 ? kSucceeded : fail(failure);
}

} // namespace Zarvo::QMCommon
