#include "playercomponent/task/PlayerTasks.h"

#include "platform/Thread.h"
#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

namespace {

struct TaskWords {
    const char* name;
    const char* verb;
};

constexpr TaskWords kTaskWords[] = {
    {"PLAY", "play"}, {"STOP", "stop"}, {"PAUSE", "pause"}, {"RESUME", "resume"}, {"SEEK", "seek"},
};

int markFailure(Player& player, int result)
{
    if (result != kSucceeded)
        player.setState(PlayerState::Failed);
    return result;
}

} // namespace

PlayerTask::PlayerTask(std::shared_ptr<Player> player, TaskType type, bool notify)
    : Task(player->getCamera().getSource()), m_player(std::move(player)), m_type(type), m_notify(notify)
{
}

void PlayerTask::execute()
{
    KIT_LOG(Debug, "Task", "execute %s. ThreadID:%d, %s.\r\n", kTaskWords[static_cast<int>(m_type)].verb,
            Platform::currentThreadId(), m_player->describe().c_str());
    const int result = executeInside(*m_player);
    if (m_notify && !m_player->isStreamPlayer())
        m_player->notify(&IPlayerListener::onPlayerResult, result, static_cast<int>(m_type));
}

bool PlayerTask::replaces(const Task& queued) const
{
    const auto* other = dynamic_cast<const PlayerTask*>(&queued);
    return m_type == TaskType::Seek && other && other->m_type == TaskType::Seek && other->m_player == m_player;
}

const char* PlayerTask::getName() const
{
    return kTaskWords[static_cast<int>(m_type)].name;
}

// Data and notices may come before `play` or `seek` returns, so the state is set ahead of them.

int PlayTask::executeInside(Player& player)
{
    player.setActive(true);
    player.setState(PlayerState::Playing);
    return markFailure(player, player.play());
}

int SeekTask::executeInside(Player& player)
{
    player.setState(PlayerState::Seeked);
    return markFailure(player, player.seek(m_seconds));
}

int StopTask::executeInside(Player& player)
{
    const int result = player.stop();
    player.setState(PlayerState::Stopped);
    return result;
}

} // namespace Zarvo::QMCommon
