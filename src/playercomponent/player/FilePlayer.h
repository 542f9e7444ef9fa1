#pragma once

#include "playercomponent/player/Player.h"

namespace Zarvo::QMCommon {

/// Plays a local file. Its port exists from `play` to `stop` or the file's end. Threads: as for Player.
class FilePlayer : public Player {
public:
    explicit FilePlayer(std::unique_ptr<CFileCamera> camera) : Player(std::move(camera)) {}
    ~FilePlayer() override;

    PlayerType getPlayerType() const override { return PlayerType::File; }
    void attachWindow(void* window) override;
    void detachWindow() override;
    int play() override;
    int stop() override;
    /// MP4 files only. Ends a pause.
    int seek(int seconds) override;
    /// The library does not hand out a file's frames.
    int startRecord(const char*, RecorderType) override { return kFailed; }

private:
    static void onFileTimeKnown(int port, int64_t begin, int64_t end, void* user);
    static void onIndexReady(int port, void* user);
    static void onFileEnd(int port, void* user);

    std::optional<int> playTimeOf(const Play::DisplayInfo& info) const override;

    const CFileCamera& camera() const { return static_cast<const CFileCamera&>(getCamera()); }
    static std::shared_ptr<FilePlayer> fileOf(void* user);
    /// Null removes them.
    static void setCallbacks(int port, void* user);
    bool startPlaying(int port);
    void reportFileTime(int begin, int end);

    std::atomic<int> m_totalTime = 0; ///< Seconds.
};

} // namespace Zarvo::QMCommon
