#pragma once

#include "infra/component/Unknown.h"
#include "streamsvr/transport/MediaAdapter.h"

namespace Zarvo::StreamApp {

/// The component from which CMediaAdapterFactory gets the client's encryption adapters. Any thread may call it.
class IClientEncryptCreater : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "IClientEncryptCreater";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IClientEncryptCreater* create() = 0;
    };

    virtual StreamSvr::IMediaAdapter* createMikeyAdapter() = 0;
};

/// Registers the kit's own under the class "Local", once per process.
void initStreamAppZVEncryptClientComponent();

} // namespace Zarvo::StreamApp
