// What there is to play. A camera does not change once its player has it, so any thread may read it.
#pragma once

#include "hls/HlsApi.h"

#include <string>

namespace Zarvo::QMCommon {

enum class CameraType : int { File = 0, Rtsp = 1, Cloud = 7 };

struct CCamera {
    virtual ~CCamera() = default;
    /// The address or the path.
    virtual std::string getSource() const = 0;
    virtual CameraType getType() const = 0;

    bool useMiniMemory = false;
    bool isEnableLargePicAdjustment = false;
};

struct CFileCamera : CCamera {
    std::string getSource() const override { return filePath; }
    CameraType getType() const override { return CameraType::File; }
    bool isMp4() const { return filePath.find(".mp4") != std::string::npos; }

    std::string filePath;
};

struct RtspAddress {
    std::string url;
    bool isEncrypt = false;
    std::string psk;
};

struct CRTSPCamera : CCamera {
    std::string getSource() const override { return address.url; }
    CameraType getType() const override { return CameraType::Rtsp; }

    RtspAddress address;
    bool isPlayBack = false;
    float startTime = 0; ///< Seconds.
};

struct CCloudCamera : CCamera {
    std::string getSource() const override { return m3uUrl; }
    CameraType getType() const override { return CameraType::Cloud; }

    std::string m3uUrl;
    std::string slicePrefix;
    std::string decryptKey;
    bool needDecrypt = false;
    int startTime = 0; ///< Seconds.
    HlsMode iProtoType = HlsMode::RecordingViaRelay;
};

} // namespace Zarvo::QMCommon
