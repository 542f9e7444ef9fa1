// The requests that reach a player through the task pool.
#pragma once

#include "playercomponent/player/Player.h"
#include "playercomponent/task/Task.h"

namespace Zarvo::QMCommon {

/// The source of a task's result.
enum class TaskType : int { Play = 0, Stop = 1, Pause = 2, Resume = 3, Seek = 4 };

/// Keeps its player alive, and is queued under the player's address or path.
class PlayerTask : public Task {
public:
    PlayerTask(std::shared_ptr<Player> player, TaskType type, bool notify = true);

    /// Only a file player's result is reported; a stream speaks through its notices.
    void execute() override;
    /// A seek replaces the same player's earlier ones.
    bool replaces(const Task& queued) const override;

    TaskType getType() const { return m_type; }
    const char* getName() const;

private:
    virtual int executeInside(Player& player) = 0;

    const std::shared_ptr<Player> m_player;
    const TaskType m_type;
    const bool m_notify;
};

class PlayTask : public PlayerTask {
public:
    explicit PlayTask(std::shared_ptr<Player> player) : PlayerTask(std::move(player), TaskType::Play) {}

private:
    int executeInside(Player& player) override;
};

class StopTask : public PlayerTask {
public:
    StopTask(std::shared_ptr<Player> player, bool notify) : PlayerTask(std::move(player), TaskType::Stop, notify) {}

private:
    int executeInside(Player& player) override;
};

/// With `byComponent` the stream alone pauses, and the picture plays on.
class PauseTask : public PlayerTask {
public:
    PauseTask(std::shared_ptr<Player> player, bool byComponent)
        : PlayerTask(std::move(player), TaskType::Pause), m_byComponent(byComponent)
    {
    }

private:
    int executeInside(Player& player) override { return m_byComponent ? player.pauseStream() : player.pause(); }

    const bool m_byComponent;
};

class ResumeTask : public PlayerTask {
public:
    ResumeTask(std::shared_ptr<Player> player, bool byComponent)
        : PlayerTask(std::move(player), TaskType::Resume), m_byComponent(byComponent)
    {
    }

private:
    int executeInside(Player& player) override { return m_byComponent ? player.resumeStream() : player.resume(); }

    const bool m_byComponent;
};

class SeekTask : public PlayerTask {
public:
    SeekTask(std::shared_ptr<Player> player, int seconds)
        : PlayerTask(std::move(player), TaskType::Seek), m_seconds(seconds)
    {
    }

private:
    int executeInside(Player& player) override;

    const int m_seconds;
};

} // namespace Zarvo::QMCommon
