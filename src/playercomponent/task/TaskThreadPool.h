#pragma once

#include "playercomponent/task/TaskThread.h"

#include <functional>
#include <vector>

namespace Zarvo::QMCommon {

struct TaskPoolLimits {
    size_t permanentWorkers = 4;
    size_t maxWorkers = 64;
    /// After this long without a task a camera loses its worker, and a worker beyond the permanent ones ends with its
    /// last camera.
    std::chrono::milliseconds idleLimit{15000};
    std::chrono::milliseconds checkInterval{1000};
};

/// Runs tasks, giving each camera a worker to itself while there are enough. Its own thread retires the idle ones.
/// Any thread may call it, also a task.
class CTaskThreadPool : public Infra::CThread {
public:
    /// The process's pool, which is never destroyed.
    static CTaskThreadPool& instance();

    explicit CTaskThreadPool(const TaskPoolLimits& limits = {}, const char* name = "Task Thread Pool");
    ~CTaskThreadPool() override;

    void addTask(std::unique_ptr<Task> task);
    size_t workerCount() const;

private:
    using Workers = std::vector<std::unique_ptr<TaskThread>>;

    void threadProc() override;
    TaskThread& workerFor(const std::string& cameraKey);
    Workers takeIdleWorkers();

    const TaskPoolLimits m_limits;

    mutable std::mutex m_mutex; ///< Taken before a worker's.
    std::condition_variable m_ended;
    Workers m_workers; ///< Oldest first, so the permanent ones lead.
    bool m_ending = false;
};

/// Hands work to the process's pool, after the camera's tasks so far: whatever waits for a callback or calls the
/// application, when the caller may be in a listener or hold a lock.
void runOnWorker(std::string cameraKey, std::function<void()> work);

/// The same for work that belongs to no camera, as the end of a stream or a talk's failure: it runs on a pool of its
/// own, beside the cameras' tasks and beside other such work, which it never waits behind for long.
void runDeferred(std::function<void()> work);

} // namespace Zarvo::QMCommon
