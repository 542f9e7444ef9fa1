#include "streamparser/containers/RTPStream.h"

#include "streamparser/containers/RTPContainers.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

/// A parameter that lives in the containers.
struct ContainerKey {
    std::string_view name;
    int32_t RtpTrackSettings::*member;
    bool videoOnly = false;
};

constexpr ContainerKey kContainerKeys[] = {
    {RtpKey::kChannelCount, &RtpTrackSettings::channelCount},
    {RtpKey::kChannelId, &RtpTrackSettings::channelId},
    {RtpKey::kDiscardFlag, &RtpTrackSettings::discardOnLoss},
    {RtpKey::kDeinterlace, &RtpTrackSettings::deinterlace, true},
    {RtpKey::kFrameRate, &RtpTrackSettings::frameRate, true},
};

const ContainerKey* containerKeyNamed(std::string_view name)
{
    const auto key = std::ranges::find(kContainerKeys, name, &ContainerKey::name);
    return key == std::end(kContainerKeys) ? nullptr : key;
}

} // namespace

Result CRTPStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    if (window.total() < kRtpHeaderSize || (window.byteAt(0) & RtpBits::kVersion) != RtpBits::kVersion2)
        return kBadArgument;
    const int32_t payloadType = window.byteAt(1) & RtpBits::kPayloadType;

    if (payloadType == m_settings.videoPayloadType) {
        if (!m_video)
            return kBadArgument;
        m_video->inputPacket(window.bytes());
        if (window.byteAt(1) & RtpBits::kMarker)
            deliver(m_video->videoFrameEnd(), sink);
        return kOk;
    }

    if (payloadType != m_settings.audioPayloadType || !m_audio)
        return kBadArgument;
    m_audio->settings.sampleRate = m_settings.audioSampleRate;
    m_audio->settings.channels = m_settings.audioChannels;
    m_audio->inputPacket(window.bytes());
    deliver(m_audio->audioFrameEnd(), sink);
    return kOk;
}

void CRTPStream::deliver(std::optional<RtpFrame> frame, IFrameCallBack& sink)
{
    if (!frame)
        return;
    m_delivered = std::move(frame->data);
    frame->info.streamType = StreamType::Rtp;
    frame->info.setFrameAndPayload(m_delivered);
    sink.onFrame(frame->info);
}

int32_t CRTPStream::Settings::*CRTPStream::settingNamed(std::string_view name)
{
    constexpr std::pair<std::string_view, int32_t Settings::*> kKeys[] = {
        {RtpKey::kPayloadType, &Settings::videoPayloadType},
        {RtpKey::kEncodeType, &Settings::videoEncodeType},
        {RtpKey::kAudioPayloadType, &Settings::audioPayloadType},
        {RtpKey::kAudioEncodeType, &Settings::audioEncodeType},
        {RtpKey::kAudioSampleRate, &Settings::audioSampleRate},
        {RtpKey::kAudioChannels, &Settings::audioChannels},
    };
    for (const auto& [key, member] : kKeys) {
        if (key == name)
            return member;
    }
    return nullptr;
}

bool CRTPStream::getParam(std::string_view name, int64_t& value) const
{
    if (const auto member = settingNamed(name)) {
        value = m_settings.*member;
    } else if (const ContainerKey* key = containerKeyNamed(name)) {
        if (const auto& container = m_video || key->videoOnly ? m_video : m_audio)
            value = container->settings.*key->member;
    }
    return true;
}

bool CRTPStream::setParam(std::string_view name, int64_t value)
{
    const auto number = name == RtpKey::kDiscardFlag ? int32_t{value != 0} : int32_t(value);
    if (const auto member = settingNamed(name))
        m_settings.*member = number;

    if (name == RtpKey::kEncodeType) {
        m_video = createRtpContainer(EncodeType{number});
    } else if (name == RtpKey::kAudioEncodeType) {
        m_audio = createRtpContainer(EncodeType{number});
    } else if (const ContainerKey* key = containerKeyNamed(name)) {
        if (m_video)
            m_video->settings.*key->member = number;
        if (m_audio && !key->videoOnly)
            m_audio->settings.*key->member = number;
    }
    return true;
}

} // namespace Zarvo::StreamParser
