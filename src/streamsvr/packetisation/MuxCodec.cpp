#include "streamsvr/packetisation/MuxCodec.h"

#include "mediabase/Pes.h"

#include <array>

namespace Zarvo::StreamSvr {

namespace {

struct StreamType {
    MuxCodec codec;
    uint8_t value;
    bool written;
    bool read;
};

constexpr auto kStreamTypes = std::to_array<StreamType>({
    {MuxCodec::Mpeg4, 0x10, true, true},
    {MuxCodec::H264, 0x1B, true, true},
    {MuxCodec::Mpeg2Video, 0x02, false, true},
    {MuxCodec::H265, 0x24, true, false},
    {MuxCodec::Mpeg1Audio, 0x03, true, true},
    {MuxCodec::Aac, 0x0F, true, false},
});

} // namespace

MuxCodec toMuxCodec(std::optional<EncodeType> type)
{
    if (!type)
        return MuxCodec::None;
    switch (*type) {
    case EncodeType::H264:
    case EncodeType::H264Svc:
        return MuxCodec::H264;
    case EncodeType::Mpeg4:
        return MuxCodec::Mpeg4;
    case EncodeType::H265:
        return MuxCodec::H265;
    case EncodeType::OtherAudio:
        return MuxCodec::OtherAudio;
    case EncodeType::MpegAudio:
        return MuxCodec::MpegAudio;
    case EncodeType::Mpeg1Audio:
        return MuxCodec::Mpeg1Audio;
    case EncodeType::Aac:
        return MuxCodec::Aac;
    default:
        return static_cast<MuxCodec>(*type);
    }
}

uint8_t pesStreamId(MuxCodec codec, size_t index)
{
    const uint8_t first = countsAsVideo(codec) ? MediaBase::StreamId::kVideo : MediaBase::StreamId::kAudio;
    return static_cast<uint8_t>(first + index);
}

uint8_t toStreamType(MuxCodec codec)
{
    const auto* found = std::ranges::find(kStreamTypes, codec, &StreamType::codec);
    return found != kStreamTypes.end() && found->written ? found->value : 0;
}

MuxCodec fromStreamType(uint8_t streamType)
{
    const auto* found = std::ranges::find(kStreamTypes, streamType, &StreamType::value);
    return found != kStreamTypes.end() && found->read ? found->codec : MuxCodec::OtherAudio;
}

} // namespace Zarvo::StreamSvr
