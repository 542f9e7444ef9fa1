#pragma once

namespace Zarvo::StreamApp {

/// Adds "rtsp" to the device's console, if it has one: a command that switches logs, traces, dumps and statistics, and
/// prints the server's settings to standard output. Any thread may call it.
void registerConsoleCommand();

} // namespace Zarvo::StreamApp
