#pragma once

#include "playercomponent/Result.h"
#include "playercomponent/camera/Camera.h"
#include "playercomponent/lifetime/CallbackToken.h"
#include "playercomponent/player/PlayerListener.h"
#include "playercomponent/recorder/Recorder.h"
#include "zvplay/ZvPlay.h"

#include <optional>

namespace Zarvo::QMCommon {

enum class PlayerType : int { Live = 0, Playback = 1, File = 2 };
enum class PlayerState : int { Playing = 0, Stopped = 1, Paused = 2, Opening = 3, Failed = 4, Seeked = 5 };

/// What all players share: a port of the player library bound to a window, the state, the events about the picture,
/// sound, snapshots, recording, zoom and fish-eye. It is owned by shared pointers, and each callback holds one.
///
/// `play`, `stop`, `seek`, `pause` and `resume` belong to the player's tasks, since they may call the listener or wait
/// for a callback. The other operations do neither, and any thread may call them. An int is kSucceeded or kFailed.
class Player : public std::enable_shared_from_this<Player> {
public:
    explicit Player(std::unique_ptr<CCamera> camera);
    virtual ~Player();

    virtual PlayerType getPlayerType() const = 0;
    bool isStreamPlayer() const { return getPlayerType() != PlayerType::File; }
    const CCamera& getCamera() const { return *m_camera; }
    std::string describe() const;

    void setListener(std::shared_ptr<IPlayerListener> listener);
    std::shared_ptr<IPlayerListener> getListener() const;
    void clearListener() { setListener(nullptr); }

    /// Calls the listener, if there is one. The caller holds no lock.
    template <class... Args>
    void notify(void (IPlayerListener::*event)(Args...), Args... args) const
    {
        if (const auto listener = getListener())
            (*listener.*event)(args...);
    }

    void setState(PlayerState state) { m_state = state; }
    PlayerState getState() const { return m_state; }
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }
    void setPlayParam(int value) { m_dataReceived = value != 0; }
    void setUserData(void* data) { m_userData = data; }
    void* getUserData() const { return m_userData; }
    void setExtraFlag(bool flag) { m_extraFlag = flag; }

    // The window: PlayerWindow.cpp
    virtual void attachWindow(void* window);
    /// Also finishes a recording. The player raises no more events about its stream or its picture.
    virtual void detachWindow();
    void showWindow(bool show);
    void changeWindow(void* window);
    void onViewSizeChange(int width, int height);
    void refresh();
    void cleanScreen();
    bool addWindow(void* /*window*/) { return true; }
    bool removeWindow(void* /*window*/) { return true; }
    void setWindowValue(void* window, int value);
    int getWindowValue(void* window);

    // Playing: Player.cpp
    virtual int play() = 0;
    virtual int stop() = 0;
    virtual int seek(int /*seconds*/) { return kSucceeded; }
    virtual int pause();
    virtual int resume();
    /// These two leave the picture alone. A file has no stream to steer.
    virtual int pauseStream() { return kFailed; }
    virtual int resumeStream() { return kFailed; }
    /// The library's answer; kSucceeded when stopped.
    int step();
    void replay();
    int setSpeed(float speed);
    float getSpeed() const { return m_speed; }
    void resetBuffer();
    int getPlayTime() const { return m_playTime; }
    bool isPlayBegan() const { return m_playBegan; }
    int playAudio();
    int stopAudio();
    int snapPic(const char* path);

    // Recording: PlayerRecording.cpp
    /// Finishes a running recording first.
    virtual int startRecord(const char* path, RecorderType type);
    int setRecordKey(std::string_view aesKey);
    int stopRecord();
    bool isRecording() const { return recorder() != nullptr; }

