/*
 * Reads a frame's properties from the fixed bit positions at the start of the picture header. A
 * fill also stores the picture type, which is what frameType returns whatever bytes it is given,
 * so fill has to run first.
 */
#include "streamparser/elementary/FLV1ESParser.h"

#include "mediabase/BitReader.h"

#include <tuple>
#include <utility>

namespace Zarvo::StreamParser {

using MediaBase::BitReader;

namespace {

constexpr unsigned kStartCodeBits = 17;

std::pair<int32_t, int32_t> readPictureSize(BitReader& in)
{
    constexpr uint32_t kFirstFixedSize = 2;
    constexpr std::pair<int32_t, int32_t> kFixedSizes[] = {{352, 288}, {176, 144}, {128, 96},
                                                           {320, 240}, {160, 120}, {0, 0}};

    // Codes 0 and 1 are followed by an explicit size, as two 8-bit or two 16-bit numbers. Codes 2
    // to 7 index the table: 3 gives 176x144, and 7 reaches the last entry, 0x0.
    const uint32_t code = in.bits(3);
    if (code >= kFirstFixedSize)
        return kFixedSizes[code - kFirstFixedSize];
    const unsigned sideBits = code == 0 ? 8 : 16;
    const auto width = int32_t(in.bits(sideBits));
    return {width, int32_t(in.bits(sideBits))};
}

} // namespace

int CFLV1ESParser::fill(ByteView data, ParserFrameInfo& frame)
{
    BitReader in(data);
    in.skip(kStartCodeBits + 5 + 8); // with the version and the temporal reference
    std::tie(frame.width, frame.height) = readPictureSize(in);
    m_pictureType = FrameSubType(in.bits(2));
    frame.frameSubType = m_pictureType;
    frame.frameRate = kDefaultFrameRate;
    return -1;
}

bool CFLV1ESParser::hasPicture(ByteView data) const
{
    // Sixteen zero bits and a one: data that begins 00 00 80 matches, and 00 00 01 does not.
    return BitReader(data).bits(kStartCodeBits) == 1;
}

} // namespace Zarvo::StreamParser
