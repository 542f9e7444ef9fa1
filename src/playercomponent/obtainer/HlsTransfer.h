#pragma once

#include "hls/HlsApi.h"
#include "playercomponent/lifetime/Shutdown.h"
#include "playercomponent/obtainer/ObtainerListener.h"

#include <atomic>
#include <memory>

namespace Zarvo::QMCommon {

/// One run of the HLS client. Once started it keeps itself alive until the client's last notice, and whoever else
/// holds it keeps the handle valid. Any thread may call it.
class CHlsTransfer : public std::enable_shared_from_this<CHlsTransfer> {
public:
    /// Supplies the data and status callbacks of `config`. `logTag` is its owner's.
    CHlsTransfer(HlsClientConfig config, std::weak_ptr<CObtainerListener> listener, const char* logTag);
    ~CHlsTransfer();

    /// Null when the client could not be made.
    HlsHandle handle() const { return m_handle; }

    bool start();
    /// Does not wait. What the client still sends is dropped.
    void stop();

private:
    static void hlsStreamData(const uint8_t* data, size_t size, intptr_t, void* owner);
    static void hlsMessageProc(HlsNotice notice, intptr_t, void* owner);

    const CPendingWork m_pending;
    const std::weak_ptr<CObtainerListener> m_listener;
    const char* const m_logTag;
    HlsHandle m_handle = nullptr;
    std::atomic<bool> m_stopped = false;
    std::shared_ptr<CHlsTransfer> m_self; ///< The transfer thread's own while that runs.
};

} // namespace Zarvo::QMCommon
