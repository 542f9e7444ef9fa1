/*
 * Checks how the pool shares its workers among cameras, in which order their jobs run, when
 * workers retire, and that deferred work stays apart from both. The tests tell workers by their
 * thread ids, and they hold a worker busy with a job that waits for the released flag. Setting
 * that flag lets the held jobs go on.
 */
#include "Fixtures.h"
#include "platform/Thread.h"
#include "playercomponent/task/TaskThreadPool.h"

namespace Zarvo::QMCommon {
namespace {

using testing::ElementsAre;

struct TaskPool : testing::Test {
    struct Job : Task {
        Job(const std::string& camera, std::function<void()> work) : Task(camera), work(std::move(work)) {}
        void execute() override { work(); }
        std::function<void()> work;
    };

    void add(const std::string& camera, std::function<void()> work)
    {
        pool->addTask(std::make_unique<Job>(camera, std::move(work)));
    }

    // Returns only once the job runs, so the worker is surely taken and not merely about to be.
    void block(const std::string& camera)
    {
        add(camera, [this] {
            events.note("blocked");
            EXPECT_TRUE(released.waitFor(true));
        });
        ASSERT_TRUE(events.await("blocked"));
    }

    // Runs a job for the camera and gives the id of the thread that ran it. Zero stands for not
    // run yet.
    int workerOf(const std::string& camera)
    {
        Watched<int> id;
        add(camera, [&] { id.set(Platform::currentThreadId()); });
        EXPECT_TRUE(id.waitUntil([](int value) { return value != 0; }));
        return id.get();
    }

    Events events;
    Watched<bool> released;
    // Declared last and so destroyed first, while the events and the flag that its jobs use still
    // exist.
    std::optional<CTaskThreadPool> pool;
};

TEST_F(TaskPool, GivesEachCameraAWorkerAndThenSharesTheLightest)
{
    // The idle limit of an hour keeps workers from retiring in the middle of the count.
    pool.emplace(TaskPoolLimits{.permanentWorkers = 2, .maxWorkers = 3, .idleLimit = 1h});
    const int a = workerOf("a"), b = workerOf("b");
    EXPECT_EQ(pool->workerCount(), 2u);
    const int c = workerOf("c");
    EXPECT_EQ((std::set{a, b, c}).size(), 3u);
    // With a, b and c on one worker each, d goes to the first of the equals. That worker then has
    // two cameras, so e goes to the second.
    EXPECT_EQ(workerOf("d"), a);
    EXPECT_EQ(workerOf("e"), b);
    EXPECT_EQ(workerOf("b"), b);
    EXPECT_EQ(pool->workerCount(), 3u);
}

TEST_F(TaskPool, CamerasOfOneWorkerTakeTurnsAndKeepTheirOrder)
{
    pool.emplace(TaskPoolLimits{.permanentWorkers = 1, .maxWorkers = 1});
    // Holds the only worker until all five jobs are queued; otherwise a1 could run before b1 was
    // there to take its turn.
    block("z");
    for (const std::string name : {"a1", "a2", "a3", "b1", "b2"})
        add(name.substr(0, 1), [this, name] { events.note("run " + name); });
    released.set(true);
    ASSERT_TRUE(events.await("run", 5));
    EXPECT_THAT(events.all("run"), ElementsAre("run a1", "run b1", "run a2", "run b2", "run a3"));
}

TEST_F(TaskPool, RetiresIdleWorkersAndCamerasButNoneWithWork)
{
    pool.emplace(TaskPoolLimits{.permanentWorkers = 1, .idleLimit = 300ms, .checkInterval = 5ms});
    const int permanent = workerOf("a");
    block("busy");
    add("busy", [this] { events.note("queued"); });
    workerOf("idle");
    // The permanent worker and the blocked one may stay; the one that served "idle" has to go.
    ASSERT_TRUE(eventually([&] { return pool->workerCount() <= 2; }));
    released.set(true);
    ASSERT_TRUE(events.await("queued"));
    ASSERT_TRUE(eventually([&] { return pool->workerCount() == 1; }));
    EXPECT_EQ(workerOf("new"), permanent) << "it still counts its old camera";
}

TEST_F(TaskPool, DeferredWorkNeitherWaitsBehindOtherSuchWorkNorTakesACamerasWorker)
{
    // The blocked camera and the stuck deferred job both hold a thread from here on, and each
    // later job must still find one.
    pool.emplace();
    block("camera");
    runDeferred([this] {
        events.note("stuck");
        EXPECT_TRUE(released.waitFor(true));
        events.note("unstuck");
    });
    ASSERT_TRUE(events.await("stuck"));
    runDeferred([this] { events.note("deferred"); });
    EXPECT_TRUE(events.await("deferred")) << "a stop that waits long holds up no other";
    add("another camera", [this] { events.note("camera's own"); });
    EXPECT_TRUE(events.await("camera's own"));
    released.set(true);
    // What it waits on belongs to the test, so the test outlives the wait.
    EXPECT_TRUE(events.await("unstuck"));
}

} // namespace
} // namespace Zarvo::QMCommon
