#include "streamsvr/packetisation/payload/Mpeg4.h"

#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"
#include "streamsvr/packetisation/payload/Generic.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

size_t findMpeg4Header(ByteView data, uint8_t code)
{
    constexpr size_t kPrefix = kShortStartCode.size();
    for (size_t at = findStartCode(data); at + kPrefix < data.size(); at = findStartCode(data, at + kPrefix)) {
        if (data[at + kPrefix] == code)
            return at;
    }
    return data.size();
}

void zarvo_stmp_RtpCutMpeg4(const StmpFrame& frame, StmpNodeList& out)
{
    const ByteView vop = frame.data.subspan(findMpeg4Header(frame.data, Mpeg4Code::kVop));
    zarvo_stmp_RtpCutGeneric({vop.empty() ? frame.data : vop, frame.kind, frame.scratch}, out);
}

StmpResult zarvo_stmp_RtpAssembleMpeg4(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    StmpParamCache& cache = track.cache;
    const ByteView first = packets.front().payload;
    ByteView config = first.subspan(findMpeg4Header(first, Mpeg4Code::kSequence));
    config = config.first(findMpeg4Header(config, Mpeg4Code::kVop));
    if (!config.empty() && config.size() <= StmpParamCache::kMaxSize)
        cache.data = copyOf(config);

    std::optional<Mpeg4VopType> type;
    for (const RtpPacket& packet : packets) {
        if (!type)
            type = findMpeg4VopType(packet.payload);
        out.add(packet.payload);
    }

    cache.keyFrame = type == Mpeg4VopType::I;
    if (cache.keyFrame && config.empty())
        out.front().header = cache.data;
    if (!config.empty() || cache.width == 0) {
        if (const auto layer = findMpeg4Vol(cache.data)) {
            cache.width = layer->width;
            cache.height = layer->height;
        }
    }
    return type ? StmpResult::Frame : StmpResult::UnknownKind;
}

bool zarvo_stmp_RtpStartsMpeg4(ByteView payload)
{
    return findStartCode(payload) == 0;
}

} // namespace Zarvo::StreamSvr
