// Components of devices that are unlike the simulated camera.
#pragma once

#include "camera/LocalComponent.h"
#include "streamapp/device/Inputs.h"
#include "streamapp/device/MagicBox.h"

#include <json/value.h>

namespace Zarvo::Test {

// The channel count is fixed by the test, whatever video the simulated camera has.
struct FakeInputs : Sim::TLocalFactory<Media::IDevVideoIn> {
    explicit FakeInputs(int inputs) : count(inputs) {}
    std::optional<int> countChannels() override { return count; }

    int count;
};

struct FakeMagicBox : Sim::TLocalComponent<Manager::IMagicBox> {
    // An empty name asks for the whole definition. A name that is not in it gives a null value and
    // false, and so does a definition that was never filled in.
    bool getProductDefinition(const std::string& name, Json::Value& out) override
    {
        out = name.empty() ? definition : definition.get(name, {});
        return !out.isNull();
    }
    std::string getDeviceClass() override { return deviceClass; }
    std::string getSerialNo() override { return {}; }

    Json::Value definition;
    std::string deviceClass;
    Sim::TSingleFactory<Manager::IMagicBox> factory{*this};
};

} // namespace Zarvo::Test
