/*
 * Reads picture size, codec and sound format from the extension records between a frame's header
 * and its body. checkFrameHead() must come first: it proves that the extension lies within the
 * frame, which the record walk relies on. RecordReader then steps from record to record and
 * remembers any failure, so callers may read on and test ok() at the end. Video takes one walk,
 * audio two.
 */
#include "streamapp/source/FrameInfoParser.h"

#include "mediabase/ByteReader.h"
#include "streamsvr/protocol/SampleRate.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {
namespace {

using MediaBase::ByteReader;
using MediaBase::ZVAVFrameHeader;
using MediaBase::ZVAVTag;

constexpr auto kTagVariable = ZVAVTag{0x84};
constexpr size_t kGridCellSize = 16;

constexpr size_t kShortRecord = 4;
constexpr size_t kLongRecord = 8;
constexpr int kPixelsPerSizeUnit = 8;
constexpr uint8_t kLayeredSubtype = 1;
constexpr int kMaxAudioFormatRecords = 2;

// The records that may occur in each kind of frame, those our own recordings carry among them. Their tags give their
// sizes, so a stranger ends the walk.
constexpr uint8_t kVideoTags[] = {0x80, 0x81, 0x82, 0x83, 0x84, 0x88, 0x8B, 0x91,
                                  0x92, 0x93, 0x94, 0x95, 0x99, 0x9A, 0x9B};
constexpr uint8_t kAudioChannelTags[] = {0x80, 0x81, 0x82, 0x83, 0x84, 0x88, 0x8C, 0x95, 0x96};
constexpr uint8_t kAudioFormatTags[] = {0x80, 0x81, 0x82, 0x83, 0x84, 0x88, 0x8C, 0x96};
constexpr uint8_t kShortTags[] = {0x80, 0x81, 0x83, 0x84, 0x8B, 0x94, 0x96};

/// Walks a frame's extension records.
class RecordReader {
public:
    // The header must have passed checkFrameHead() for this frame, or the subspan could reach past
    // its end.
    RecordReader(const char* logName, ByteView frame, const ZVAVFrameHeader& header, ByteView knownTags)
        : m_logName(logName),
          m_headerLength(header.bodyOffset()),
          m_rest(frame.subspan(MediaBase::kZVAVHeaderSize, header.extensionLength)),
          m_knownTags(knownTags)
    {
    }

    bool ok() const { return m_ok; }

    /// The next record's tag. Nothing at the end, or after a failure.
    std::optional<ZVAVTag> next()
    {
        if (!m_ok || m_rest.empty())
            return std::nullopt;
        // The tag is looked at before anything is skipped, because without a known tag the
        // record's length is unknown.
        const uint8_t tag = m_rest.front();
        if (std::ranges::count(m_knownTags, tag) == 0) {
            STREAM_LOG_STATIC(Error, "%s error ext_type:0x%x\n", m_logName, tag);
            m_ok = false;
            return std::nullopt;
        }
        m_record = m_rest;
        // For the two kinds of variable length this is only the part that must be present to work
        // out the real size.
        m_size = std::ranges::count(kShortTags, tag) != 0 ? kShortRecord : kLongRecord;
        if (ZVAVTag{tag} == kTagVariable)
            m_size = statedSize();
        else if (ZVAVTag{tag} == ZVAVTag::Grid)
            m_size = gridSize();
        // A last record that is cut short just ends the walk; it is an error only if someone reads
        // it through fields().
        m_rest = m_rest.subspan(std::min(m_size, m_rest.size()));
        return m_ok ? std::optional(ZVAVTag{tag}) : std::nullopt;
    }

    /// What follows the tag. Only a record that is read has to be whole.
    ByteReader fields()
    {
        if (m_record.size() < m_size)
            failLength();
        return ByteReader(m_record.subspan(1));
    }

private:
    // The size is a big-endian number after the tag and one other byte, and it counts from the
    // tag: 84 00 00 0C is a record of 12 bytes. Zero is refused, since the walk would stay on the
    // same record for ever.
    size_t statedSize()
    {
        ByteReader in = fields();
        in.skip(1);
        const size_t size = in.be16();
        if (m_ok && size == 0)
            failLength();
        return size;
    }

