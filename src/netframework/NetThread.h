#pragma once

namespace Zarvo::NetFramework {

/// The threads that run the process's one reactor. They are started once and last until the process ends. Whatever
/// handlers register or send before that waits for them. Any thread may call this.
class CNetThread {
public:
    /// 0 once the pool runs, also when it ran already; -1 on failure, after which a later call tries again.
    static int CreateThreadPool(unsigned threadNum, bool withFileThreads);

    /// The size of the pool: the request, rounded up to a multiple of the processors, and a thread for each receive
    /// handler.
    static unsigned ThreadCount(unsigned threadNum, unsigned processors);
    static unsigned RecvHandlerCount(unsigned processors);
};

/// Starts the reactor unless it runs already. 0 or -1.
int StartThreadPool(int threadNum, bool withFileThreads = false);

} // namespace Zarvo::NetFramework
