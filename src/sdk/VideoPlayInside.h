#pragma once

#include "playercomponent/player/WinPlayerManager.h"
#include "sdk/Facade.h"
#include "sdk/ListenerSlot.h"
#include "sdk/OpenApiThread.h"
#include "zavirezer/Listeners.h"

#include <mutex>
#include <optional>

/// What stands behind a ZAVireZER_VideoPlay: it starts the workers, hands their answers to the window's player manager,
/// and passes the player's events on to the application. Any thread may call it, and so may the listener.
class ZAVireZER_VideoPlay_Inside final : public std::enable_shared_from_this<ZAVireZER_VideoPlay_Inside>,
                                         private Zarvo::QMCommon::IWinPlayerListener {
public:
    /// `earlier`, if any, is the ended one that this replaces. Its listener may still be in the call that replaces it,
    /// so the two share the way into the listener.
    explicit ZAVireZER_VideoPlay_Inside(const ZAVireZER_VideoPlay_Inside* earlier);
    ~ZAVireZER_VideoPlay_Inside() override;

    /// Once, before the object is shared.
    int initVideoPlay(int index, void* hWnd);
    /// Final: every operation fails afterwards. Each call waits for a listener that is running on another thread.
    void uninitVideoPlay();

    void setPlayerListener(ZAVireZER_PlayerListener* listener);
    ZAVireZER_PlayerListener* getPlayerListener() const;

    int playRtspReal(const char* token, const char* deviceId, int channel, int streamType);
    int playRtspPlaybackByFileName(const char* token, const char* deviceId, const char* fileName);
    int playRtspPlaybackByUtcTime(const char* token, const char* deviceId, int channel, long beginTime, long endTime);
    int playCloud(const char* token, const char* deviceId, long long recordId);
    int playFile(const char* filePath);

    /// `operation` is the name under which the application asked.
    int stop(const char* operation);
    int pause();
    int resume();
    int seek(long seekTime);

    int playAudio();
    int stopAudio();
    int snapShot(const char* picturePath);
    int startRecord(const char* recordPath);
    int stopRecord();

private:
    using Ticket = Zarvo::Sdk::Ticket;
    using ListenerSlot = Zarvo::Sdk::TListenerSlot<ZAVireZER_PlayerListener>;
    using Describe = std::string (*)(const Zarvo::Sdk::Source&);

    bool enter(const char* operation) const;
    bool enterPlay(const char* operation, bool argumentsGiven) const;
    int control(const char* operation, const char* managerCall, const std::function<void()>& call);
    /// Passes a pause, resume or seek on to the player, and keeps it for a play that has no player yet.
    int steer(const char* operation, const char* managerCall, const std::function<void()>& call,
              const std::function<void()>& hold);
    void applyHeldCalls();
    int command(const char* operation, const char* managerCall, const std::function<int()>& call);

    Zarvo::Sdk::Order newOrder(const char* operation, const char* token, const char* deviceId, Describe describe);
    void doPlay(const char* operation, Ticket ticket, const std::string& description);
    void reportFailure(Ticket ticket, const std::string& step, const std::string& code);

    void onPlayerResult(int code, int resultSource) override;
    void onResolutionChanged(int width, int height) override;
    void onFrameLost() override;
    void onPlayBegan() override;
    void onRecordStop(int error) override;
    void onReceiveData(int length) override;
    void onPlayFinished() override;
    void onFileTime(int beginTime, int endTime) override;
    void onPlayTime(int time) override;
    void onNetworkDisconnected() override;
    void onBadFile() override;
    void forward(const char* name, void (ZAVireZER_PlayerListener::*event)(int));
    void notify(std::function<void(ZAVireZER_PlayerListener&)> event);

    int m_index = -1;
    void* m_window = nullptr;
    std::atomic<bool> m_isOpen = false;
    const std::shared_ptr<ListenerSlot> m_listener;

    std::atomic<Ticket> m_latestTicket = 0;
    /// Makes one step of checking a ticket and starting its player, so that no stop comes between them.
    std::mutex m_startMutex;

    /// What the application asked of a play while the open API was still being asked for it, under m_startMutex. A
    /// seek ends a pause, so only the last seek and the pause or resume after it count.
    struct HeldCalls {
        std::optional<long> seekTo;
        bool paused = false;
    };
    /// The ticket of the order that has no player yet, or 0.
    Ticket m_waitingTicket = 0;
    HeldCalls m_held;
    Zarvo::QMCommon::WinPlayerManager m_manager;
};
