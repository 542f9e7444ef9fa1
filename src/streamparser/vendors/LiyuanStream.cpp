/*
 * Checks one frame at a time between its opening and closing words and, for H.264, rebuilds the
 * payload from the units worth keeping. The length of a unit comes from bytes in front of its
 * start code, so the collector needs the data before the search position too. The frame bytes stay
 * whole, with only the payload replaced.
 */
#include "streamparser/vendors/LiyuanStream.h"

#include "mediabase/ByteReader.h"
#include "mediabase/NalUnits.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

/// The length, with its start code, of the unit at `pos`. Nothing for a kind of unit that is left out, and for one too
/// near the beginning to have a length.
std::optional<size_t> unitLength(ByteView data, size_t pos)
{
    constexpr size_t kSpsLength = 16;
    constexpr size_t kPrefixSize = 4;
    constexpr uint8_t kLowestPlainSliceByte = 0x81;

    ByteReader unit(data.subspan(pos + kLongStartCode.size()));
    const int type = h264NalType(unit.u8());
    if (type == H264Nal::kSps)
        return kSpsLength;
    if (pos < kPrefixSize || (type != H264Nal::kPps && !H264Nal::isSlice(type)))
        return std::nullopt;

    ByteReader prefix(data.subspan(pos - kPrefixSize));
    // The byte behind the NAL header decides where a slice's length stands. It is read only for
    // slices, as a PPS ends the test first.
    if (type == H264Nal::kPps || unit.u8() >= kLowestPlainSliceByte)
        return prefix.le16();
    // Here the length starts one byte later and is one short: prefix bytes 00 10 02 00 give 0x0210
    // + 1 = 529.
    prefix.skip(1);
    return size_t{prefix.le16()} + 1;
}

} // namespace

Bytes collectNalUnits(ByteView data, size_t from)
{
    Bytes units;
    while (const auto start = findWord(data, from, [](uint32_t word) { return word == 1; })) {
        const auto length = unitLength(data, start->pos);
        // A length of 0 would find the same start code forever. One past the end stops the search
        // too, and the units found so far are kept.
        if (length && (*length == 0 || *length > data.size() - start->pos))
            break;
        append(units, data.subspan(start->pos, length.value_or(0)));
        // A unit that is left out adds nothing, and the search resumes one byte on.
        from = start->pos + length.value_or(1);
    }
    return units;
}

bool CLiyuanStream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    constexpr size_t kHeaderSize = 16;
    constexpr uint8_t kH264Kind = 0x40;

    ByteReader in(window.from(pos));
    in.skip(kWordSize);
    const size_t length = in.le32();
    in.skip(3);
    const uint8_t kind = in.u8();
    in.skip(4);
    const ByteView payload = in.bytes(length);
    const uint32_t trailer = in.be32();
    // Wait for the rest, unless the length is too large to be believed; that is reported below as
    // no frame.
    if (!in.ok() && length <= kMaxStatedLength)
        return false;

    frame.streamType = StreamType::Liyuan;
    if (length > kMaxStatedLength || trailer != fourCc("nwjk")) {
        frame.frameStatus = FrameStatus::NoFrame;
        return true;
    }
    const ByteView whole = window.span(pos, in.position());
    frame.setFrame(whole);
    frame.setPayload(payload);
    if (kind == kH264Kind) {
        // Starts behind the header but hands it over as well: a unit right at offset 16 has its
        // length in bytes 12 to 15. The trailer is left out.
        m_copies.storeFrame(whole, collectNalUnits(whole.first(kHeaderSize + length), kHeaderSize), frame);
        describeNextPicture(m_codec, *this, frame);
    }
    return true;
}

} // namespace Zarvo::StreamParser
