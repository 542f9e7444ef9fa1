#include "playercomponent/task/TaskThreadPool.h"

#include "infra/Immortal.h"

#include <algorithm>
#include <atomic>

namespace Zarvo::QMCommon {

namespace {

class FunctionTask : public Task {
public:
    FunctionTask(std::string cameraKey, std::function<void()> work)
        : Task(std::move(cameraKey)), m_work(std::move(work))
    {
    }

    void execute() override { m_work(); }

private:
    const std::function<void()> m_work;
};

} // namespace

CTaskThreadPool& CTaskThreadPool::instance()
{
    return Infra::immortal<CTaskThreadPool>();
}

CTaskThreadPool::CTaskThreadPool(const TaskPoolLimits& limits, const char* name) : CThread(name), m_limits(limits)
{
    while (m_workers.size() < m_limits.permanentWorkers)
        m_workers.push_back(std::make_unique<TaskThread>());
    CreateThread();
}

CTaskThreadPool::~CTaskThreadPool()
{
    std::unique_lock lock(m_mutex);
    m_ending = true;
    m_ended.notify_one();
    lock.unlock();
    stopAndWait();
}

void CTaskThreadPool::addTask(std::unique_ptr<Task> task)
{
    const std::lock_guard lock(m_mutex);
    TaskThread& worker = workerFor(task->cameraKey());
    worker.addTask(std::move(task));
}

size_t CTaskThreadPool::workerCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_workers.size();
}

void CTaskThreadPool::threadProc()
{
    std::unique_lock lock(m_mutex);
    while (!m_ended.wait_for(lock, m_limits.checkInterval, [this] { return m_ending; })) {
        Workers retired = takeIdleWorkers();
        lock.unlock();
        retired.clear();
        lock.lock();
    }
}

TaskThread& CTaskThreadPool::workerFor(const std::string& cameraKey)
{
    for (const auto& worker : m_workers) {
        if (worker->serves(cameraKey))
            return *worker;
    }
    const auto lightest = std::ranges::min_element(m_workers, {}, &TaskThread::load);
    if (lightest != m_workers.end() && ((*lightest)->load() == 0 || m_workers.size() >= m_limits.maxWorkers))
        return **lightest;
    return *m_workers.emplace_back(std::make_unique<TaskThread>());
}

CTaskThreadPool::Workers CTaskThreadPool::takeIdleWorkers()
{
    const auto longAgo = TaskThread::Clock::now() - m_limits.idleLimit;
    Workers idle;
    for (size_t i = 0; i < m_workers.size(); ++i) {
        m_workers[i]->forgetCamerasIdleSince(longAgo);
        if (i >= m_limits.permanentWorkers && m_workers[i]->load() == 0)
            idle.push_back(std::move(m_workers[i]));
    }
    std::erase(m_workers, nullptr);
    return idle;
}

void runOnWorker(std::string cameraKey, std::function<void()> work)
{
    CTaskThreadPool::instance().addTask(std::make_unique<FunctionTask>(std::move(cameraKey), std::move(work)));
}

void runDeferred(std::function<void()> work)
{
    // Jobs take the workers in turn, so that one that waits long holds up only every fourth after it.
    constexpr size_t kWorkers = 4;
    struct Deferred {
        CTaskThreadPool pool{{.permanentWorkers = 0, .maxWorkers = kWorkers}, "Deferred Work Pool"};
        std::atomic<size_t> next = 0;
    };
    Deferred& deferred = Infra::immortal<Deferred>();
    const std::string key = "deferred " + std::to_string(deferred.next++ % kWorkers);
    deferred.pool.addTask(std::make_unique<FunctionTask>(key, std::move(work)));
}

} // namespace Zarvo::QMCommon
