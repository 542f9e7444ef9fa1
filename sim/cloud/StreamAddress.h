#pragma once

#include <optional>
#include <string>

namespace Zarvo::Sim {

/// The RTSP address for a transfer path such as "/real/1/0/encrypt"; nothing for a path that is none of the known
/// forms.
///
/// A `streamUrl` with no path, or with one under "/cam/", names a camera, and the address is built in the camera's own
/// scheme. Any other is some server's single stream, and is the answer to every transfer path.
std::optional<std::string> streamAddress(const std::string& streamUrl, std::string transferPath);

} // namespace Zarvo::Sim
