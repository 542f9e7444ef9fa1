/*
 * Ties one HLS client handle to a shared object and forwards its callbacks to a weakly held
 * listener. start() makes the object own itself, and the abort notice gives that ownership up.
 * stop() only sets a flag and asks the client to end, so the handle lives until the last holder
 * lets go.
 */
#include "playercomponent/obtainer/HlsTransfer.h"

#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

CHlsTransfer::CHlsTransfer(HlsClientConfig config, std::weak_ptr<CObtainerListener> listener, const char* logTag)
    : m_listener(std::move(listener)), m_logTag(logTag)
{
    config.dataCallback = &hlsStreamData;
    config.statusCallback = &hlsMessageProc;
    config.owner = this;
    m_handle = hls_client_create(&config);
}

CHlsTransfer::~CHlsTransfer()
{
    KIT_LOG(Debug, m_logTag, "call hls_client_destroy\r\n");
    hls_client_destroy(m_handle);
}

bool CHlsTransfer::start()
{
    // Set before the download begins, because the abort notice may arrive on another thread before
    // that call returns.
    m_self = shared_from_this();
    if (isShutDown() || hls_client_download(m_handle) != 0) {
        m_self.reset();
        return false;
    }
    KIT_LOG(Debug, m_logTag, "insert handle %p\n", static_cast<void*>(m_handle));
    return true;
}

void CHlsTransfer::stop()
{
    // The flag comes first, so callbacks during the client's stop are already dropped.
    m_stopped = true;
    hls_client_stop_download(m_handle);
}

void CHlsTransfer::hlsStreamData(const uint8_t* data, size_t size, intptr_t, void* owner)
{
    const auto& transfer = *static_cast<CHlsTransfer*>(owner);
    if (transfer.m_stopped)
        KIT_LOG(Warn, transfer.m_logTag, "!!!!!!Waring: downloader stoped, but callback still come!!!!!!");
    else if (const auto listener = transfer.m_listener.lock())
        listener->onData({data, size});
}

void CHlsTransfer::hlsMessageProc(HlsNotice notice, intptr_t, void* owner)
{
    auto& transfer = *static_cast<CHlsTransfer*>(owner);
    if (notice == HLS_DOWNLOAD_ABORT) {
        // Handled even after a stop, or the object would never be released. Moved into a local,
        // the last reference may destroy the transfer at the end of this block, after which
        // nothing touches it.
        const auto last = std::move(transfer.m_self);
    } else if (!transfer.m_stopped) {
        if (const auto listener = transfer.m_listener.lock())
            listener->onMessage(notice);
    }
}

} // namespace Zarvo::QMCommon
