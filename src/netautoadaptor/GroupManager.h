#pragma once

#include "infra/Thread.h"
#include "netautoadaptor/AdjustManager.h"

#include <condition_variable>

namespace Zarvo::NetAutoAdaptor {

/// The adjust managers of one uid, and the thread that carries out their requests one at a time. Any thread may call
/// it; CGroupManager adds and removes the members.
class CAdjustGroup final : private Infra::CThread {
public:
    CAdjustGroup() : CThread("NetAutoAdaptor") {}
    ~CAdjustGroup() override;

    void add(CAdjustManager* manager);
    /// Drops its pending request and waits for one that is being carried out.
    void remove(CAdjustManager* manager);
    size_t count() const;

    /// Replaces the manager's pending request. -1 for an increase that the algorithms do not admit.
    int request(CAdjustManager* manager, const AdjustRequest& request);
    /// Drops the pending increases. With ALG_SLOWRESUME, the later ones are at least this far apart.
    void setResumeDelay(uint64_t ms);
    void setFlags(int flags, int state);

private:
    void threadProc() override;
    bool admitIncrease(const CAdjustManager* manager);
    const CAdjustManager* weakest() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CAdjustManager*> m_managers;
    std::map<CAdjustManager*, AdjustRequest> m_requests;
    const CAdjustManager* m_current = nullptr;
    const CAdjustManager* m_lastIncrease = nullptr;
    uint64_t m_lastIncreaseTime = 0;
    uint64_t m_resumeDelay = 0;
    int m_flags = ALG_NONE;
};

/// The process's groups. A group exists while it has members. Any thread may call it.
class CGroupManager {
public:
    static CGroupManager& instance();

    int joinGroup(CAdjustManager* manager, int uid);
    /// -1 when there is no such group.
    int leaveGroup(CAdjustManager* manager, int uid);
    std::shared_ptr<CAdjustGroup> getGroup(int uid) const;

private:
    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<CAdjustGroup>> m_groups;
};

} // namespace Zarvo::NetAutoAdaptor
