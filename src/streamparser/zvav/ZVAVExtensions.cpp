/*
 * Walks a chain of tagged records behind the frame header. recordSize measures each one from its
 * first bytes, and a reader confined to that record goes through three functions, for format,
 * protection and carried values, which act only on tags they know. Values land in the frame, and
 * what the parser itself needs is returned. Later records overwrite what earlier ones set, and one
 * correction that depends on the codec waits until the walk is over.
 */
#include "streamparser/zvav/ZVAVExtensions.h"

#include "mediabase/ByteReader.h"
#include "mediabase/Checksums.h"
#include "mediabase/Zvav.h"
#include "streamparser/core/AudioFormat.h"

#include <algorithm>

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

// Record sizes include the tag byte.
constexpr size_t kShortRecordSize = 4;
constexpr size_t kLongRecordSize = 8;
constexpr size_t kGridCellSize = 16;

struct VideoCodec {
    uint8_t code;
    EncodeType type;
    // Empty means that the frame keeps the sub-id it has: code 12 changes only the type, while
    // code 8 also sets 1.
    std::optional<int32_t> subId;
};

constexpr VideoCodec kVideoCodecs[] = {
    {1, EncodeType::Mpeg4, 0}, {2, EncodeType::H264Device, 2}, {3, EncodeType::Mpeg4, 0},      {5, EncodeType::Jpeg, 5},
    {8, EncodeType::H264, 1},  {9, EncodeType::Mpeg2},         {10, EncodeType::ZVAVVideo10},  {11, EncodeType::Svac},
    {12, EncodeType::H265},    {13, EncodeType::ZVAVVideo13},  {14, EncodeType::PrivateVideo},
};
constexpr VideoCodec kUnknownVideoCodec = {0, EncodeType::Unknown, 15};

void setVideoCodec(ParserFrameInfo& frame, uint8_t code)
{
    const auto* found = std::ranges::find(kVideoCodecs, code, &VideoCodec::code);
    // A code missing from the table sets both values, Unknown and 15, so nothing of an earlier
    // codec remains.
    const VideoCodec& codec = found != std::end(kVideoCodecs) ? *found : kUnknownVideoCodec;
    frame.encodeType = codec.type;
    frame.codecSubId = codec.subId.value_or(frame.codecSubId);
}

int32_t deinterlaceOf(uint8_t interlace)
{
    // The record counts the other way round: 0 becomes kWholeFrame and kWholeFrame becomes 0.
    // Larger values count as whole frames.
    return interlace <= kWholeFrame ? kWholeFrame - interlace : kWholeFrame;
}

EncryptMethod encryptMethodOf(uint8_t code, uint8_t highestCode)
{
    // Methods are numbered one above the codes. With a highest code of 2, code 0 gives method 1
    // and code 3 gives None; with 4, code 3 gives method 4.
    return code <= highestCode ? EncryptMethod{code + 1} : EncryptMethod::None;
}

void readAudioFormat(ByteReader& in, ParserFrameInfo& frame)
{
    constexpr uint8_t kMuLawCode = 10;

    frame.channels = in.u8();
    const uint8_t code = in.u8();
    // Only mu-law needs translating; other codes are taken as EncodeType values as they are.
    frame.encodeType = code == kMuLawCode ? EncodeType::G711U : EncodeType{code};
    frame.bitsPerSample = bitsPerSampleOf(frame.encodeType);
    frame.sampleRate = zvavSampleRate(in.u8());
}

template <typename Value, size_t Count>
void readBytes(ByteReader& in, std::array<Value, Count>& values)
{
    std::ranges::generate(values, [&in] { return in.u8(); });
}

template <size_t Count>
void readShorts(ByteReader& in, std::array<int16_t, Count>& values)
{
    std::ranges::generate(values, [&in] { return int16_t(in.le16()); });
}

