// How many inputs the device has, and which of its channels are its own. The device implements these, for calls from
// any thread.
#pragma once

#include "infra/component/Unknown.h"

#include <json/forwards.h>

#include <optional>

namespace Zarvo::Media {

/// The server only counts inputs, so it talks to their factory alone.
class IInputFactory : public Component::IFactoryUnknown {
public:
    virtual std::optional<int> countChannels() = 0;
};

struct IDevVideoIn {
    static constexpr std::string_view kInterfaceName = "DevVideoIn";
    using IFactory = IInputFactory;
};

struct IDevAudioIn {
    static constexpr std::string_view kInterfaceName = "DevAudioIn";
    using IFactory = IInputFactory;
};

/// Nothing when the device lacks the component or cannot tell.
std::optional<int> countVideoInputs();
std::optional<int> countAudioInputs();

/// For devices that number their relayed channels ahead of their own.
class ILogicDeviceManager : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "Media::ILogicDeviceManager";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ILogicDeviceManager* create() = 0;
    };

    struct ChannelCounts {
        int local = 0;
        int remote = 0;
    };

    virtual ChannelCounts getChannelCounts() = 0;
    /// An object whose "Type" is "Local" for one of the device's own inputs. Channels count from 0.
    virtual bool getChannelDescription(int channel, Json::Value& description) = 0;
};

} // namespace Zarvo::Media
