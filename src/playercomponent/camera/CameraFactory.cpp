#include "playercomponent/camera/CameraFactory.h"

#include "playercomponent/camera/Description.h"
#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

namespace {

std::unique_ptr<CCamera> readRtspCamera(const CDescription& fields)
{
    auto camera = std::make_unique<CRTSPCamera>();
    camera->address = {fields.text("rtspURL"), fields.flag("isEncrypt"), fields.text("psk")};
    camera->isPlayBack = fields.flag("isPlayBack");
    camera->startTime = fields.real("startTime");
    return camera;
}

std::unique_ptr<CCamera> readFileCamera(const CDescription& fields)
{
    auto camera = std::make_unique<CFileCamera>();
    camera->filePath = fields.text("filePath");
    return camera;
}

std::unique_ptr<CCamera> readCloudCamera(const CDescription& fields)
{
    auto camera = std::make_unique<CCloudCamera>();
    camera->m3uUrl = fields.text("m3uUrl");
    camera->slicePrefix = fields.text("slicePrefix");
    camera->decryptKey = fields.text("decryptKey");
    camera->needDecrypt = fields.flag("needDecrypt");
    camera->startTime = fields.integer("startTime");
    camera->iProtoType = HlsMode{fields.integer("iProtoType")};
    return camera;
}

std::unique_ptr<CCamera> readCamera(const CDescription& top)
{
    const std::string className = top.text("className");
    if (className == "RTSPCamera")
        return readRtspCamera(top.inner("rtspCamera"));
    if (className == "FileCamera")
        return readFileCamera(top.inner("fileCamera"));
    if (className == "CloudCamera")
        return readCloudCamera(top.inner("cloudCamera"));
    return nullptr;
}

} // namespace

std::unique_ptr<CCamera> CCameraFactory::createCamera(std::string_view description)
{
    const Json::Value json = Http::parseJsonObject(description);
    if (json.isNull()) {
        KIT_LOG(Error, "PlayerComponent", "NativeHelper parse failed\r\n");
        return nullptr;
    }
    const CDescription top(json);
    std::unique_ptr<CCamera> camera = readCamera(top);
    if (camera) {
        camera->useMiniMemory = top.flag("useMiniMemory");
        camera->isEnableLargePicAdjustment = top.flag("isEnableLargePicAdjustment");
    }
    return camera;
}

} // namespace Zarvo::QMCommon
