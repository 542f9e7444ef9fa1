// Makes the stream source for the content of a URL. Any thread may call these.
#pragma once

#include "streamsvr/media/StreamSource.h"

namespace Zarvo::StreamApp {

/// For "cam/realmonitor?channel=1&subtype=0". Null for a stream that cannot be served as it is asked for.
std::shared_ptr<StreamSvr::ILiveStreamSource> createLiveSource(const std::string& srcId);

/// For a recording's file name, a span of time, or an ONVIF token. Null as above.
std::shared_ptr<StreamSvr::IVodStreamSource> createVodSource(const std::string& srcId);

/// Whether a URL's channel is relayed from another device. Lowers `channel` to its number among those of its kind.
bool isRemoteChannel(int& channel);

/// The device's number, from 0, for the channel of a "RemoteChannel" entry. 0 when it cannot count its own inputs.
int deviceChannelOf(int remoteChannel);

/// The device models that number their relayed channels first, and have a logic device manager to tell. At first none.
void setLogicDeviceModels(std::vector<std::string> models);

} // namespace Zarvo::StreamApp