/// The size of the record that `records` begin with.
size_t recordSize(ByteView records)
{
    // Uses a reader of its own, so the caller's stays at the start of the record.
    ByteReader in(records);
    switch (in.u8()) {
    case 0x82:
    case 0x88:
    case 0x8A:
    case 0x8C:
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x95:
    case 0x9A:
    case 0x9B:
        return kLongRecordSize;
    case 0x99: {
        const size_t columns = in.u8();
        // A grid of 4 columns and 3 rows takes 8 + 4 * 3 * 16 = 200 bytes.
        return kLongRecordSize + columns * in.u8() * kGridCellSize;
    }
    case 0x9C:
        in.skip(3);
        // The 16-bit length counts only the data behind the eight fixed bytes that read9C goes
        // through.
        return kLongRecordSize + in.le16();
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3:
        // These records state their whole size in the byte behind the tag, which is why their
        // readers begin by skipping one byte.
        return in.u8();
    default:
        return kShortRecordSize;
    }
}

// The readers of the records. Each has `in` behind the tag.

void readFormatRecord(ZVAVTag tag, ByteReader& in, ParserFrameInfo& frame)
{
    constexpr int32_t kSizeUnit = 8;
    constexpr int32_t kBitRateUnit = 16000;

    if (tag == ZVAVTag::PictureSize) {
        frame.deinterlace = deinterlaceOf(in.u8());
        frame.width = in.u8() * kSizeUnit;
        frame.height = in.u8() * kSizeUnit;
    } else if (tag == ZVAVTag::ExactPictureSize) {
        frame.deinterlace = deinterlaceOf(in.u8());
        in.skip(2);
        frame.width = in.le16();
        frame.height = in.le16();
    } else if (tag == ZVAVTag::VideoFormat) {
        in.skip(1);
        setVideoCodec(frame, in.u8());
        frame.frameRate = in.u8();
    } else if (tag == ZVAVTag::AudioFormat) {
        readAudioFormat(in, frame);
    } else if (tag == ZVAVTag::AudioFormatWithBitRate) {
        in.skip(1);
        readAudioFormat(in, frame);
        const uint8_t bitRateCode = in.u8();
        // Codes 0 to 2 give 0, 16000 and 32000; higher ones count as not stated.
        frame.audioBitRate = bitRateCode <= 2 ? bitRateCode * kBitRateUnit : 0;
    }
}

void readProtectionRecord(ZVAVTag tag, ByteReader& in, ParserFrameInfo& frame, ZVAVExtensions& found)
{
    if (tag == ZVAVTag::Verification) {
        const uint32_t value = in.le32();
        in.skip(2);
        // The byte may hold a method without a name, which accepts() deals with.
        found.verification = {value, ZVAVExtensions::CheckMethod{in.u8()}};
    } else if (tag == ZVAVTag::EncryptedBody) {
        found.encryptedBody = true;
        frame.encryptMethod = encryptMethodOf(in.u8(), 2);
    } else if (tag == ZVAVTag::EncryptedRegion) {
        found.encryptedRegion = true;
        frame.encryptMethod = encryptMethodOf(in.u8(), 4);
        frame.encryptOffset = in.le16();
        frame.encryptLength = in.le32();
    }
}

void read99(ByteReader& in, size_t offsetInFrame, ParserFrameInfo& frame)
{
    frame.ext99Count1 = in.u8();
    frame.ext99Count2 = in.u8();
    frame.ext99Value1 = int16_t(in.le16());
    frame.ext99Value2 = int16_t(in.le16());
    in.skip(1);
    // Eight bytes have been read by now, tag included, so a record 100 bytes into the frame gives
    // offset 108. What remains is the grid.
    frame.ext99DataOffset = int16_t(offsetInFrame + in.position());
    frame.ext99DataLength = uint16_t(in.remaining());
}

void read9C(ByteReader& in, ParserFrameInfo& frame)
{
    frame.ext9CValue = in.le24();
    frame.ext9CLength = in.le16();
    // Both flags are inverted: a zero byte means true.
    frame.ext9CFlag1 = in.u8() == 0;
    frame.ext9CFlag2 = in.u8() == 0;
    frame.ext9CData = in.rest().data();
}

void readB0(ByteReader& in, ParserFrameInfo& frame)
{
    in.skip(1);
    frame.extB0Value = int16_t(in.le16());
    in.skip(3);
    const ByteView data = in.bytes(in.u8());
    frame.extB0Data = data.data();
    // Taken from the view and not from the stated byte, so that pointer and length agree.
    frame.extB0Length = uint8_t(data.size());
}

