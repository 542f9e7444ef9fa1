/*
 * Reads pieces of syntax that the parameter sets of several codecs share. The functions advance
 * one BitReader, so each must be called exactly where its fields begin. The reader needs bytes
 * from which nalPayload has already taken the emulation prevention.
 */
#include "mediabase/SpsSyntax.h"

#include "mediabase/NalUnits.h"

#include <climits>

namespace Zarvo::MediaBase {

Bytes nalPayload(ByteView nalUnit, size_t headerSize, size_t limit)
{
    const ByteView payload = nalUnit.subspan(std::min(headerSize, nalUnit.size()));
    // The limit counts escaped bytes, so the result can be shorter than it.
    return removeEmulationPrevention(payload.first(std::min(limit, payload.size())));
}

int readBoundedUe(BitReader& in, uint32_t max)
{
    const uint32_t value = in.ue();
    if (value <= max)
        return static_cast<int>(value);
    // The 0 returned is no value of the stream; only the failed reader tells the two apart.
    in.fail();
    return 0;
}

void skipUes(BitReader& in, int count)
{
    for (int i = 0; i < count; ++i)
        in.ue();
}

void applyCropping(BitReader& in, int chromaFormatIdc, int linesPerRow, int& width, int& height)
{
    constexpr int kChroma420 = 1;
    constexpr int kChroma422 = 2;

    if (!in.flag())
        return;
    const auto bothSides = [&in] {
        // Two offsets of 32 bits could overflow an int, so they are added in 64.
        const int64_t first = in.ue();
        return first + in.ue();
    };
    // Offsets count chroma samples, and rows also count linesPerRow: in 4:2:0 frames with
    // linesPerRow 1, a bottom offset of 4 takes 8 lines off, making 1088 into 1080.
    const int64_t columns = bothSides() * (chromaFormatIdc == kChroma420 || chromaFormatIdc == kChroma422 ? 2 : 1);
    const int64_t rows = bothSides() * (chromaFormatIdc == kChroma420 ? 2 : 1) * linesPerRow;
    if (columns < width && rows < height) {
        width -= static_cast<int>(columns);
        height -= static_cast<int>(rows);
    }
}

PixelAspect readVuiPictureFormat(BitReader& in)
{
    const PixelAspect aspect = readSampleAspect(in);
    if (in.flag())
        in.skip(1); // overscan_appropriate_flag
    if (in.flag()) {
        in.skip(4); // video_format, video_full_range_flag
        if (in.flag())
            in.skip(24); // colour description
    }
    if (in.flag())
        skipUes(in, 2); // chroma sample locations
    return aspect;
}

VideoTiming readVideoTiming(BitReader& in, unsigned ticksPerFrame)
{
    constexpr uint64_t kTicksPerSecond = 90000;

    const uint64_t unitsInTick = in.bits(32);
    const uint64_t timeScale = in.bits(32);
    if (unitsInTick == 0 || timeScale == 0 || !in.ok())
        return {};
    // For 1001 units, a scale of 60000 and 2 ticks per frame, this is 2002, the rate 29 and the
    // duration 3003.
    const uint64_t unitsInFrame = unitsInTick * ticksPerFrame;
    const uint64_t rate = timeScale / unitsInFrame;
    const uint64_t duration = (unitsInFrame * kTicksPerSecond + timeScale / 2) / timeScale;
    if (rate > INT_MAX || duration > INT_MAX)
        return {};
    return {static_cast<int>(rate), static_cast<int>(duration)};
}

} // namespace Zarvo::MediaBase
