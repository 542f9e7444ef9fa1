#pragma once

namespace Zarvo::StreamApp {

/// Registers the streaming application's component factories, each once per process and until it ends. Any thread may
/// call it, any number of times.
void InitStreamAppComponentLibrary();

} // namespace Zarvo::StreamApp
