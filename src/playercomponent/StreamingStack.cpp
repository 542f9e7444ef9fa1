#include "playercomponent/StreamingStack.h"

#include "netframework/NetThread.h"
#include "streamapp/StreamAppComponents.h"

#include <mutex>

namespace Zarvo::QMCommon {

void startStreamingStack()
{
    constexpr int kReactorThreads = 4;
    static std::once_flag started;
    std::call_once(started, [] {
        NetFramework::StartThreadPool(kReactorThreads);
        StreamApp::InitStreamAppComponentLibrary();
    });
}

} // namespace Zarvo::QMCommon
