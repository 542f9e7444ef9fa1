/*
 * Turns calls for one window into work on its present player, under one mutex. The asynchronous
 * calls set the player's state or window at once and queue a task for the rest, while audio,
 * snapshots and recording run directly and return their result. Events come back through the
 * adapter's gate. Closing shuts that gate first, then queues the player's stop and bars new
 * players.
 */
#include "playercomponent/player/WinPlayerManager.h"

#include "playercomponent/camera/CameraFactory.h"
#include "playercomponent/player/PlayerFactory.h"
#include "playercomponent/player/WinPlayerListenerAdapter.h"
#include "playercomponent/task/PlayerTasks.h"
#include "playercomponent/task/TaskThreadPool.h"

#include <algorithm>
#include <limits>

namespace Zarvo::QMCommon {

/// What a WinPlayerManager holds. The shutdown shares it.
class PlayerManager : public IActivity {
public:
    /// Runs `operation` on the player under the lock; kFailed without one.
    template <class Operation>
    int withPlayer(Operation operation)
    {
        // Held while the operation runs, so the player cannot be replaced meanwhile. The operation
        // must not call withPlayer itself, as the mutex is not recursive.
        const std::lock_guard lock(mutex);
        if (!player)
            return kFailed;
        // An operation without a result counts as succeeded even if it returned early, as
        // pauseAsync's does for a stopped player.
        if constexpr (std::is_void_v<std::invoke_result_t<Operation, Player&>>) {
            operation(*player);
            return kSucceeded;
        } else {
            return std::invoke(operation, *player);
        }
    }

    template <class TaskClass, class... Args>
    void queue(Args... args)
    {
        CTaskThreadPool::instance().addTask(std::make_unique<TaskClass>(player, args...));
    }

    /// The window is free at once; the player ends after its queued tasks.
    void releasePlayer()
    {
        if (!player)
            return;
        player->detachWindow();
        player->changeWindow(nullptr);
        // Queued before the reset, since queue takes the player from the member.
        queue<StopTask>(/*notify=*/false);
        player.reset();
    }

    void stopForShutdown() override
    {
        const std::lock_guard lock(mutex);
        closed = true;
        releasePlayer();
    }

    const std::shared_ptr<WinPlayerListenerAdapter> adapter = std::make_shared<WinPlayerListenerAdapter>();

    std::mutex mutex; ///< Taken before any lock of the player.
    std::shared_ptr<Player> player;
    // Read when a player is created, so a change takes effect with the next one.
    int playParam = 0;
    // Taken up by playAsync and resumeAsync; setView alone changes nothing on a present player.
    void* window = nullptr;
    bool closed = false;
};

WinPlayerManager::WinPlayerManager() : m_impl(std::make_shared<PlayerManager>())
{
    registerActivity(m_impl);
}

WinPlayerManager::~WinPlayerManager()
{
    close();
}

void WinPlayerManager::createPlayer(const std::string& description)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->releasePlayer();
    // stopForShutdown takes the same mutex, so it either sets closed before this check or finds
    // the new player and releases it.
    if (m_impl->closed || isShutDown())
        return;
    m_impl->player =
        PlayerFactory::createPlayer(CCameraFactory::createCamera(description), m_impl->adapter, m_impl->playParam);
}

void WinPlayerManager::setWinPlayerListener(IWinPlayerListener* listener)
{
    m_impl->adapter->setTarget(listener);
}

void WinPlayerManager::setPlayParam(int value)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->playParam = value;
}

void WinPlayerManager::setView(void* window)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->window = window;
}

void WinPlayerManager::playAsync()
{
    m_impl->withPlayer([this](Player& player) {
        player.detachWindow();
        player.attachWindow(m_impl->window);
        // Set before the task is queued, or it could overwrite a state that the task has already
        // set.
        player.setState(PlayerState::Opening);
        m_impl->queue<PlayTask>();
    });
}

void WinPlayerManager::stopAsync()
{
    m_impl->withPlayer([this](Player& player) {
        // Detaching here also ends a cloud player's wait in seek, which would hold up the stop
        // queued behind it.
        player.detachWindow();
        m_impl->queue<StopTask>(/*notify=*/true);
    });
}

void WinPlayerManager::pauseAsync()
{
    m_impl->withPlayer([this](Player& player) {
        if (player.getState() == PlayerState::Stopped)
            return;
        player.setState(PlayerState::Paused);
        m_impl->queue<PauseTask>(/*byComponent=*/false);
    });
}

void WinPlayerManager::resumeAsync()
{
    m_impl->withPlayer([this](Player& player) {
        player.changeWindow(m_impl->window);
        if (player.getState() == PlayerState::Stopped)
            return;
        player.setState(PlayerState::Playing);
        m_impl->queue<ResumeTask>(/*byComponent=*/false);
    });
}

void WinPlayerManager::seekAsync(long seconds)
{
    using Limits = std::numeric_limits<int>;
    m_impl->withPlayer([&](Player& player) {
        // No notice would ever end a live stream's seek.
        if (player.getPlayerType() == PlayerType::Live)
            return;
        // Until the task sets Seeked, blocks from the old position are dropped and the end of its
        // data is ignored.
        player.setState(PlayerState::Opening);
        player.resetBuffer();
        // Where long is wider than int, 3000000000 becomes 2147483647 instead of a negative
        // position.
        m_impl->queue<SeekTask>(static_cast<int>(std::clamp<long>(seconds, Limits::min(), Limits::max())));
    });
}

int WinPlayerManager::playAudio()
{
    return m_impl->withPlayer(&Player::playAudio);
}

int WinPlayerManager::stopAudio()
{
    return m_impl->withPlayer(&Player::stopAudio);
}

int WinPlayerManager::snapPic(const char* path)
{
    return m_impl->withPlayer([&](Player& player) { return player.snapPic(path); });
}

int WinPlayerManager::startRecord(const char* path, RecorderType type)
{
    return m_impl->withPlayer([&](Player& player) { return player.startRecord(path, type); });
}

int WinPlayerManager::stopRecord()
{
    return m_impl->withPlayer(&Player::stopRecord);
}

void WinPlayerManager::post(std::function<void()> call)
{
    const auto adapter = m_impl->adapter; // The call may destroy this object.
    adapter->gate().post(std::move(call));
}

void WinPlayerManager::close()
{
    const auto impl = m_impl; // So may the call that is waited for.
    // Closed without the mutex held, because it waits for a running listener call, and that call
    // may need the mutex to use this manager.
    impl->adapter->gate().close();
    impl->stopForShutdown();
}

} // namespace Zarvo::QMCommon
