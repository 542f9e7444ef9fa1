#include "streamapp/client/RtspUrl.h"

#include "streamapp/config/ConfigItems.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspText.h"

#include <cstdio>

namespace Zarvo::StreamApp::RtspUrl {
namespace {

using Component::ServerInfo;
using std::to_string;

constexpr size_t kMaxUrlLength = 511;
constexpr int kLastExtraStream = 3;

std::string makeUrl(const std::string& rest)
{
    return (std::string(kRtspScheme) + rest).substr(0, kMaxUrlLength);
}

std::string hostAndPort(const ServerInfo& server)
{
    return server.address + ":" + to_string(server.port != 0 ? server.port : kRtspDefaultPort);
}

std::string streamQuery(int channel, int subtype)
{
    return "?channel=" + to_string(int64_t{channel} + 1) + "&subtype=" + to_string(subtype);
}

/// Earlier generations do not know the parameter.
std::string protoParameter(const std::string& protocol)
{
    return protocol.starts_with("Zarvo3") || protocol.starts_with("Private3") ? "&proto=" + protocol : "";
}

bool isOwnProtocol(std::string_view protocol)
{
    return contains(protocol, "Zarvo") || contains(protocol, "Private");
}

} // namespace

std::string getRealUrl(const ServerInfo& server, const std::string& protocol, int channel, int subtype)
{
    if (isOwnProtocol(protocol)) {
        return makeUrl(hostAndPort(server) + "/cam/realmonitor" + streamQuery(channel, subtype) +
                       (contains(protocol, "Zarvo") ? "&proto=Zarvo3" : "&proto=Private3"));
    }
    if (protocol == "Sony")
        return makeUrl(server.address + "/media/video" + to_string(int64_t{subtype} + 1));
    if (protocol == "AXIS")
        return makeUrl(server.address + "/axis-media/media.amp?streamprofile=Quality");
    return protocol.substr(0, kMaxUrlLength);
}

std::string getPlaybackUrl(const ServerInfo& server, const std::string& start, const std::string& end,
                           const std::string& protocol, int channel, int subtype)
{
    if (!isOwnProtocol(protocol)) {
        std::printf("%s:%d , unsupport protocol, protocol=%s.\n\n", __FILE_NAME__, __LINE__,
                    maskSecrets(protocol).c_str());
        return {};
    }
    return makeUrl(hostAndPort(server) + "/cam/playback" + streamQuery(channel, subtype) + "&starttime=" + start +
                   "&endtime=" + end + protoParameter(protocol));
}

std::string getUrlWithAuth(const ServerInfo& server, const std::string& protocol, const std::string& path)
{
    return makeUrl(server.userName + ":" + server.password + "@" + hostAndPort(server) + "/" + path +
                   protoParameter(protocol));
}

int getStreamType(std::string_view name)
{
    for (int subtype = 1; subtype <= kLastExtraStream; ++subtype) {
        if (kStreamTypeNames[subtype] == name)
            return subtype;
    }
    return 0;
}

} // namespace Zarvo::StreamApp::RtspUrl
