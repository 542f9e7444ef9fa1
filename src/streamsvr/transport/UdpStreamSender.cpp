#include "streamsvr/transport/UdpStreamSender.h"

#include "streamsvr/protocol/SdpHelper.h"
#include "streamsvr/transport/FramePacketiser.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr int kVideoSlot = 0;
constexpr int kAudioSlot = 1;
constexpr int kDataSlot = 4;

constexpr std::pair<std::string_view, EncodeType> kVideoEncodings[] = {
    {"H264", EncodeType::H264}, {"MPEG4", EncodeType::Mpeg4},  {"MP4V-ES", EncodeType::Mpeg4},
    {"JPEG", EncodeType::Jpeg}, {"MP2T", EncodeType::Mpeg2Ts},
};

struct Placement {
    int slot;
    EncodeType encodeType;
};

EncodeType videoEncodeType(const std::string& name)
{
    for (const auto& [known, type] : kVideoEncodings) {
        if (known == name)
            return type;
    }
    STREAMSVR_LOG_STATIC(Error, "Not Support Video ForMat:%s\n", name.c_str());
    return EncodeType::Unknown;
}

std::optional<Placement> placementOf(const CSdpParser& sdp, int position)
{
    switch (const SdpMediaType type = sdp.getMediaType(position)) {
    case SdpMediaType::Video:
        return Placement{kVideoSlot, videoEncodeType(sdp.getMediaEncodingName(position).value_or(""))};
    case SdpMediaType::Audio: {
        // Each codec goes in its own payload format, as the description names it.
        CSdpHelper helper;
        helper.setParser(&sdp);
        const auto encoding = helper.getEncodeType(position);
        return Placement{kAudioSlot, encoding ? encoding->encodeType : EncodeType::OtherAudio};
    }
    case SdpMediaType::Application:
        return Placement{kDataSlot, EncodeType::ApplicationData};
    default:
        STREAMSVR_LOG_STATIC(Error, "Not Support mediaType:%d\n", static_cast<int>(type));
        return std::nullopt;
    }
}

RtpSenderState senderOf(const CSdpParser& sdp, int position, EncodeType encodeType)
{
    CSdpHelper helper;
    helper.setParser(&sdp);
    RtpSenderState sender;
    sender.encodeType = encodeType;
    sender.payloadType = static_cast<uint8_t>(sdp.getMediaFormat(position));
    sender.clockRate = sdp.getMediaClockRate(position);
    // A static payload type needs no rtpmap.
    if (sender.clockRate <= 0)
        sender.clockRate = helper.getSample(position);
    // Sampled sound is timed by its samples, and so by its channels.
    if (const auto encoding = helper.getEncodeType(position);
        isAudio(encodeType) && encoding && encoding->bitsPerSample != 0) {
        sender.bitsPerSample = encoding->bitsPerSample;
        sender.channels = helper.getAudioToneNum(position);
    }
    return sender;
}

} // namespace

UdpStreamSenderPtr CUdpStreamSender::create(int type)
{
    return UdpStreamSenderPtr(new CUdpStreamSender(type));
}

CUdpStreamSender::~CUdpStreamSender()
{
    m_channel->destroy();
}

void CUdpStreamSender::destroy()
{
    STREAMSVR_LOG(Info, "CUdpStreamSender::destroy(). \n");
    delete this;
}

int CUdpStreamSender::setSdp(std::string_view sdp, std::span<int> slots)
{
    CSdpParser parser;
    if (parser.attach(sdp) != 0) {
        STREAMSVR_LOG(Error, "sdp invalid !\n %s \n", std::string(sdp).c_str());
        return -1;
    }
    const int count = parser.getMediaCount();
    if (count <= 0 || count > std::ssize(slots)) {
        STREAMSVR_LOG(Error, "meidaNum invalid!\n");
        return -1;
    }
    if (m_type != kTypeRtp) {
        STREAMSVR_LOG(Error, "not support this type: %d\n", m_type);
        return 0;
    }
    const std::lock_guard lock(m_mutex);
    for (int position = 0; position < count; ++position) {
        const auto place = placementOf(parser, position);
        if (!place ||
            !preparePacketiser(m_parsers[place->slot], senderOf(parser, position, place->encodeType), place->slot))
            return -1;
        slots[position] = place->slot;
    }
    return count;
}

bool CUdpStreamSender::Attach(int socket, int mediaIndex, const char* address, int port)
{
    if (socket < 0 || port < 0 || port > UINT16_MAX || !address || mediaIndex < 0 || mediaIndex > kSlotCount)
        return false;
    return m_channel->addDataChannel({socket, mediaIndex, address, static_cast<uint16_t>(port), false}) == 0;
}

bool CUdpStreamSender::detach(int mediaIndex)
{
    STREAMSVR_LOG(Info, "CUdpStreamSender::detach ,mediaindex[%d]\n", mediaIndex);
    m_channel->removeDataChannel(mediaIndex);
    return true;
}

bool CUdpStreamSender::putFrame(int mediaIndex, const CMediaFrame& frame)
{
    if (mediaIndex < 0 || mediaIndex >= kSlotCount || !frame.valid()) {
        STREAMSVR_LOG(Error, "Mediaframe put parameter is bad, igored. mediaIndex :[%d]\n", mediaIndex);
        return false;
    }
    const std::lock_guard lock(m_mutex);
    if (!m_parsers[mediaIndex]) {
        STREAMSVR_LOG(Warn, "media index %d has no stream parser create. \n", mediaIndex);
        return false;
    }
    const CMediaFrame packets = packetiseFrame(*m_parsers[mediaIndex], frame);
    if (packets.valid() && m_channel->sendMedia(packets, mediaIndex) < 0)
        STREAMSVR_LOG(Error, "send media data failed, media index=%d \n", mediaIndex);
    return packets.valid();
}

} // namespace Zarvo::StreamApp
