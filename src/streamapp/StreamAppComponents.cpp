#include "streamapp/StreamAppComponents.h"

#include "streamapp/client/ClientEncryptCreater.h"
#include "streamapp/client/RtspStreamFactories.h"
#include "streamapp/encrypt/SvrEncryptCreater.h"
#include "streamapp/multicast/MulticastService.h"
#include "streamapp/multicast/UdpMediaSender.h"
#include "streamapp/server/StreamApp.h"
#include "streamapp/talkback/Talkback.h"
#include "streamsvr/media/transformat/StreamParseCreater.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

void InitStreamAppComponentLibrary()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] register all Component \n");
    initStreamAppServerComponent();
    initStreamAppZVEncryptComponent();
    initStreamAppRtspStreamSourceComponent();
    initStreamAppQuickMulticastComponent();
    initStreamAppHttpTalkClientComponent();
    initStreamAppTsMulticastServiceComponent();
    initStreamAppUdpMulticastServiceComponent();
    initStreamAppHttpTalkbackSvrComponent();
    StreamSvr::initStreamSvrParseCreaterComponent();
    initStreamAppZVEncryptClientComponent();
}

} // namespace Zarvo::StreamApp
