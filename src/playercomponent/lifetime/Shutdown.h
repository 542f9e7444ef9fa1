// The component's end. Its locks, tables and threads are never destroyed; they are brought to rest instead.
#pragma once

#include <memory>

namespace Zarvo::QMCommon {

/// Silences every listener gate, stops all plays, talks and downloads, finishes their files and flushes the log.
/// Nothing starts afterwards. It runs by itself when the process exits; any thread may call it earlier, and again.
void shutDown();
bool isShutDown();

/// Something that runs until it is stopped.
class IActivity {
public:
    virtual ~IActivity() = default;
    virtual void stopForShutdown() = 0;
};

/// Has `shutDown` stop the activity if it still exists then.
void registerActivity(std::weak_ptr<IActivity> activity);

/// While one exists, `shutDown` waits (a few seconds at most) before it lets the process tear down the libraries that
/// the work may be using.
class CPendingWork {
public:
    CPendingWork();
    ~CPendingWork();
    CPendingWork(const CPendingWork&) = delete;
    CPendingWork& operator=(const CPendingWork&) = delete;
};

} // namespace Zarvo::QMCommon