    /// The grid's cells follow its eight bytes.
    size_t gridSize()
    {
        ByteReader in = fields();
        const size_t columns = in.u8();
        const size_t rows = in.u8();
        // A grid of 2 by 3 cells takes 8 + 6 * 16 = 104 bytes.
        return kLongRecord + columns * rows * kGridCellSize;
    }

    void failLength()
    {
        STREAM_LOG_STATIC(Error, "%s error len:%zu\n", m_logName, m_headerLength);
        m_ok = false;
    }

    const char* m_logName;
    size_t m_headerLength;
    ByteView m_rest;
    ByteView m_knownTags;
    ByteView m_record;
    size_t m_size = 0;
    bool m_ok = true;
};

// Folds the codes that mean the same codec into one value: 3 becomes Mpeg4, 4 and 8 become H264.
// Other codes are kept as they are.
ZVAVVideoCodec videoCodecOf(uint8_t code)
{
    constexpr uint8_t kOtherMpeg4 = 3;
    constexpr uint8_t kOtherH264[] = {4, 8};
    if (code == kOtherMpeg4)
        return ZVAVVideoCodec::Mpeg4;
    return std::ranges::count(kOtherH264, code) != 0 ? ZVAVVideoCodec::H264 : ZVAVVideoCodec{code};
}

/// False for a record that tells neither size nor codec.
bool readVideoRecord(ZVAVTag tag, RecordReader& records, VideoFormat& format)
{
    if (tag != ZVAVTag::PictureSize && tag != ZVAVTag::ExactPictureSize && tag != ZVAVTag::VideoFormat) {
        // Having such a record is the whole message, so its fields are not read and it need not be
        // complete.
        format.svcFlag |= tag == ZVAVTag::Layered;
        return false;
    }
    ByteReader in = records.fields();
    if (tag == ZVAVTag::VideoFormat) {
        format.codecParam = in.u8();
        format.videoCodec = videoCodecOf(in.u8());
        format.frameRate = in.u8();
    } else if (tag == ZVAVTag::PictureSize) {
        in.skip(1);
        // Sizes are stored in units of 8 pixels to fit a byte: 88 by 72 is 704 by 576. The exact
        // record below holds pixels, and the later of two size records wins.
        format.width = in.u8() * kPixelsPerSizeUnit;
        format.height = in.u8() * kPixelsPerSizeUnit;
    } else {
        in.skip(3);
        format.width = in.le16();
        format.height = in.le16();
    }
    return true;
}

/// The bit rate that the longer record adds is not needed to serve the sound.
bool isAudioFormat(ZVAVTag tag)
{
    return tag == ZVAVTag::AudioFormat || tag == ZVAVTag::AudioFormatWithBitRate;
}

/// A frame that does not say is the only channel of its stream.
bool readAudioChannel(RecordReader records, AudioFrameInfo& info)
{
    // Takes its reader by value, so the walk does not move anyone else's position. It stops at the
    // first channel record or after two format records.
    for (int formats = 0; formats < kMaxAudioFormatRecords;) {
        const auto tag = records.next();
        if (!tag)
            break;
        formats += isAudioFormat(*tag);
        if (*tag != ZVAVTag::AudioChannel)
            continue;
        ByteReader in = records.fields();
        const int count = in.u8();
        const int channel = in.u8();
        // The index must fit the table of audio channels, so it is checked even when the count is
        // zero and the index goes unused.
        if (channel >= AudioMediaInfo::kMaxEntries) {
            STREAM_LOG_STATIC(Error, "parseAudioInfo error channel:%d\n", channel);
            return false;
        }
        if (count != 0) {
            info.audioCount = count;
            info.channel.index = channel;
        }
        break;
    }
    return records.ok();
}

bool readAudioFormat(RecordReader records, AudioChannelInfo& channel)
{
    int formats = 0;
    // A second format record overwrites the first, and nothing after it is looked at.
    while (formats < kMaxAudioFormatRecords) {
        const auto tag = records.next();
        if (!tag || *tag == ZVAVTag::AudioChannel)
            break;
        if (!isAudioFormat(*tag))
            continue;
        ByteReader in = records.fields();
        if (*tag == ZVAVTag::AudioFormatWithBitRate)
            in.skip(1); // its own size
        channel.channels = in.u8();
        channel.codec = ZVAVAudioCodec{in.u8()};
        channel.sampleRate = StreamSvr::sampleRateFromIndex(in.u8());
        // An unknown rate index comes back negative. A record that was too short has already been
        // logged, so it is not reported again as a bad rate.
        if (records.ok() && channel.sampleRate < 0) {
            STREAM_LOG_STATIC(Error, "invalid audio frequency!\n");
            return false;
        }
        ++formats;
    }
    return records.ok() && formats > 0;
}

} // namespace

