#include "playercomponent/talker/AudioTalkerBuilder.h"

#include "playercomponent/camera/Description.h"
#include "playercomponent/log/Log.h"
#include "playercomponent/talker/RTSPTalker.h"

namespace Zarvo::QMCommon {

namespace {

constexpr const char* kTag = "AudioTalkerManager";

std::string withoutSecrets(Json::Value description, const RtspAddress& address)
{
    description["psk"] = "";
    description["url"] = addressForLog(address.url, address.psk);
    return Http::writeJson(description);
}

} // namespace

std::shared_ptr<Talker> CAudioTalkerBuilder::createAudioTalker(std::string_view description)
{
    const Json::Value json = Http::parseJsonObject(description);
    if (json.isNull()) {
        // There is no telling where the key stands in such a text.
        KIT_LOG(Debug, kTag, "createAudioTalker error: [%zu bytes]\r\n", description.size());
        return nullptr;
    }
    const CDescription fields(json);
    const RtspAddress address = {fields.text("url"), fields.flag("isEncrypt"), fields.text("psk")};
    const TalkAudioFormat format = {TalkEncodeType{fields.integer("encodeType")}, fields.integer("sampleRate"),
                                    fields.integer("sampleDepth")};
    KIT_LOG(Debug, kTag, "createAudioTalker success: [%s]\r\n", withoutSecrets(json, address).c_str());
    return std::make_shared<RTSPTalker>(address, format, fields.integer("packType"));
}

} // namespace Zarvo::QMCommon
