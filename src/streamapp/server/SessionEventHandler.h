#pragma once

#include "streamapp/server/ServerProcs.h"

namespace Zarvo::StreamApp {

/// The default `SessionEventProc`: raises the device events "RtspSessionDisconnect" and "RtspSessionState". Any thread
/// may call it.
class CSessionEventHandler {
public:
    static void handleEvent(SessionEvent event, const RtspSessionEventInfo& info);
};

} // namespace Zarvo::StreamApp
