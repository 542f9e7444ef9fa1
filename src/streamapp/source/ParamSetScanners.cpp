#include "mediabase/H264Headers.h"
#include "mediabase/H265Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"
#include "streamapp/source/FrameInfoParser.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {
namespace {

using namespace MediaBase;

constexpr size_t kVosSizeLimit = 1024;

/// The first start code at or after `from` that has at least two bytes behind it, or the end.
size_t findUnit(ByteView body, size_t from)
{
    const size_t position = findStartCode(body, from);
    return position + kShortStartCode.size() + 1 < body.size() ? position : body.size();
}

/// The same for SVAC's start codes, 00 00 00 01 and 80 00 00 01.
size_t findSvacUnit(ByteView body, size_t from)
{
    for (size_t at = findUnit(body, from + 1); at < body.size(); at = findUnit(body, at + 1)) {
        if (body[at - 1] == 0x00 || body[at - 1] == 0x80)
            return at - 1;
    }
    return body.size();
}

/// Offers each unit to `take` until that has all that it needs. Answers whether it came to that.
template <class Take>
bool scanUnits(ByteView body, size_t (*find)(ByteView, size_t), size_t startCodeSize, Take take)
{
    for (size_t start = find(body, 0); start < body.size();) {
        const size_t begin = start + startCodeSize;
        start = find(body, begin);
        if (start > begin && take(body.subspan(begin, start - begin)))
            return true;
    }
    return false;
}

size_t findMpeg4Code(ByteView body, uint8_t code, size_t from)
{
    size_t at = findUnit(body, from);
    while (at < body.size() && body[at + kShortStartCode.size()] != code)
        at = findUnit(body, at + 1);
    return at;
}

} // namespace

std::optional<KeyInfo> scanH264ParamSets(ByteView body, bool& svcFlag)
{
    ByteView sps;
    ByteView pps;
    const bool found = scanUnits(body, findUnit, kShortStartCode.size(), [&](ByteView unit) {
        const int type = h264NalType(unit.front());
        if (type == H264Nal::kSps)
            svcFlag = false;
        if (type == H264Nal::kSps || (type == H264Nal::kSubsetSps && svcFlag))
            sps = unit;
        else if (type == H264Nal::kPps)
            pps = unit;
        return !sps.empty() && !pps.empty();
    });
    if (found)
        return KeyInfo{.sps = copyOf(sps), .pps = copyOf(pps)};
    STREAM_LOG_STATIC(Error, "cannot find sps(%p) pps(%p) in IDR frame!\n", static_cast<const void*>(sps.data()),
                      static_cast<const void*>(pps.data()));
    return std::nullopt;
}

std::optional<KeyInfo> scanH265ParamSets(ByteView body)
{
    if (body.empty()) {
        STREAM_LOG_STATIC(Error, "invalid input para P(%p), len(%d)\n", static_cast<const void*>(body.data()), 0);
        return std::nullopt;
    }
    KeyInfo sets;
    const bool found = scanUnits(body, findUnit, kShortStartCode.size(), [&](ByteView unit) {
        if (const int type = h265NalType(unit.front()); H265Nal::isParameterSet(type))
            (type == H265Nal::kVps ? sets.vps : type == H265Nal::kSps ? sets.sps : sets.pps) = copyOf(unit);
        return !sets.vps.empty() && !sets.sps.empty() && !sets.pps.empty();
    });
    if (found)
        return sets;
    STREAM_LOG_STATIC(Error, "cannot find sps pps and vps in IDR frame!\n");
    return std::nullopt;
}

std::optional<KeyInfo> scanSvacParamSets(ByteView body)
{
    KeyInfo sets;
    const bool found = scanUnits(body, findSvacUnit, kLongStartCode.size(), [&](ByteView unit) {
        if (const int type = svacNalType(unit.front()); type == SvacNal::kSps || type == SvacNal::kPps)
            (type == SvacNal::kSps ? sets.sps : sets.pps) = copyOf(unit);
        return !sets.sps.empty() && !sets.pps.empty();
    });
    return found ? std::optional(sets) : std::nullopt;
}

std::optional<KeyInfo> scanMpeg4Vos(ByteView body)
{
    const size_t begin = findMpeg4Code(body, Mpeg4Code::kSequence, 0);
    if (begin == body.size()) {
        STREAM_LOG_STATIC(Error, "cannot find vos!\n");
        return std::nullopt;
    }
    const size_t size = findMpeg4Code(body, Mpeg4Code::kVop, begin) - begin;
    if (size >= kVosSizeLimit) {
        STREAM_LOG_STATIC(Error, "voslen is too large! len: %zu\n", size);
        return std::nullopt;
    }
    return KeyInfo{.vos = copyOf(body.subspan(begin, size))};
}

} // namespace Zarvo::StreamApp
