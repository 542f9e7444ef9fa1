#include "playercomponent/task/TaskThread.h"

namespace Zarvo::QMCommon {

TaskThread::TaskThread() : CThread("Phone Task Thread")
{
    CreateThread();
}

TaskThread::~TaskThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_one();
    stopAndWait();
}

void TaskThread::addTask(std::unique_ptr<Task> task)
{
    const std::lock_guard lock(m_mutex);
    Camera& camera = m_cameras[task->cameraKey()];
    camera.tasks.remove_if([&](const auto& queued) { return task->replaces(*queued); });
    camera.tasks.push_back(std::move(task));
    camera.idleSince = Clock::time_point::max();
    m_changed.notify_one();
}

bool TaskThread::serves(const std::string& cameraKey) const
{
    const std::lock_guard lock(m_mutex);
    return m_cameras.contains(cameraKey);
}

size_t TaskThread::load() const
{
    const std::lock_guard lock(m_mutex);
    return m_cameras.size();
}

void TaskThread::forgetCamerasIdleSince(Clock::time_point time)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_cameras, [&](const auto& entry) { return entry.second.idleSince <= time; });
}

void TaskThread::threadProc()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        Camera* const camera = nextInTurn();
        if (!camera) {
            m_changed.wait(lock);
            continue;
        }
        std::unique_ptr<Task> task = std::move(camera->tasks.front());
        camera->tasks.pop_front();
        lock.unlock();
        task->execute();
        task.reset(); // A player that ends with it may add tasks.
        lock.lock();
        if (camera->tasks.empty())
            camera->idleSince = Clock::now();
    }
}

TaskThread::Camera* TaskThread::nextInTurn()
{
    auto entry = m_cameras.upper_bound(m_lastServed);
    for (size_t seen = 0; seen < m_cameras.size(); ++seen, ++entry) {
        if (entry == m_cameras.end())
            entry = m_cameras.begin();
        if (!entry->second.tasks.empty()) {
            m_lastServed = entry->first;
            return &entry->second;
        }
    }
    return nullptr;
}

} // namespace Zarvo::QMCommon
