#include "streamapp/device/Inputs.h"

#include "infra/component/Component.h"

namespace Zarvo::Media {
namespace {

std::optional<int> countInputs(std::string_view interfaceName)
{
    Component::TComPtr<Component::IClient> client;
    auto* factory =
        dynamic_cast<IInputFactory*>(Component::getComponentFactory(interfaceName, Component::kLocalClass, {}, client));
    return factory ? factory->countChannels() : std::nullopt;
}

} // namespace

std::optional<int> countVideoInputs()
{
    return countInputs(IDevVideoIn::kInterfaceName);
}

std::optional<int> countAudioInputs()
{
    return countInputs(IDevAudioIn::kInterfaceName);
}

} // namespace Zarvo::Media
