#pragma once

namespace Zarvo::StreamApp {

/// Gives the device's configuration manager the default documents "RTSP" and "Multicast", the latter with an entry for
/// each stream that has an encoder. False without that component. Any thread may call it.
bool setDefaultConfig();

/// The larger of the device's counts of video and audio inputs.
int countDeviceChannels();

} // namespace Zarvo::StreamApp
