#include "streamapp/server/SessionEventHandler.h"

#include "infra/component/Component.h"
#include "streamapp/config/ConfigItems.h"
#include "streamapp/device/EventManager.h"
#include "streamsvr/util/Debugfile.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

namespace Zarvo::StreamApp {

using Manager::EventAction;

void CSessionEventHandler::handleEvent(SessionEvent event, const RtspSessionEventInfo& info)
{
    STREAM_LOG_STATIC(Info, "notify Event = %d start \n", static_cast<int>(event));
    const auto manager = Component::getComponentInstance<Manager::IEventManager>();
    if (!manager) {
        STREAM_LOG_STATIC(Error, "get event manager failed\n");
        return;
    }
    Json::Value data;
    data["Device"] = info.device;
    data["UserAgent"] = info.userAgent;

    if (event == SessionEvent::LiveDescribed || event == SessionEvent::LiveClosed) {
        if (info.subtype < 0 || info.subtype >= std::ssize(kStreamTypeNames)) {
            STREAM_LOG_STATIC(Error, "Unrecongenized StreamType %d \n", info.subtype);
            return;
        }
        data["StreamType"] = std::string(kStreamTypeNames[info.subtype]);
        // The event is the lack of a connection, so it stops when a viewer comes.
        const auto action = info.value == RtspSessionEventInfo::kOpen ? EventAction::Stop : EventAction::Start;
        manager->notify("RtspSessionDisconnect", info.channel - 1, action, data);
    } else if (event == SessionEvent::StateChanged) {
        data["Url"] = info.url;
        data["SessionId"] = std::to_string(info.session);
        data["UrlType"] = info.urlType;
        data["State"] = info.method;
        if (StreamSvr::Debugfile::selects(__FILE__, "Zarvo::StreamApp::CSessionEventHandler::handleEvent"))
            STREAM_LOG_STATIC(Info, "RtspSessionState: %s \n", data.toStyledString().c_str());
        manager->notify("RtspSessionState", info.channel - 1, EventAction::State, data);
    } else {
        STREAM_LOG_STATIC(Warn, "unknown Event, igored.\n");
    }
    STREAM_LOG_STATIC(Info, "notify Event = %d end \n", static_cast<int>(event));
}

} // namespace Zarvo::StreamApp
