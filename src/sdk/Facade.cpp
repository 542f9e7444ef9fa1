/*
 * Collects callbacks and runs them when the player component stops its activities for shutdown.
 * The first atShutdown call registers the one collector that all later calls share.
 */
#include "sdk/Facade.h"

#include "infra/Immortal.h"
#include "playercomponent/lifetime/Shutdown.h"

#include <mutex>
#include <vector>

namespace Zarvo::Sdk {

namespace {

class Finalisers : public QMCommon::IActivity {
public:
    void add(std::function<void()> finalise)
    {
        const std::lock_guard lock(m_mutex);
        // Inserting at the front makes the order of running the reverse of adding: A, B, C run as
        // C, B, A.
        m_youngestFirst.insert(m_youngestFirst.begin(), std::move(finalise));
    }

    void stopForShutdown() override
    {
        std::unique_lock lock(m_mutex);
        // The list is moved out and the lock released first, so a finaliser may call atShutdown
        // without deadlock. What it adds is not run in this pass.
        const auto finalisers = std::move(m_youngestFirst);
        lock.unlock();
        for (const auto& finalise : finalisers)
            finalise();
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_youngestFirst;
};

} // namespace

void atShutdown(std::function<void()> finalise)
{
    struct Registered {
        Registered() { QMCommon::registerActivity(finalisers); }
        const std::shared_ptr<Finalisers> finalisers = std::make_shared<Finalisers>();
    };
    Infra::immortal<Registered>().finalisers->add(std::move(finalise));
}

} // namespace Zarvo::Sdk
