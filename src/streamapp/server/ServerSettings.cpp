#include "streamapp/server/ServerSettings.h"

#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamApp {

namespace {

using S = ServerSettings;

enum Flag : int { kSetOnly = 0, kReadable = 1, kNow = 2 };

struct Setting {
    RtspSvrConfigType type;
    int flags;
    bool (*set)(S&, const std::any&);
    std::any (*get)(const S&);
};

template <typename Value>
const Value* valueOf(const std::any& value)
{
    const auto* typed = std::any_cast<Value>(&value);
    if (!typed)
        STREAM_LOG_STATIC(Error, "set config failed, invalid parameter\n");
    return typed;
}

bool isAllowed(const auto& /*value*/)
{
    return true;
}

bool isAllowed(AuthType type)
{
    const bool allowed = type >= AuthType::None && type <= AuthType::Alter;
    if (!allowed)
        STREAM_LOG_STATIC(Error, "unsupport RtspSvrConfigRtspAuthType = %d \n", static_cast<int>(type));
    return allowed;
}

bool isAllowed(UdpSendStrategy strategy)
{
    const bool allowed = strategy == UdpSendStrategy::None || strategy == UdpSendStrategy::Uniform;
    if (!allowed)
        STREAM_LOG_STATIC(Error, "unsupport RtspSvrConfigUdpSendStrategy = %d \n", static_cast<int>(strategy));
    return allowed;
}

template <auto member>
constexpr Setting field(RtspSvrConfigType type, int flags = kReadable)
{
    const auto set = [](S& settings, const std::any& value) {
        const auto* typed = valueOf<std::remove_cvref_t<decltype(settings.*member)>>(value);
        if (!typed || !isAllowed(*typed))
            return false;
        settings.*member = *typed;
        return true;
    };
    return {type, flags, set, [](const S& settings) { return std::any(settings.*member); }};
}

bool setSceneBuffer(S& settings, const std::any& value)
{
    const auto* buffer = valueOf<SceneBufferLength>(value);
    if (!buffer)
        return false;
    if (buffer->scene != 0 || buffer->length <= 0) {
        STREAM_LOG_STATIC(Error, "invalid args: scene:%d, buflen:%d \n", buffer->scene, buffer->length);
        return false;
    }
    settings.sndBufLen = buffer->length;
    return true;
}

constexpr Setting kSettings[] = {
    field<&S::rtspAuthType>(RtspSvrConfigRtspAuthType, kReadable | kNow),
    field<&S::rtspOverHttpAuthType>(RtspSvrConfigRtspOverHttpAuthType, kReadable | kNow),
    field<&S::liveSourceProc>(RtspSvrConfigLiveStreamSourceProc, kSetOnly),
    field<&S::vodSourceProc>(RtspSvrConfigVodStreamSourceProc, kSetOnly),
    field<&S::onvifPlaybackSdpProc>(RtspSvrConfigOnvifPlaybackSdpProc),
    field<&S::maxConns>(RtspSvrConfigMaxConns, kReadable | kNow),
    field<&S::startChannel>(RtspSvrConfigStartChannel),
    field<&S::encryption>(RtspSvrConfigKRVBEncrypt),
    field<&S::needRtcp>(RtspSvrConfigNeedRtcp),
    field<&S::tcpSndBufLen>(RtspSvrConfigTcpSndBufLen),
    field<&S::tcpRcvBufLen>(RtspSvrConfigTcpRcvBufLen),
    field<&S::rtspMsgProc>(RtspSvrConfigRtspMsgProc, kSetOnly),
    field<&S::extUrlMapProc>(RtspSvrConfigExtUrlMapProc),
    field<&S::onvifAuthType>(RtspSvrConfigOnvifAuthType, kReadable | kNow),
    field<&S::udpSendStrategy>(RtspSvrConfigUdpSendStrategy, kNow),
    field<&S::playbackBlock>(RtspSvrConfigPlaybackBlock),
    field<&S::handleLostFrame>(RtspSvrConfigHandleLostFrame),
    field<&S::onvifRecvInterval>(RtspSvrConfigOnvifRecvInterval, kReadable | kNow),
    field<&S::subscribeRtspState>(RtspSvrConfigSubcribeRtspState, kReadable | kNow),
    field<&S::channelAuth>(RtspSvrConfigChannelAuth, kReadable | kNow),
    field<&S::authHookProc>(RtspSvrConfigAuthHookProc, kReadable | kNow),
    field<&S::streamSendStrategy>(RtspSvrConfigStreamSendStrategy, kSetOnly),
    {RtspSvrConfigSndBufLen, kNow, setSceneBuffer, nullptr},
    field<&S::authCreateProc>(RtspSvrConfigAuthCreateProc),
    field<&S::reservedFlag>(RtspSvrConfigReservedFlag),
    field<&S::sourceTypeProc>(RtspSvrConfigSourceTypeProc, kNow),
    field<&S::streamSinkProc>(RtspSvrConfigStreamSinkProc, kSetOnly),
    field<&S::rtspMsgPreProc>(RtspSvrConfigRtspMsgPreProc),
    field<&S::transportMask>(RtspSvrConfigTransportMask),
    field<&S::sendKeepAlive>(RtspSvrConfigSendKeepAliveEnable),
    field<&S::mediaFlow>(RtspSvrConfigMediaFlow),
    field<&S::udpSndBufLen>(RtspSvrConfigUdpSndBufLen),
    field<&S::reserved>(RtspSvrConfigReservedValue),
};

const Setting* findSetting(RtspSvrConfigType type, int neededFlags)
{
    const auto* setting = std::ranges::find(kSettings, type, &Setting::type);
    if (setting != std::end(kSettings) && (setting->flags & neededFlags) == neededFlags)
        return setting;
    STREAM_LOG_STATIC(Error, "unsupport config = %d \n", type);
    return nullptr;
}

} // namespace

ServerSettings::ServerSettings()
{
    timeZone = 0;
    // Nobody gets in until the application has said how.
    rtspAuthType = rtspOverHttpAuthType = onvifAuthType = AuthType::NotSet;
}

ServerSettings::Change ServerSettings::set(RtspSvrConfigType type, const std::any& value)
{
    const Setting* setting = findSetting(type, kSetOnly);
    if (!setting || !setting->set(*this, value))
        return Change::Refused;
    return setting->flags & kNow ? Change::StoredForNow : Change::Stored;
}

std::any ServerSettings::get(RtspSvrConfigType type) const
{
    const Setting* setting = findSetting(type, kReadable);
    return setting ? setting->get(*this) : std::any();
}

} // namespace Zarvo::StreamApp
