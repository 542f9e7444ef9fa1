#pragma once

#include "infra/Thread.h"
#include "playercomponent/task/Task.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <map>

namespace Zarvo::QMCommon {

/// A worker of the task pool. Its cameras take turns, one task each. Any thread may call it.
class TaskThread : public Infra::CThread {
public:
    using Clock = std::chrono::steady_clock;

    TaskThread();
    /// Waits for the running task and drops the queued ones.
    ~TaskThread() override;

    void addTask(std::unique_ptr<Task> task);
    bool serves(const std::string& cameraKey) const;
    /// The number of its cameras.
    size_t load() const;
    /// Gives up the cameras that have had no task, queued or running, since `time`.
    void forgetCamerasIdleSince(Clock::time_point time);

private:
    struct Camera {
        std::list<std::unique_ptr<Task>> tasks;
        Clock::time_point idleSince; ///< The end of time while it has work.
    };

    void threadProc() override;
    Camera* nextInTurn();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Camera> m_cameras;
    std::string m_lastServed;
    bool m_ending = false;
};

} // namespace Zarvo::QMCommon
