/*
 * Makes MIKEY adapters available through the component system: the init function creates a factory
 * that registers itself by interface name, the factory makes creators, and a creator makes
 * adapters.
 */
#include "streamapp/client/ClientEncryptCreater.h"

#include "infra/Immortal.h"
#include "streamapp/client/MikeyAdapter.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

class CClientEncryptCreater final : public IClientEncryptCreater {
public:
    // Deletes the object itself, so it must come from `new`, as in the factory's `create`.
    void destroy() override { delete this; }
    Component::ComponentVersion getVersion() const override
    {
        return {"CClientEncryptCreater", 1, 0, 0, "$Rev: 0 $", "Apr  6 2016"};
    }
    StreamSvr::IMediaAdapter* createMikeyAdapter() override { return new CMikeyAdapter; }
};

class CClientEncryptCreaterFactory final : public IClientEncryptCreater::IFactory {
public:
    // Construction is the registration, and destruction withdraws it under the same name.
    CClientEncryptCreaterFactory() { registerInterface(IClientEncryptCreater::kInterfaceName); }
    ~CClientEncryptCreaterFactory() override { unregisterInterface(IClientEncryptCreater::kInterfaceName); }

    Component::ClassID classId() const override { return Component::kLocalClass; }
    IClientEncryptCreater* create() override { return new CClientEncryptCreater; }
};

} // namespace

void initStreamAppZVEncryptClientComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamAppZVEncryptClientComponent \n");
    // Creating the object is all that is needed; it is kept for its constructor's effect.
    Infra::immortal<CClientEncryptCreaterFactory>();
}

} // namespace Zarvo::StreamApp
