#pragma once

#include "playercomponent/obtainer/CloudStreamClient.h"
#include "playercomponent/player/StreamPlaybackPlayer.h"

#include <condition_variable>

namespace Zarvo::QMCommon {

/// Plays a cloud recording over HLS. Threads: as for Player.
class CZVCloudPlayer : public StreamPlaybackPlayer {
public:
    explicit CZVCloudPlayer(std::unique_ptr<CCloudCamera> camera) : StreamPlaybackPlayer(std::move(camera)) {}

    void detachWindow() override;
    /// Begins after a second.
    int seek(int seconds) override;
    int pauseStream() override;
    int resumeStream() override;
    int startRecord(const char* path, RecorderType type) override;

private:
    int getStream() override;
    int closeStream() override { return m_client.closeStream(); }
    int failureCode() const override { return HLS_DOWNLOAD_FAILD; }
    bool mayHoldBack() const override;
    void onMessage(int code) override;
    std::optional<int> playTimeOf(const Play::DisplayInfo& info) const override;

    const CCloudCamera& camera() const { return static_cast<const CCloudCamera&>(getCamera()); }
    /// Empty for a recording in the clear; nothing when the key is needed but missing.
    std::optional<std::string> aesKey() const;
    void onBegin();
    void sendResult(HlsNotice notice) const;

    HLSClient m_client;
    std::condition_variable m_detached; ///< Goes with the port lock.
};

} // namespace Zarvo::QMCommon
