#include "playercomponent/lifetime/Shutdown.h"

#include "infra/Immortal.h"
#include "platform/Thread.h"
#include "playercomponent/lifetime/ListenerGate.h"
#include "playercomponent/log/Log.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Zarvo::QMCommon {

namespace {

constexpr std::chrono::seconds kPatience(3);

std::atomic<bool> isKitInUse = false;

struct Process {
    Process()
    {
        // A thread uses OpenSSL up to its very end, so OpenSSL must not tear itself down at exit. If the application
        // has started it already, its exit handler at least runs after ours has stopped the transfers.
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT, nullptr);
        std::atexit(shutDown);
        isKitInUse = true;
    }

    std::atomic<bool> isShutDown = false;

    std::mutex mutex;
    std::condition_variable workEnded;
    std::vector<std::weak_ptr<IActivity>> activities;
    int pendingWork = 0;
};

Process& process()
{
    return Infra::immortal<Process>();
}

/// The exit handler alone comes too late for a static listener that was made after it. A thread's own objects end
/// before any static one, so the main thread's exit is heard first through this.
struct MainThreadWatch {
    ~MainThreadWatch()
    {
        if (isKitInUse)
            shutDown();
    }
};

[[gnu::constructor]] void watchMainThread()
{
    if (Platform::currentThreadId() == ::getpid()) {
        thread_local const MainThreadWatch watch;
    }
}

std::vector<std::weak_ptr<IActivity>> takeActivities()
{
    const std::lock_guard lock(process().mutex);
    return std::move(process().activities);
}

} // namespace

void shutDown()
{
    if (!process().isShutDown.exchange(true)) {
        CListenerGate::closeAll();
        for (const std::weak_ptr<IActivity>& entry : takeActivities()) {
            if (const auto activity = entry.lock())
                activity->stopForShutdown();
        }
        std::unique_lock lock(process().mutex);
        process().workEnded.wait_for(lock, kPatience, [] { return process().pendingWork == 0; });
    }
    flushLog();
}

bool isShutDown()
{
    return process().isShutDown;
}

void registerActivity(std::weak_ptr<IActivity> activity)
{
    const std::lock_guard lock(process().mutex);
    std::erase_if(process().activities, [](const auto& entry) { return entry.expired(); });
    process().activities.push_back(std::move(activity));
}

CPendingWork::CPendingWork()
{
    const std::lock_guard lock(process().mutex);
    ++process().pendingWork;
}

CPendingWork::~CPendingWork()
{
    const std::lock_guard lock(process().mutex);
    if (--process().pendingWork == 0)
        process().workEnded.notify_all();
}

} // namespace Zarvo::QMCommon
