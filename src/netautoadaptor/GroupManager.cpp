/*
 * Runs the adjustments of managers that share a uid, one after another on the group's own thread.
 * request() leaves at most one pending request per manager, and threadProc() takes them out and
 * calls adjust() without the lock. m_current names the manager being served, so that remove() can
 * wait until the group has let go of it. CGroupManager creates a group at the first join and gives
 * it up after the last leave.
 */
#include "netautoadaptor/GroupManager.h"

#include "infra/Immortal.h"
#include "netautoadaptor/Clock.h"

namespace Zarvo::NetAutoAdaptor {

CAdjustGroup::~CAdjustGroup()
{
    stopAndWait();
}

void CAdjustGroup::add(CAdjustManager* manager)
{
    std::unique_lock lock(m_mutex);
    m_managers.push_back(manager);
    const bool first = m_managers.size() == 1;
    lock.unlock();
    // The manager is already listed at this point; a thread that found the list empty would end at
    // once.
    if (first)
        CreateThread();
}

void CAdjustGroup::remove(CAdjustManager* manager)
{
    std::unique_lock lock(m_mutex);
    m_requests.erase(manager);
    // Must not be reached from the manager's own adjust(), which would then wait for itself.
    m_changed.wait(lock, [&] { return m_current != manager; });
    std::erase(m_managers, manager);
    if (m_lastIncrease == manager)
        m_lastIncrease = nullptr;
    m_changed.notify_all();
}

size_t CAdjustGroup::count() const
{
    const std::lock_guard lock(m_mutex);
    return m_managers.size();
}

int CAdjustGroup::request(CAdjustManager* manager, const AdjustRequest& request)
{
    const std::lock_guard lock(m_mutex);
    if (request.op == AdjustOp::Increase && !admitIncrease(manager))
        return -1;
    if (request.op == AdjustOp::Cancel)
        m_requests.erase(manager);
    else
        m_requests.insert_or_assign(manager, request);
    m_changed.notify_all();
    return 0;
}

bool CAdjustGroup::admitIncrease(const CAdjustManager* manager)
{
    const bool forceSync = m_flags & ALG_FORCESYNC;
    if (m_flags & ALG_SLOWRESUME) {
        // Whoever went up last sits one turn out.
        if (manager == m_lastIncrease && !forceSync) {
            m_lastIncrease = nullptr;
            return false;
        }
        const uint64_t now = nowMs();
        // With a delay of 1000 and the last increase at 5000, one at 6000 is refused and one at
        // 6001 may pass. A clock that was set back does not hold it up.
        if (now >= m_lastIncreaseTime && now - m_lastIncreaseTime <= m_resumeDelay)
            return false;
        m_lastIncreaseTime = now;
        m_lastIncrease = manager;
    }
    return !forceSync || manager == weakest();
}

const CAdjustManager* CAdjustGroup::weakest() const
{
    const CAdjustManager* found = nullptr;
    int lowest = 100;
    for (const CAdjustManager* manager : m_managers) {
        // On a tie the later member wins: of 80, 60 and 60 it is the third. Members above 100 are
        // passed over.
        if (const int percent = manager->getPercent(); percent <= lowest) {
            lowest = percent;
            found = manager;
        }
    }
    return found;
}

void CAdjustGroup::setResumeDelay(uint64_t ms)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_requests, [](const auto& pending) { return pending.second.op == AdjustOp::Increase; });
    // The wait starts anew here, so the next increase is also held back for the full delay.
    m_lastIncreaseTime = nowMs();
    m_resumeDelay = ms;
}

void CAdjustGroup::setFlags(int flags, int state)
{
    const std::lock_guard lock(m_mutex);
    m_flags = switchedFlags(m_flags, flags, state);
}

void CAdjustGroup::threadProc()
{
    std::unique_lock lock(m_mutex);
    while (!m_managers.empty()) {
        if (m_requests.empty()) {
            m_changed.wait(lock);
            continue;
        }
        // The map is ordered by address, so requests are not served in order of arrival. Taking
        // the request out first lets the manager file another while this one runs.
        const auto next = m_requests.extract(m_requests.begin());
        m_current = next.key();
        lock.unlock();
        next.key()->adjust(next.mapped());
        lock.lock();
        m_current = nullptr;
        m_changed.notify_all();
    }
}

CGroupManager& CGroupManager::instance()
{
    return Infra::immortal<CGroupManager>();
}

int CGroupManager::joinGroup(CAdjustManager* manager, int uid)
{
    const std::lock_guard lock(m_mutex);
    auto& group = m_groups[uid];
    if (!group)
        group = std::make_shared<CAdjustGroup>();
    // Adding under the manager's lock keeps leaveGroup() from erasing the group between look-up
    // and join.
    group->add(manager);
    return 0;
}

int CGroupManager::leaveGroup(CAdjustManager* manager, int uid)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_groups.find(uid);
    if (found == m_groups.end())
        return -1;
    found->second->remove(manager);
    if (found->second->count() == 0)
        m_groups.erase(found);
    return 0;
}

std::shared_ptr<CAdjustGroup> CGroupManager::getGroup(int uid) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_groups.find(uid);
    return found == m_groups.end() ? nullptr : found->second;
}

} // namespace Zarvo::NetAutoAdaptor