    // Zoom, pan and fish-eye: PlayerView.cpp. The three getters answer -1 when stopped.
    /// Pulls the picture back over the window's edges. False when it had been dragged far to the side.
    bool fixTranslate();
    /// At the start of a drag: notes whether the picture stands at its edge. False unless it is zoomed in.
    bool checkTranslateEdge();
    void translate(float dx, float dy);
    float getTranslateX() const;
    float getTranslateY() const;
    void scale(float factor);
    float getScale() const;
    void setMaxScale(float scale) { m_maxScale = scale; }
    int resetScale();
    bool enableFishEye();
    void disableFishEye();
    bool fishEyeBegin(float x, float y);
    bool fishEyeDoing(float x, float y);
    bool fishEyeEnd();

protected:
    static constexpr const char* kTag = "Player";

    /// The player behind a callback of the library, unless it has left that port or its window.
    static std::shared_ptr<Player> playerOf(int port, void* user);
    static void onDisplayInfo(int port, const Play::DisplayInfo* info, void* user);
    static void onFishEyeInfo(int port, const Play::FishEyeInfo* info, void* user);

    /// On the library's thread, after each picture.
    virtual void onPlayerBufferInfo(int /*bufferedBytes*/) {}
    /// On the library's thread, after each picture or piece of sound.
    virtual void onPlayed() {}
    /// Seconds, or nothing when the picture tells no time.
    virtual std::optional<int> playTimeOf(const Play::DisplayInfo& info) const;
    void reportPlayTime(int time);

    void* callbackUser() { return m_token.bind(weak_from_this()); }
    /// No port while stopped, so that the library refuses the call.
    int activePort() const { return m_state == PlayerState::Stopped ? Play::kNoPort : m_port.load(); }
    bool changeState(PlayerState from, PlayerState to) { return m_state.compare_exchange_strong(from, to); }
    /// The key is in place before the first block.
    int startRecordWithKey(const char* path, RecorderType type, std::string_view aesKey);

    std::mutex m_portLock; ///< Held to change the port or the window, never while waiting for a callback.
    std::atomic<int> m_port = Play::kNoPort;
    void* m_window = nullptr;
    std::atomic<bool> m_inUse = false; ///< From `attachWindow`, even a failed one, to `detachWindow`.

    std::atomic<float> m_speed = 1;
    std::atomic<bool> m_playBegan = false;
    std::atomic<bool> m_finishReported = false;
    std::atomic<bool> m_dataReceived = false;

private:
    enum class RecordEnd : int { Stopped = 0, WriteFailed = 1 };

    struct Point {
        float x = 0;
        float y = 0;
    };

    static void onDecodedData(int port, const uint8_t* data, int length, void* user);

    bool openStream(int port) const;
    bool startPort(int port, void* window);
    void reportPictureSize(int width, int height);
    int setPaused(bool paused);
    std::shared_ptr<Record::IRecorder> recorder() const;
    /// Does nothing unless `recorder` is the running one.
    int stopRecordInside(const std::shared_ptr<Record::IRecorder>& recorder, RecordEnd end);

    const std::unique_ptr<CCamera> m_camera;
    TCallbackToken<Player> m_token;

    std::atomic<PlayerState> m_state = PlayerState::Stopped;
    std::atomic<bool> m_active = false;
    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_extraFlag = true;
    std::atomic<void*> m_userData = nullptr;
    std::atomic<int> m_playTime = 0;
    std::atomic<int> m_width = 0;
    std::atomic<int> m_height = 0;

    mutable std::mutex m_listenerLock;
    std::shared_ptr<IPlayerListener> m_listener;

    mutable std::mutex m_recorderLock;
    std::shared_ptr<Record::IRecorder> m_recorder;

    std::atomic<float> m_maxScale = 8;
    std::atomic<bool> m_atTranslateEdge = false;
    std::mutex m_viewLock;
    std::map<void*, int> m_windowValues;
    Play::FishEyeInfo m_fishEye;
    bool m_fishEyeCapable = false;
    bool m_fishEyeEnabled = false;
    Point m_fishEyePoint;
};

} // namespace Zarvo::QMCommon
