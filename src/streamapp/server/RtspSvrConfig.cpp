#include "streamapp/server/RtspSvrConfig.h"

#include "infra/Immortal.h"

#include <mutex>
#include <utility>

namespace Zarvo::StreamApp {

namespace {

struct Published {
    std::mutex mutex;
    std::shared_ptr<const RtspSvrConfig> config = std::make_shared<RtspSvrConfig>();
};

} // namespace

std::shared_ptr<const RtspSvrConfig> sessionConfig()
{
    auto& published = Infra::immortal<Published>();
    const std::lock_guard lock(published.mutex);
    return published.config;
}

std::shared_ptr<const RtspSvrConfig> publishSessionConfig(const RtspSvrConfig& config)
{
    auto& published = Infra::immortal<Published>();
    const std::lock_guard lock(published.mutex);
    return std::exchange(published.config, std::make_shared<RtspSvrConfig>(config));
}

} // namespace Zarvo::StreamApp
