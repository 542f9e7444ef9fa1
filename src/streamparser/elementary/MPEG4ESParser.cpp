/*
 * Answers questions about a frame by searching it afresh for its layer header or its VOP on every
 * call. The free functions below decode rates and times that the layer search does not cover;
 * CRawMPEG4Stream applies them after fill, so that their results replace its rate.
 */
#include "streamparser/elementary/MPEG4ESParser.h"

#include "mediabase/BitReader.h"
#include "mediabase/Mpeg4Headers.h"
#include "streamparser/core/DateTime.h"
#include "streamparser/elementary/StartCodes.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;
using namespace std::string_view_literals;

int CMPEG4ESParser::fill(ByteView data, ParserFrameInfo& frame)
{
    const auto layer = findMpeg4Vol(data);
    if (!layer)
        return -1;
    // The incoming frame.frameRate is an input too: it is kept when the layer states no rate, and
    // the default comes last.
    frame.frameRate = rateOrDefault(layer->frameRate ? layer->frameRate : frame.frameRate);
    frame.width = layer->width;
    frame.height = layer->height;
    frame.reorderFrames = layer->reorderFrames;
    return 0;
}

FrameSubType CMPEG4ESParser::frameType(ByteView data) const
{
    const auto type = findMpeg4VopType(data);
    if (!type)
        return FrameSubType::Unclassified;
    if (type == Mpeg4VopType::I)
        return FrameSubType::I;
    // Sprite pictures are reported as P here, although startsPicture does not accept them.
    return type == Mpeg4VopType::B ? FrameSubType::B : FrameSubType::P;
}

bool CMPEG4ESParser::hasPicture(ByteView data) const
{
    return findCode(data, [](uint8_t code) { return code == Mpeg4Code::kVop; }).has_value();
}

bool CMPEG4ESParser::startsPicture(ByteView data) const
{
    const auto type = findMpeg4VopType(data);
    return type && type != Mpeg4VopType::Sprite;
}

std::optional<VolPatternRate> matchVolPattern(ByteView layer)
{
    constexpr size_t kPatternSize = 8;
    constexpr int32_t kHighestPlausibleRate = 30;

    // Eight bytes cover every field below; the furthest ends at bit 58.
    if (layer.size() < kPatternSize)
        return std::nullopt;
    const auto field = [layer](size_t firstBit, unsigned count) {
        BitReader in(layer);
        in.skip(firstBit);
        return int32_t(in.bits(count));
    };

    // The first byte may have any value here. The rate is ticks per second over ticks per frame in
    // whole numbers: 30000 / 1001 gives 29. An increment of 0 counts as no match, which also
    // avoids dividing by zero.
    if (startsWith(layer.subspan(1), "\xC8\x88")) {
        const int32_t increment = field(43, 15);
        return increment ? std::optional(VolPatternRate{field(25, 16) / increment}) : std::nullopt;
    }
    // The sv suffix keeps the length of a literal that starts with a zero byte; as a plain C
    // string it would be empty.
    if (startsWith(layer, "\x00\x86"sv))
        return VolPatternRate{field(22, 16) <= kHighestPlausibleRate ? field(22, 16) : kDefaultFrameRate};
    if (startsWith(layer, "\x00\xC8\x08\x80"sv))
        return VolPatternRate{field(36, 5)};
    if (startsWith(layer, "\x00\xCA"sv))
        return VolPatternRate{field(40, 5), true};
    return std::nullopt;
}

int32_t userDataRate(uint8_t stated)
{
    constexpr uint8_t kHighestRate = 100;
    constexpr uint8_t kOneOrFewer = 255;

    // Tested first, since 255 is also above the highest rate and would otherwise give the default,
    // as 101 to 254 do.
    if (stated == kOneOrFewer)
        return 1;
    return stated <= kHighestRate ? rateOrDefault(stated) : kDefaultFrameRate;
}

void readGroupOfVopTime(ByteView group, ParserFrameInfo& frame)
{
    BitReader in(group);
    frame.dateTime.hour = int32_t(in.bits(5));
    frame.dateTime.minute = int32_t(in.bits(6));
    // Without this skip the seconds would start one bit early: a set marker before 30 (011110)
    // would read as 101111, which is 47.
    in.skip(1); // marker
    frame.dateTime.second = int32_t(in.bits(6));
    frame.timestamp = int32_t(makeTime(frame.dateTime));
}

} // namespace Zarvo::StreamParser
