/*
 * Finds the video object layer and the first VOP in a run of MPEG-4 Visual data and reads size,
 * frame rate, coding type and display time from them. The three find functions each walk the start
 * codes from the beginning and keep nothing between calls. A VOP's time can't be read without its
 * layer, because the layer's resolution sets the width of the increment: findMpeg4Vol comes first,
 * and its timeIncrementResolution goes into findMpeg4VopTime.
 */
#include "mediabase/Mpeg4Headers.h"

#include "mediabase/BitReader.h"
#include "mediabase/NalUnits.h"

#include <bit>

namespace Zarvo::MediaBase {

namespace {

enum class Shape : uint32_t { Rectangular, Binary, BinaryOnly, Grayscale };

constexpr size_t kIdentifierBits = 7; // verid, priority
constexpr size_t kMarkerBits = 1;

bool isVideoObject(ByteView body)
{
    constexpr uint32_t kVideoId = 1;

    BitReader in(body);
    // The identifier is optional and shifts the type behind it by seven bits.
    if (in.flag())
        in.skip(kIdentifierBits);
    return in.bits(4) == kVideoId;
}

/// Also tells whether the layer states that it has no B VOPs.
Shape readLayerShape(BitReader& in, bool& lowDelay)
{
    constexpr uint32_t kExtendedPar = 15;

    in.skip(9); // random_accessible_vol, video_object_type_indication
    if (in.flag())
        in.skip(kIdentifierBits);
    if (in.bits(4) == kExtendedPar)
        in.skip(16); // par_width, par_height
    // Holds for a layer without control parameters, which then counts as having no B VOPs.
    lowDelay = true;
    if (in.flag()) {
        in.skip(2); // chroma_format
        lowDelay = in.flag();
        if (in.flag())
            in.skip(79); // VBV parameters
    }
    // Leaves the reader right behind the shape, where readRectangularLayer has to start. Two bits
    // cover exactly the four shapes.
    return Shape{in.bits(2)};
}

/// The width of vop_time_increment.
unsigned incrementBits(uint32_t resolution)
{
    // Enough bits for the largest increment, resolution - 1: 25 gives 5 bits, 30000 gives 15. A
    // resolution of 0 or 1 still takes one bit.
    return resolution > 1 ? static_cast<unsigned>(std::bit_width(resolution - 1)) : 1;
}

std::optional<Mpeg4Vol> readRectangularLayer(BitReader& in)
{
    Mpeg4Vol layer;
    in.skip(kMarkerBits);
    const uint32_t resolution = in.bits(16);
    layer.timeIncrementResolution = static_cast<int>(resolution);
    in.skip(kMarkerBits);
    if (in.flag()) {
        const uint32_t increment = in.bits(incrementBits(resolution));
        // 30000 over 1001 gives 29. The test for zero guards the division.
        layer.frameRate = increment ? static_cast<int>(resolution / increment) : 0;
    }
    in.skip(kMarkerBits);
    layer.width = static_cast<int>(in.bits(13));
    in.skip(kMarkerBits);
    layer.height = static_cast<int>(in.bits(13));
    return in.ok() ? std::optional(layer) : std::nullopt;
}

} // namespace

std::optional<Mpeg4Vol> findMpeg4Vol(ByteView data)
{
    for (auto start = nextStartCode(data); start; start = nextStartCode(data, start->codePosition())) {
        // A VOP before any layer means that the layer is not in this data.
        if (start->code == Mpeg4Code::kVop || (start->code == Mpeg4Code::kVisualObject && !isVideoObject(start->body)))
            break;
        if (start->code < Mpeg4Code::kFirstLayer || start->code > Mpeg4Code::kLastLayer)
            continue;
        BitReader in(start->body);
        bool lowDelay = true;
        const Shape shape = readLayerShape(in, lowDelay);
        if (shape == Shape::Rectangular) {
            auto layer = readRectangularLayer(in);
            if (layer && !lowDelay)
                layer->reorderFrames = 1;
            // A truncated layer ends the search with nothing; later layers are not tried.
            return layer;
        }
        // Only a layer of bare shape is passed over for the next one.
        if (shape != Shape::BinaryOnly)
            break;
    }
    return std::nullopt;
}

std::optional<Mpeg4VopType> findMpeg4VopType(ByteView data)
{
    for (auto start = nextStartCode(data); start; start = nextStartCode(data, start->codePosition())) {
        // A VOP start code at the very end has no type byte yet and is skipped.
        if (start->code == Mpeg4Code::kVop && !start->body.empty())
            return Mpeg4VopType{start->body[0] >> 6};
    }
    return std::nullopt;
}

std::optional<Mpeg4VopTime> findMpeg4VopTime(ByteView data, int timeIncrementResolution)
{
    // Longer runs of seconds are damage.
    constexpr uint32_t kMostSeconds = 60;
    if (timeIncrementResolution <= 0)
        return std::nullopt;
    // The latest complete group header before the VOP wins; 1 h 2 min 3 s becomes 3723.
    std::optional<uint32_t> groupSeconds;
    for (auto start = nextStartCode(data); start; start = nextStartCode(data, start->codePosition())) {
        if (start->code == Mpeg4Code::kGroupOfVop) {
            BitReader code(start->body);
            const uint32_t hours = code.bits(5);
            const uint32_t minutes = code.bits(6);
            code.skip(kMarkerBits);
            const uint32_t seconds = code.bits(6);
            if (code.ok())
                groupSeconds = (hours * 60 + minutes) * 60 + seconds;
        }
        if (start->code != Mpeg4Code::kVop)
            continue;
        BitReader in(start->body);
        Mpeg4VopTime time{.type = static_cast<Mpeg4VopType>(in.bits(2)), .groupSeconds = groupSeconds};
        // Each 1 bit adds a second and a 0 ends the run, so 110 means two seconds.
        while (in.ok() && in.flag()) {
            if (++time.seconds > kMostSeconds)
                return std::nullopt;
        }
        in.skip(kMarkerBits);
        // A wrong resolution would read the wrong number of bits here without any error.
        time.increment = in.bits(incrementBits(static_cast<uint32_t>(timeIncrementResolution)));
        return in.ok() ? std::optional(time) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace Zarvo::MediaBase
