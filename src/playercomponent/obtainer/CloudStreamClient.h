#pragma once

#include "playercomponent/camera/Camera.h"
#include "playercomponent/obtainer/HlsTransfer.h"

#include <mutex>

namespace Zarvo::QMCommon {

/// Steers the transfer of the cloud player. Any thread may call it, and nothing waits for the listener.
/// Results are kSucceeded or kFailed.
class HLSClient {
public:
    ~HLSClient();

    /// Before a start, from the player's tasks. The camera outlives the client.
    void init(const CCloudCamera& camera, std::weak_ptr<CObtainerListener> listener);

    int startDownByTime(int beginTime, int seekTime);
    /// Ends a pause. Without a transfer it starts one at that time.
    int seekStream(int seconds);
    int pauseStream();
    int resumeStream();
    int closeStream();

    /// For the listener's calls only, since the transfer's thread changes the text.
    std::string errorText() const;
    /// Seconds; 0 without a transfer.
    int duration() const;

private:
    std::shared_ptr<CHlsTransfer> transfer() const;
    std::shared_ptr<CHlsTransfer> exchangeTransfer(std::shared_ptr<CHlsTransfer> transfer);
    int steer(int (*operation)(HlsHandle), const char* failure);

    const CCloudCamera* m_camera = nullptr;
    std::weak_ptr<CObtainerListener> m_listener;

    mutable std::mutex m_mutex;
    std::shared_ptr<CHlsTransfer> m_transfer;
};

} // namespace Zarvo::QMCommon
