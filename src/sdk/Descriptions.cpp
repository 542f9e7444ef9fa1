#include "sdk/Descriptions.h"

#include "hls/HlsApi.h"

#include <json/writer.h>

namespace Zarvo::Sdk {

namespace {

std::string styled(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    // Escaping would replace the bytes of a path or a key that is not UTF-8.
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

std::string camera(const char* className, const char* member, Json::Value fields)
{
    Json::Value description;
    description["className"] = className;
    description[member] = std::move(fields);
    return styled(description);
}

std::string rtspCamera(const Source& source, bool isPlayBack)
{
    Json::Value fields;
    fields["rtspURL"] = source.url;
    fields["isPlayBack"] = isPlayBack;
    fields["isEncrypt"] = source.encrypted;
    fields["psk"] = source.deviceId;
    if (isPlayBack)
        fields["startTime"] = 0.0;
    return camera("RTSPCamera", "rtspCamera", std::move(fields));
}

} // namespace

std::string describeLiveStream(const Source& source)
{
    return rtspCamera(source, false);
}

std::string describeDeviceRecording(const Source& source)
{
    return rtspCamera(source, true);
}

std::string describeCloudRecording(const Source& source)
{
    Json::Value fields;
    fields["m3uUrl"] = source.url;
    fields["slicePrefix"] = source.relayHost;
    fields["decryptKey"] = source.deviceId;
    fields["needDecrypt"] = true;
    fields["startTime"] = 0.0;
    fields["iProtoType"] = static_cast<int>(HlsMode::RecordingViaRelay);
    return camera("CloudCamera", "cloudCamera", std::move(fields));
}

std::string describeFile(const std::string& path)
{
    Json::Value fields;
    fields["filePath"] = path;
    return camera("FileCamera", "fileCamera", std::move(fields));
}

std::string describeTalk(const Source& source)
{
    constexpr int kG711ALaw = 14;
    constexpr int kZvavFrames = 0;

    Json::Value description;
    description["identify"] = 2;
    description["isEncrypt"] = source.encrypted;
    description["url"] = source.url;
    description["psk"] = source.deviceId;
    description["encodeType"] = kG711ALaw;
    description["sampleRate"] = 8000;
    description["sampleDepth"] = 16;
    description["packType"] = kZvavFrames;
    return styled(description);
}

} // namespace Zarvo::Sdk
