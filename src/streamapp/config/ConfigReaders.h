// Turns the device's documents into items. A malformed part gives an empty list or a zero field, not an error.
// Any thread may call these.
#pragma once

#include "streamapp/config/ConfigItems.h"
#include "streamapp/config/ConfigValue.h"

#include <optional>

namespace Zarvo::StreamApp {

CRtspConfig readRtspConfig(ConfigValue document);
CQosConfig readQosConfig(ConfigValue document);
CUserGlobalConfig readUserGlobalConfig(ConfigValue document);
CNtpConfig readNtpConfig(ConfigValue document);
CMulticastConfig readMulticastConfig(ConfigValue document);
CRemoteChannelsConfig readRemoteChannelsConfig(ConfigValue document);
CRemoteDevicesConfig readRemoteDevicesConfig(ConfigValue document);

/// Nothing for a channel with too many extra streams. Channel 0 asks the device whether it has talk audio.
std::optional<CEncodeConfig> readEncodeConfig(ConfigValue document, int channel);

} // namespace Zarvo::StreamApp
