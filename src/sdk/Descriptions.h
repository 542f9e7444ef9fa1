// The JSON texts that tell the player component what to play or talk to. They hold the device's key: never log one.
#pragma once

#include "sdk/OpenApiThread.h"

namespace Zarvo::Sdk {

std::string describeLiveStream(const Source& source);
std::string describeDeviceRecording(const Source& source);
std::string describeCloudRecording(const Source& source);
std::string describeFile(const std::string& path);
std::string describeTalk(const Source& source);

} // namespace Zarvo::Sdk
