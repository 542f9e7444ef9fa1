#pragma once

namespace Zarvo::QMCommon {

/// Starts the reactor and registers the streaming components, once. Any thread may call it.
void startStreamingStack();

} // namespace Zarvo::QMCommon
