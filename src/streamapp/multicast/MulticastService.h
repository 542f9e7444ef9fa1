#pragma once

#include "infra/component/Unknown.h"
#include "streamapp/config/ConfigItems.h"

namespace Zarvo::StreamApp {

/// Runs one list of the "Multicast" document: a channel for each entry. There is one service of each class for the
/// process, which the service loader tells of changes. Any thread may call it, and the reactor must be running.
class IMulticastService : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "IMulticastService";
    static constexpr Component::ClassID kTsClass = "TsMulticast";
    static constexpr Component::ClassID kUdpClass = "UdpMulticast";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IMulticastService* create() = 0;
    };

    virtual bool onRemoteChannelConfig(const CRemoteChannelsConfig& remote) = 0;
    /// An entry is ended by disabling it: those beyond the end of a shorter list run on. False for an empty list, and
    /// from the UDP service for the item that is in force.
    virtual bool setMulticastConfig(const CMulticastConfig& config) = 0;
};

// Each registers its factory, once per process.
void initStreamAppTsMulticastServiceComponent();
void initStreamAppUdpMulticastServiceComponent();

} // namespace Zarvo::StreamApp
