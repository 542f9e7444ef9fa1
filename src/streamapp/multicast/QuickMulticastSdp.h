#pragma once

#include "streamapp/config/ConfigValue.h"

namespace Zarvo::StreamApp {

/// The media blocks that tell the quick multicast's packetisers what the encoders make. One that is empty cannot be
/// sent.
struct QuickMulticastSdp {
    /// For one stream of the "Encode" document. Video that cannot be sent leaves both empty. For any thread.
    static QuickMulticastSdp describe(ConfigValue encode, int channel, int stream);

    std::string video;
    std::string audio;
};

} // namespace Zarvo::StreamApp
