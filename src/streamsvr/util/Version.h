#pragma once

namespace Zarvo::StreamSvr {

/// The streaming library has no version text of its own, so this prints nothing.
inline void printVersion() {}

} // namespace Zarvo::StreamSvr
