#pragma once

#include "playercomponent/camera/Camera.h"

#include <memory>
#include <string_view>

namespace Zarvo::QMCommon {

/// Reads a camera description, a JSON object whose "className" says which inner object holds the fields:
///
///     "RTSPCamera"   "rtspCamera"   rtspURL, isPlayBack, isEncrypt, psk, startTime
///     "CloudCamera"  "cloudCamera"  m3uUrl, slicePrefix, decryptKey, needDecrypt, startTime, iProtoType
///     "FileCamera"   "fileCamera"   filePath
///
/// "useMiniMemory" and "isEnableLargePicAdjustment" stand at the top. Any thread may call it.
class CCameraFactory {
public:
    /// Null when the text is not JSON or names another class.
    static std::unique_ptr<CCamera> createCamera(std::string_view description);
};

} // namespace Zarvo::QMCommon
