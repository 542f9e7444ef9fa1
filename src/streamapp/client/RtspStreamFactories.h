#pragma once

namespace Zarvo::StreamApp {

/// Registers, once per process, the "Client" of class "Rtsp" and the two "StreamSource" classes of
/// RtspStreamComponents.h. Look those up with the `ServerInfo` of the other device.
void initStreamAppRtspStreamSourceComponent();

} // namespace Zarvo::StreamApp
