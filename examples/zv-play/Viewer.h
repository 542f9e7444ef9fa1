#pragma once

#include "Console.h"
#include "Window.h"

#include <zavirezer/VideoPlay.h>

#include <atomic>

enum class Road { Live, DeviceRecording, Cloud, File };

struct ViewerOptions {
    std::string snapshot;
    std::string record;
    double seconds = 0;
    bool mute = false;
};

/// A player in a window, and the keys that control it. The kit calls the listener's operations on its own threads.
class Viewer : private ZAVireZER_PlayerListener {
public:
    static constexpr const char* kKeys =
        "Keys: space pause, left and right seek by 5 s, s snapshot, r record, m mute, q quit.";

    Viewer(Road road, ViewerOptions options);

    ZAVireZER_VideoPlay& player() { return m_player; }

    /// Serves the window until the play ends. Throws when it fails.
    void run();

private:
    void onPlayerResult(int index, std::string code, int resultSource) override;
    void onResolutionChanged(int index, int width, int height) override;
    void onPlayBegan(int index) override;
    void onReceiveData(int, int) override {}
    void onPlayFinished(int index) override;
    void onPlayTime(int, int) override {}
    void onBadFile(int index) override;

    void onStreamBegins();
    void tick();
    void onKey(xcb_keysym_t key);
    void togglePause();
    void seekBy(int seconds);
    bool takeSnapshot(const std::string& path);
    bool startRecording(const std::string& path);
    void stopRecording();

    const Road m_road;
    const ViewerOptions m_options;
    Outcome m_outcome;
    std::atomic<bool> m_streamBegan = false;
    std::atomic<bool> m_pictureShown = false;
    std::atomic<bool> m_muted;
    std::atomic<bool> m_recording = false;

    // The main thread's own.
    bool m_paused = false;
    std::chrono::duration<double> m_position{};
    std::chrono::steady_clock::time_point m_lastTick = std::chrono::steady_clock::now();

    Window m_window;
    ZAVireZER_VideoPlay m_player; ///< Last, so that the events end before anything that they use.
};