void readB1(ByteReader& in, ParserFrameInfo& frame)
{
    in.skip(1);
    const ByteView text = in.rest();
    frame.extB1Text = text.data();
    // The text ends at its first zero byte, or with the record if there is none. The record's
    // one-byte size leaves at most 253 bytes of text, so the length fits.
    frame.extB1Length = uint8_t(std::ranges::find(text, 0) - text.begin());
}

void readB3(ByteReader& in, ParserFrameInfo& frame)
{
    in.skip(1);
    const uint32_t low = in.le16();
    readBytes(in, frame.extB3Bytes);
    // The two halves of the value lie on either side of the byte array: 0x5678 before it and
    // 0x1234 behind it give 0x12345678.
    frame.extB3Value = uint32_t{in.le16()} << 16 | low;
}

/// The records whose values are only passed on, under their tag's name.
void readCarriedRecord(uint8_t tag, ByteReader& in, size_t offsetInFrame, ParserFrameInfo& frame)
{
    switch (tag) {
    case 0x85:
        return readBytes(in, frame.ext85Values);
    case 0x8A:
        in.skip(1);
        // Besides its carried values this record names a codec, and so replaces one set by an
        // earlier record.
        setVideoCodec(frame, in.u8());
        in.skip(1);
        return readShorts(in, frame.ext8AValues);
    case 0x8B:
        frame.ext8BValue = in.u8();
        return;
    case 0x91:
        return readBytes(in, frame.ext91Values);
    case 0x92:
        in.skip(1);
        return readShorts(in, frame.ext92Values);
    case 0x93:
        frame.ext93Present = 1;
        return readBytes(in, frame.ext93Values);
    case 0x94:
        return readBytes(in, frame.ext94Values);
    case 0x96:
        return readBytes(in, frame.ext96Values);
    case 0x99:
        return read99(in, offsetInFrame, frame);
    case 0x9A:
        frame.ext9AByte = in.u8();
        return readShorts(in, frame.ext9AValues);
    case 0x9B:
        return readBytes(in, frame.ext9BValues);
    case 0x9C:
        return read9C(in, frame);
    case 0xB0:
        return readB0(in, frame);
    case 0xB1:
        return readB1(in, frame);
    case 0xB2:
        in.skip(1);
        // Counts back from the frame's own number: sequence 100 and a stated 3 give 97. The
        // unsigned subtraction may wrap, so 2 and 5 give -3.
        frame.extB2Sequence = int32_t(uint32_t(frame.sequence) - in.le16());
        return;
    case 0xB3:
        return readB3(in, frame);
    default:
        return;
    }
}

} // namespace

bool ZVAVExtensions::Verification::accepts(ByteView body) const
{
    switch (method) {
    case CheckMethod::WordSum:
        return value == wordSum(body);
    case CheckMethod::Xor:
        return value == xorBytes(body);
    case CheckMethod::Crc32:
        return value == crc32(body);
    }
    // Reached for an unnamed method, where nothing can be computed: only a stated value of 0
    // passes.
    return value == 0;
}

ZVAVExtensions readZVAVExtensions(ByteView records, ParserFrameInfo& frame)
{
    ZVAVExtensions found;
    for (ByteReader area(records); !area.atEnd();) {
        // Must be taken before sub() moves the area on to the next record.
        const size_t offsetInFrame = kZVAVHeaderSize + area.position();
        ByteReader in = area.sub(recordSize(area.rest()));
        const uint8_t tag = in.u8();
        // A record that states size 0 leaves no tag to read and ends the walk here; otherwise the
        // loop would stay at the same position.
        if (!in.ok())
            break;
        // The three functions share one reader, so a tag handled by two of them would be read on
        // from where the first stopped.
        readFormatRecord(ZVAVTag{tag}, in, frame);
        readProtectionRecord(ZVAVTag{tag}, in, frame, found);
        readCarriedRecord(tag, in, offsetInFrame, frame);
        found.layered |= ZVAVTag{tag} == ZVAVTag::Layered;
    }
    // Done after the walk because the codec record may come before or behind the one with the
    // field mode.
    if (frame.encodeType == EncodeType::Mpeg4 || frame.encodeType == EncodeType::H264Device)
        frame.deinterlace = kWholeFrame;
    return found;
}

} // namespace Zarvo::StreamParser
