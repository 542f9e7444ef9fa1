#include "streamsvr/protocol/SdpParser.h"

#include "infra/Print.h"
#include "netframework/StrParser.h"
#include "streamsvr/protocol/SdpText.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <span>
#include <utility>

namespace Zarvo::StreamSvr {
namespace {

template <class Value>
struct Named {
    std::string_view name;
    Value value;
};

constexpr Named<SdpMediaType> kMediaTypes[] = {{"audio", SdpMediaType::Audio},
                                               {"video", SdpMediaType::Video},
                                               {"text", SdpMediaType::Text},
                                               {"application", SdpMediaType::Application},
                                               {"message", SdpMediaType::Message}};

constexpr Named<SdpDirection> kDirections[] = {
    {"sendrecv", SdpDirection::SendRecv}, {"sendonly", SdpDirection::SendOnly}, {"recvonly", SdpDirection::RecvOnly}};

constexpr Named<SdpVideoCodec> kVideoCodecs[] = {{"H264", SdpVideoCodec::H264}, {"h264", SdpVideoCodec::H264},
                                                 {"MP4", SdpVideoCodec::Mpeg4}, {"mp4", SdpVideoCodec::Mpeg4},
                                                 {"H265", SdpVideoCodec::H265}, {"h265", SdpVideoCodec::H265},
                                                 {"SVAC", SdpVideoCodec::Svac}};

constexpr Named<SdpAudioCodec> kAudioCodecs[] = {
    {"PCMU", SdpAudioCodec::Pcmu},         {"pcmu", SdpAudioCodec::Pcmu},         {"PCMA", SdpAudioCodec::Pcma},
    {"pcma", SdpAudioCodec::Pcma},         {"MP4A-LATM", SdpAudioCodec::Aac},     {"mp4a-latm", SdpAudioCodec::Aac},
    {"MPEG4-GENERIC", SdpAudioCodec::Aac}, {"mpeg4-generic", SdpAudioCodec::Aac}, {"MPA", SdpAudioCodec::MpegAudio},
    {"mpa", SdpAudioCodec::MpegAudio}};

const std::string* valueNamed(const SdpSection& section, std::string_view name)
{
    const auto found = std::ranges::find(section.attributes, name, &SdpAttribute::name);
    return found == section.attributes.end() ? nullptr : &found->value;
}

const std::string* valueByPrefix(const SdpSection& section, std::string_view prefix)
{
    const auto found = std::ranges::find_if(
        section.attributes, [prefix](const SdpAttribute& attribute) { return attribute.name.starts_with(prefix); });
    return found == section.attributes.end() ? nullptr : &found->value;
}

bool offersZvav(const SdpSession& session, std::string_view name)
{
    return std::ranges::any_of(session.attributes, [name](const SdpAttribute& attribute) {
        return attribute.name.starts_with(name) && attribute.value.starts_with("ZV");
    });
}

void editAttribute(SdpSection& section, std::string_view name, std::optional<std::string_view> value)
{
    name = name.substr(0, SdpLimit::kName);
    const auto found = std::ranges::find(section.attributes, name, &SdpAttribute::name);
    if (found == section.attributes.end()) {
        if (value)
            section.attributes.push_back({std::string(name), std::string(*value)});
    } else if (value) {
        found->value = *value;
    } else {
        section.attributes.erase(found);
    }
}

int addConnection(SdpSection* section, std::string_view address, uint8_t ttl, int count, std::string_view networkType,
                  std::string_view addressType)
{
    if (!section || address.empty())
        return -1;
    section->connections.push_back({std::string(networkType.substr(0, SdpLimit::kToken)),
                                    std::string(addressType.substr(0, SdpLimit::kToken)),
                                    std::string(address.substr(0, SdpLimit::kAddress)), count, ttl});
    return 0;
}

/// "<payload> <encoding>/<clock rate>/<channels>", as far as it reads.
struct RtpMap {
    std::string encoding;
    std::optional<int> clockRate;
    std::optional<int> channels;
};

RtpMap readRtpMap(const std::string* value)
{
    RtpMap map;
    NetFramework::StrParser text(value ? std::string_view(*value) : std::string_view());
    const auto number = [&text]() -> std::optional<int> {
        text.SkipSpace();
        const int parsed = text.ParseInt();
        return text.GetStatus() == 0 ? std::optional(parsed) : std::nullopt;
    };

    if (!number())
        return map;
    text.SkipSpace();
    const std::string_view encoding = text.ReadToDelim("/");
    map.encoding = encoding.substr(0, encoding.find(' '));
    map.clockRate = number();
    if (map.clockRate && text.MatchChar('/') >= 0)
        map.channels = number();
    return map;
}

template <class Codec>
Codec firstCodec(const SdpSession& session, std::string_view mediaType, std::span<const Named<Codec>> codecs,
                 int* index)
{
    const auto media = std::ranges::find_if(session.media, [mediaType](const SdpMedia& candidate) {
        return candidate.type == mediaType && valueNamed(candidate, "rtpmap");
    });
    if (media == session.media.end())
        return Codec::Unknown;

    for (const auto& [name, codec] : codecs) {
        if (valueNamed(*media, "rtpmap")->find(name) == std::string::npos)
            continue;
        if (index)
            *index = static_cast<int>(media - session.media.begin());
        return codec;
    }
    return Codec::Unknown;
}

} // namespace

CSdpParser::CSdpParser(const CSdpParser& other)
{
    attach(other.getSdp());
}

CSdpParser& CSdpParser::operator=(const CSdpParser& other)
{
    if (this != &other)
        attach(other.getSdp());
    return *this;
}

int CSdpParser::attach(std::string_view text)
{
    try {
        m_attachedText = text;
        m_session = readSdp(m_attachedText);
        return 0;
    } catch (const std::bad_alloc&) {
        STREAM_LOG(Warn, "Parsing sdp Error:%d \n", -1);
        m_session = {};
        return -1;
    }
}

std::string CSdpParser::getSdp() const
{
    return writeSdp(m_session);
}

int CSdpParser::setSessionName(std::string_view name)
{
    m_session.name = name.substr(0, SdpLimit::kName);
    return 0;
}

int CSdpParser::setOriginUserName(std::string_view name)
{
    if (name.empty())
        return -1;
    m_session.origin.userName = name.substr(0, SdpLimit::kName);
    return 0;
}

int CSdpParser::addSessionAttribute(std::string_view name, std::optional<std::string_view> value)
{
    if (name.empty()) {
        STREAM_LOG(Error, "sdp_add_attribute failed, name:%p \n", static_cast<const void*>(name.data()));
        return -1;
    }
    editAttribute(m_session, name, value);
    return 0;
}

int CSdpParser::addSessionConnection(std::string_view address, uint8_t ttl, int count, std::string_view networkType,
                                     std::string_view addressType)
{
    return addConnection(&m_session, address, ttl, count, networkType, addressType);
}

int CSdpParser::addMedia(std::string_view mediaType, int port, int portCount, std::string_view protocol,
                         std::string_view formats, int trackId)
{
    if (mediaType.empty() || protocol.empty() || formats.empty() || portCount <= 0)
        return -1;
    if (trackId < 0 || trackId > kMaxTrackId) {
        STREAM_LOG(Error, "CSdpParser::addMedia error, track id=%d \n", trackId);
        return -1;
    }

    SdpMedia media;
    media.trackId = trackId;
    media.control = "trackID=" + std::to_string(trackId);
    media.type = mediaType.substr(0, SdpLimit::kName);
    media.port = static_cast<uint16_t>(port);
    media.portCount = portCount;
    media.protocol = protocol.substr(0, SdpLimit::kToken);
    media.formats.emplace_back(formats);
    media.attributes.push_back({"control", media.control});
    m_session.media.push_back(std::move(media));
    return 0;
}

int CSdpParser::removeMedia(int index)
{
    if (!findMedia(index))
        return -1;
    m_session.media.erase(m_session.media.begin() + index);
    return 0;
}

int CSdpParser::addMediaAttribute(int index, std::string_view name, std::optional<std::string_view> value)
{
    SdpMedia* media = findMedia(index);
    if (!media || name.empty() || name == "control")
        return -1;
    editAttribute(*media, name, value);
    return 0;
}

int CSdpParser::addMediaConnection(int index, std::string_view address, uint8_t ttl, int count,
                                   std::string_view networkType, std::string_view addressType)
{
    return addConnection(findMedia(index), address, ttl, count, networkType, addressType);
}

int CSdpParser::setMediaPort(int index, uint16_t port)
{
    SdpMedia* media = findMedia(index);
    if (!media)
        return -1;
    media->port = port;
    return 0;
}

int CSdpParser::getSessionConnectionCount() const
{
    return static_cast<int>(m_session.connections.size());
}

std::vector<SdpConnection> CSdpParser::getSessionConnections() const
{
    return m_session.connections;
}

std::optional<std::string> CSdpParser::getMikeyMessage(size_t capacity) const
{
    constexpr std::string_view kPrefix = "mikey ";

    const std::string* value = valueByPrefix(m_session, "key-mgmt");
    if (value && value->size() >= capacity) {
        STREAM_LOG(Error, "lower buffer length, actual:%zu need:%zu\n", capacity, value->size());
        return std::nullopt;
    }
    if (!value || value->size() < kPrefix.size()) {
        STREAM_LOG(Error, "can't find mikey message,sdp:%s\n", m_attachedText.c_str());
        return std::nullopt;
    }
    return value->substr(kPrefix.size());
}

SdpPacketization CSdpParser::getPacketizationSupported() const
{
    return offersZvav(m_session, "packetization-supported") ? SdpPacketization::Zvav : SdpPacketization::Standard;
}

bool CSdpParser::isRtpPayloadSupported() const
{
    return offersZvav(m_session, "rtppayload-supported");
}

int CSdpParser::getMediaCount() const
{
    return static_cast<int>(m_session.media.size());
}

SdpMediaType CSdpParser::getMediaType(int index) const
{
    const SdpMedia* media = findMedia(index);
    for (const auto& [name, type] : kMediaTypes) {
        if (media && media->type == name)
            return type;
    }
    return SdpMediaType::Other;
}

int CSdpParser::getMediaPort(int index) const
{
    const SdpMedia* media = findMedia(index);
    return media ? media->port : -1;
}

int CSdpParser::getMediaFormat(int index) const
{
    const SdpMedia* media = findMedia(index);
    return media ? media->payload : -1;
}

std::optional<std::string> CSdpParser::getMediaControl(int index) const
{
    const SdpMedia* media = findMedia(index);
    return media && !media->control.empty() ? std::optional(media->control) : std::nullopt;
}

int CSdpParser::getTrackIdByControl(std::string_view control) const
{
    const auto media = std::ranges::find(m_session.media, control, &SdpMedia::control);
    return media == m_session.media.end() ? -1 : media->trackId;
}

std::optional<std::string> CSdpParser::getSessionAttribute(std::string_view name) const
{
    const std::string* value = valueNamed(m_session, name);
    return value ? std::optional(*value) : std::nullopt;
}

std::optional<std::string> CSdpParser::getMediaAttribute(int index, std::string_view name) const
{
    const SdpMedia* media = findMedia(index);
    const std::string* value = media ? valueNamed(*media, name) : nullptr;
    return value ? std::optional(*value) : std::nullopt;
}

std::vector<SdpConnection> CSdpParser::getMediaConnections(int index) const
{
    const SdpMedia* media = findMedia(index);
    return media ? media->connections : std::vector<SdpConnection>();
}

std::optional<std::string> CSdpParser::getMediaEncodingName(int index) const
{
    const SdpMedia* media = findMedia(index);
    const RtpMap map = readRtpMap(media ? valueByPrefix(*media, "rtpmap") : nullptr);
    return map.encoding.empty() ? std::nullopt : std::optional(map.encoding);
}

int CSdpParser::getMediaClockRate(int index) const
{
    const SdpMedia* media = findMedia(index);
    if (!media) {
        Infra::printWarn("no media-obj found for media_index[%d]\n", index);
        return -1;
    }
    return readRtpMap(valueByPrefix(*media, "rtpmap")).clockRate.value_or(-1);
}

int CSdpParser::getAudioChannels(int index) const
{
    const SdpMedia* media = findMedia(index);
    return media && media->type == "audio" ? readRtpMap(valueNamed(*media, "rtpmap")).channels.value_or(1) : -1;
}

SdpDirection CSdpParser::getMediaDirection(int index) const
{
    const SdpMedia* media = findMedia(index);
    if (!media)
        return SdpDirection::NoMedia;
    for (const SdpAttribute& attribute : media->attributes) {
        const auto* found = std::ranges::find(kDirections, attribute.name, &Named<SdpDirection>::name);
        if (found != std::end(kDirections))
            return found->value;
    }
    return SdpDirection::SendRecv;
}

SdpVideoCodec CSdpParser::getVideoEncodeType(int* index) const
{
    return firstCodec<SdpVideoCodec>(m_session, "video", kVideoCodecs, index);
}

SdpAudioCodec CSdpParser::getAudioEncodeType(int* index) const
{
    return firstCodec<SdpAudioCodec>(m_session, "audio", kAudioCodecs, index);
}

const SdpMedia* CSdpParser::findMedia(int index) const
{
    return index >= 0 && index < getMediaCount() ? &m_session.media[index] : nullptr;
}

SdpMedia* CSdpParser::findMedia(int index)
{
    return const_cast<SdpMedia*>(std::as_const(*this).findMedia(index));
}

} // namespace Zarvo::StreamSvr
