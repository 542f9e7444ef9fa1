#include "streamsvr/packetisation/MuxCodec.h"

#include "mediabase/MpegStreamType.h"
#include "mediabase/Pes.h"

#include <array>

namespace Zarvo::StreamSvr {

namespace {

using MediaBase::MpegStreamType;

struct StreamType {
    MuxCodec codec;
    MpegStreamType value;
    bool written;
    bool read;
};

constexpr auto kStreamTypes = std::to_array<StreamType>({
    {MuxCodec::Mpeg4, MpegStreamType::Mpeg4, true, true},
    {MuxCodec::H264, MpegStreamType::H264, true, true},
    {MuxCodec::Mpeg2Video, MpegStreamType::Mpeg2Video, false, true},
    {MuxCodec::H265, MpegStreamType::H265, true, false},
    {MuxCodec::Mpeg1Audio, MpegStreamType::Mpeg1Audio, true, true},
    {MuxCodec::Aac, MpegStreamType::Aac, true, false},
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
    return found != kStreamTypes.end() && found->written ? static_cast<uint8_t>(found->value) : 0;
}

MuxCodec fromStreamType(uint8_t streamType)
{
    const auto* found = std::ranges::find(kStreamTypes, MpegStreamType{streamType}, &StreamType::value);
    return found != kStreamTypes.end() && found->read ? found->codec : MuxCodec::OtherAudio;
}

} // namespace Zarvo::StreamSvr