std::optional<ZVAVFrameHeader> checkFrameHead(ByteView frame)
{
    if (frame.empty()) {
        STREAM_LOG_STATIC(Error, "invalid param!\n");
        return std::nullopt;
    }
    const auto header = MediaBase::parseZVAVHeader(frame);
    const int extensionLength = header ? header->extensionLength : 0;
    // A header that could not be parsed counts as having no extension. A frame too short for any
    // header is thus reported as short, not as having a bad tag.
    if (frame.size() < MediaBase::kZVAVHeaderSize + extensionLength) {
        STREAM_LOG_STATIC(Error, "len is to short!,len=%zu, frame_head->ext_data_len=%d \n", frame.size(),
                          extensionLength);
        return std::nullopt;
    }
    if (!header)
        STREAM_LOG_STATIC(Error, "invalid zvav tag \n");
    return header;
}

std::optional<VideoFormat> parseVideoInfo(ByteView frame)
{
    const auto header = checkFrameHead(frame);
    if (!header)
        return std::nullopt;
    if (!header->isVideo()) {
        STREAM_LOG_STATIC(Error, "parseVideoInfo not supported frame type:%d \n", static_cast<int>(header->type));
        return std::nullopt;
    }
    VideoFormat format;
    int count = 0;
    RecordReader records("parseVideoInfo", frame, *header, kVideoTags);
    while (const auto tag = records.next())
        count += readVideoRecord(*tag, records, format);
    if (!records.ok())
        return std::nullopt;
    // A size record alone or a codec record alone does not describe a picture.
    if (count < 2) {
        STREAM_LOG_STATIC(Error, "invalid count:%d\n", count);
        return std::nullopt;
    }
    // Decided after the walk, because the codec is known only then and the subtype is read this
    // way for H264 alone.
    format.layeredFlag = format.videoCodec == ZVAVVideoCodec::H264 && header->subtype == kLayeredSubtype;
    return format;
}

std::optional<AudioFrameInfo> parseAudioInfo(ByteView frame)
{
    const auto header = checkFrameHead(frame);
    if (!header)
        return std::nullopt;
    if (header->type != MediaBase::ZVAVFrameType::Audio) {
        STREAM_LOG_STATIC(Error, "frame type:%d is not equal 0xF0(AUDIO)\n", static_cast<int>(header->type));
        return std::nullopt;
    }
    AudioFrameInfo info{.channel = {.index = 0, .enable = true}};
    // Each call gets a fresh reader and walks from the first record, so the channel record may
    // stand before or after a format record. The format is not read if the channel was refused.
    if (readAudioChannel({"parseAudioInfo", frame, *header, kAudioChannelTags}, info) &&
        readAudioFormat({"parseAudioInfo", frame, *header, kAudioFormatTags}, info.channel))
        return info;
    return std::nullopt;
}

} // namespace Zarvo::StreamApp
