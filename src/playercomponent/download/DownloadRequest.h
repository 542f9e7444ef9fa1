#pragma once

#include "hls/HlsApi.h"
#include "playercomponent/recorder/RecorderType.h"

#include <string>

namespace Zarvo::QMCommon {

/// Where a cloud recording comes from.
struct DownloadParams {
    std::string m3u8Url;
    std::string slicePrefix;
    HlsMode mode = HlsMode::RecordingViaRelay;
    bool needDecrypt = true;
    std::string decryptKey;
    int timeout = 86400; ///< Seconds for one transfer.
};

struct DownloadRequest {
    int index = -1;
    std::string filePath;
    RecorderType recorderType = RecorderType::Mp4;
    DownloadParams source;
};

} // namespace Zarvo::QMCommon
