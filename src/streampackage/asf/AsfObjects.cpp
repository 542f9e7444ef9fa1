#include "streampackage/asf/AsfObjects.h"

#include <algorithm>
#include <string_view>

namespace Zarvo::StreamPackage {

namespace {

struct Guid {
    uint32_t first;
    uint16_t second;
    uint16_t third;
    uint64_t rest;
};

constexpr Guid kHeaderObject = {0x75B22630, 0x668E, 0x11CF, 0xA6D9'00AA0062CE6C};
constexpr Guid kDataObject = {0x75B22636, 0x668E, 0x11CF, 0xA6D9'00AA0062CE6C};
constexpr Guid kSimpleIndexObject = {0x33000890, 0xE5B1, 0x11CF, 0x89F4'00A0C90349CB};
constexpr Guid kFilePropertiesObject = {0x8CABDCA1, 0xA947, 0x11CF, 0x8EE4'00C00C205365};
constexpr Guid kStreamPropertiesObject = {0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE6'00C00C205365};
constexpr Guid kHeaderExtensionObject = {0x5FBF03B5, 0xA92E, 0x11CF, 0x8EE3'00C00C205365};
constexpr Guid kReserved1 = {0xABD3D211, 0xA9BA, 0x11CF, 0x8EE6'00C00C205365};
constexpr Guid kLanguageListObject = {0x7C4346A9, 0xEFE0, 0x4BFC, 0xB229'393EDE415C85};
constexpr Guid kExtendedStreamPropertiesObject = {0x14E6A5CB, 0xC672, 0x4332, 0x8399'A96952065B5A};
constexpr Guid kMetadataObject = {0xC5F8CBEA, 0x5BAF, 0x4877, 0x8467'AA8C44FA4CCA};
constexpr Guid kPaddingObject = {0x1806D474, 0xCADF, 0x4509, 0xA4BA'9AABCB96AAE8};
constexpr Guid kVideoMedia = {0xBC19EFC0, 0x5B4D, 0x11CF, 0xA8FD'00805F5C442B};
constexpr Guid kAudioMedia = {0xF8699E40, 0x5B4D, 0x11CF, 0xA8FD'00805F5C442B};
constexpr Guid kNoErrorCorrection = {0x20FB5700, 0x5B55, 0x11CF, 0xA8FD'00805F5C442B};
constexpr Guid kAudioSpread = {0xBFC3CD50, 0x618F, 0x11CF, 0x8BB2'00AA00B4E220};
constexpr Guid kFileId = {0xCD166D85, 0x49AF, 0x55EA, 0x2351'7975F866A78B};
/// A payload extension system of 8 reserved bytes, then the start and end of the sample in 100 ns units (all ones for
/// none). GStreamer reads the Presentation Time as the time a sample is shown, ffmpeg as the time it is decoded unless
/// this extension gives it the start.
constexpr Guid kSampleTimesExtension = {0xFD3CC02A, 0x06DB, 0x4CFA, 0x801C'7212D38745E4};

constexpr size_t kGuidSize = 16;
constexpr size_t kObjectHeaderSize = kGuidSize + sizeof(uint64_t);
constexpr size_t kDataObjectHeadSize = 50;
constexpr uint64_t kUnitsPerSecond = 10'000'000;
constexpr uint32_t kSeekable = 2;

void writeGuid(ByteWriter& out, const Guid& guid)
{
    out.le32(guid.first);
    out.le16(guid.second);
    out.le16(guid.third);
    out.be64(guid.rest);
}

/// Whatever goes to the writer during its life is the object's data.
class Object {
public:
    Object(ByteWriter& out, const Guid& id) : m_out(out), m_start(out.position())
    {
        writeGuid(out, id);
        out.le64(0);
    }

    ~Object() { m_out.at(m_start + kGuidSize).le64(m_out.position() - m_start); }

private:
    ByteWriter& m_out;
    const size_t m_start;
};

void writeFileProperties(ByteWriter& out, const AsfHeaders& headers)
{
    constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
    constexpr uint32_t kBroadcast = 1;
    constexpr uint32_t kMaxBitRate = 1'511'712;
    const uint64_t created = static_cast<uint64_t>(headers.creationTime + kSecondsFrom1601To1970) * kUnitsPerSecond;
    // The file is played from the first picture or sound shown: readers take the preroll from every presentation
    // time, and the play duration holds it. Some take it from the packets' times but not from those in the payload
    // extensions, where reordered pictures state theirs: the sound beside them states its own there too, or it would
    // lead them by as much. A stream states its headers with its first picture, before it knows how long it lasts.
    const uint64_t start = headers.broadcast ? headers.startMs : std::min(headers.startMs, headers.durationMs);
    const uint64_t preroll = start;
    constexpr uint64_t kUnitsPerMs = kUnitsPerSecond / 1000;
    const uint64_t sendDuration = (headers.durationMs - start) * kUnitsPerMs;
    const uint64_t playDuration = sendDuration + preroll * kUnitsPerMs;

    const Object object(out, kFilePropertiesObject);
    writeGuid(out, kFileId);
    for (const uint64_t value : {headers.fileSize, created, headers.packets, playDuration, sendDuration})
        out.le64(headers.broadcast ? 1 : value);
    out.le64(preroll);
    out.le32(kSeekable | (headers.broadcast ? kBroadcast : 0));
    out.le32(kAsfPacketSize); // the least
    out.le32(kAsfPacketSize); // the most
    out.le32(kMaxBitRate);
}

void writeLanguageList(ByteWriter& out)
{
    static constexpr char16_t kLanguage[] = u"zh-cn";
    const Object object(out, kLanguageListObject);
    out.le16(1); // records
    out.u8(sizeof(kLanguage));
    for (const char16_t character : kLanguage)
        out.le16(character);
}

/// Of sound, `frameDuration` is 0.
void writeExtendedStreamProperties(ByteWriter& out, AsfStreamNumber stream, uint32_t frameDuration,
                                   bool presentationTimes)
{
    const Object object(out, kExtendedStreamPropertiesObject);
    out.fill(2 * 8 + 7 * 4); // start and end, bit rates, buffers, largest object
    out.le32(kSeekable);
    out.le16(static_cast<uint16_t>(stream));
    out.le16(0); // language index
    // By the length of a picture, not a whole rate: 12.5, 30000/1001 and one picture every 2 s are none.
    constexpr uint64_t kTicksPerSecond = 90000;
    out.le64(uint64_t{frameDuration} * kUnitsPerSecond / kTicksPerSecond);
    out.le16(0); // no stream names
    out.le16(presentationTimes ? 1 : 0);
    if (presentationTimes) {
        writeGuid(out, kSampleTimesExtension);
        out.le16(static_cast<uint16_t>(kAsfPresentationTimeSize));
        out.le32(0); // no information
    }
}

/// The pixels' shape, as two numbers of the video stream that players read.
void writeMetadata(ByteWriter& out, std::pair<uint32_t, uint32_t> pixelAspect)
{
    constexpr uint16_t kDword = 3;
    const std::pair<std::u16string_view, uint32_t> records[] = {{u"AspectRatioX", pixelAspect.first},
                                                                {u"AspectRatioY", pixelAspect.second}};
    const Object object(out, kMetadataObject);
    out.le16(static_cast<uint16_t>(std::size(records)));
    for (const auto& [name, value] : records) {
        out.le16(0); // reserved
        out.le16(static_cast<uint16_t>(AsfStreamNumber::Video));
        out.le16(static_cast<uint16_t>((name.size() + 1) * sizeof(char16_t)));
        out.le16(kDword);
        out.le32(sizeof(value));
        for (const char16_t character : name)
            out.le16(character);
        out.le16(0);
        out.le32(value);
    }
}

/// Pads itself up to the writer's position `end`.
void writeHeaderExtension(ByteWriter& out, const AsfHeaders& headers, size_t end)
{
    constexpr uint16_t kReserved2 = 6;
    const Object object(out, kHeaderExtensionObject);
    writeGuid(out, kReserved1);
    out.le16(kReserved2);
    out.le32(static_cast<uint32_t>(end - out.position() - sizeof(uint32_t)));
    writeLanguageList(out);
    writeExtendedStreamProperties(out, AsfStreamNumber::Video, headers.frameDuration, headers.presentationTimes);
    if (headers.audio && headers.soundTimes)
        writeExtendedStreamProperties(out, AsfStreamNumber::Audio, 0, true);
    constexpr size_t kMetadataSize = 110; // with its two named numbers
    const auto [pixelWidth, pixelHeight] = headers.pixelAspect;
    if (pixelWidth != 0 && pixelHeight != 0 && pixelWidth != pixelHeight &&
        out.position() + kMetadataSize + kObjectHeaderSize <= end)
        writeMetadata(out, headers.pixelAspect);
    const size_t padding = end - out.position() - kObjectHeaderSize;
    const Object paddingObject(out, kPaddingObject);
    out.fill(padding);
}

void writeStreamPropertiesHead(ByteWriter& out, AsfStreamNumber stream, uint32_t formatSize, uint32_t correctionSize)
{
    const bool isVideo = stream == AsfStreamNumber::Video;
    writeGuid(out, isVideo ? kVideoMedia : kAudioMedia);
    writeGuid(out, isVideo ? kNoErrorCorrection : kAudioSpread);
    out.le64(0); // Time Offset
    out.le32(formatSize);
    out.le32(correctionSize);
    out.le16(static_cast<uint16_t>(stream));
    out.le32(0);
}

void writeVideoProperties(ByteWriter& out, const BitmapFormat& format, ByteView codecData)
{
    constexpr uint8_t kReservedFlags = 2;
    const auto extraSize = static_cast<uint32_t>(codecData.size());
    const Object object(out, kStreamPropertiesObject);
    writeStreamPropertiesHead(out, AsfStreamNumber::Video, 11 + BitmapFormat::kSize + extraSize, 0);
    out.le32(format.width);
    out.le32(format.height);
    out.u8(kReservedFlags);
    out.le16(static_cast<uint16_t>(BitmapFormat::kSize + extraSize));
    format.write(out, 0, extraSize);
    out.bytes(codecData);
}

void writeAudioProperties(ByteWriter& out, const WaveFormat& format)
{
    constexpr uint16_t kExtraSize = 12;
    const Object object(out, kStreamPropertiesObject);
    if (format.statesAdpcmBlocks()) {
        // Its decoders need the extension that states its blocks.
        writeStreamPropertiesHead(out, AsfStreamNumber::Audio, format.sizeWithSpeakers(), 8);
        format.writeWithSpeakers(out, format.blockSize);
    } else {
        writeStreamPropertiesHead(out, AsfStreamNumber::Audio, 18 + kExtraSize, 8);
        const uint32_t speechBlock = format.speechBlockAlignment();
        format.write(out, speechBlock != 0 ? speechBlock : 2 * format.channelCount());
        out.le16(kExtraSize);
        out.fill(kExtraSize);
    }

    out.u8(1);                 // Span: nothing is spread
    out.le16(kAsfPayloadSize); // Virtual Packet Length
    out.le16(kAsfPayloadSize); // Virtual Chunk Length
    out.le16(1);               // Silence Data Length
    out.u8(0);
}

void writeHeaderObject(ByteWriter& out, const AsfHeaders& headers)
{
    Bytes streams;
    ByteWriter streamsOut(streams);
    writeVideoProperties(streamsOut, headers.video, headers.codecData);
    if (headers.audio)
        writeAudioProperties(streamsOut, *headers.audio);

    const size_t end = out.position() + asfHeadersSize(headers) - kDataObjectHeadSize;
    const Object object(out, kHeaderObject);
    out.le32(headers.audio ? 4 : 3); // objects
    out.u8(1);                       // Reserved1
    out.u8(2);                       // Reserved2
    writeFileProperties(out, headers);
    writeHeaderExtension(out, headers, end - streams.size());
    out.bytes(streams);
}

} // namespace

void writeAsfHeaders(ByteWriter& out, const AsfHeaders& headers)
{
    constexpr uint16_t kReserved = 0x0101;
    writeHeaderObject(out, headers);
    writeGuid(out, kDataObject);
    out.le64(kDataObjectHeadSize + headers.packets * kAsfPacketSize);
    writeGuid(out, kFileId);
    out.le64(headers.packets);
    out.le16(kReserved);
}

void writeAsfPackets(ByteWriter& out, const AsfMediaObject& object)
{
    constexpr uint8_t kTwoBytesOfErrorCorrection = 0x82;
    constexpr uint8_t kLengthTypeFlags = 0x90; // a 16-bit padding length
    constexpr uint8_t kPropertyFlags = 0x5D;   // a 32-bit offset; the other numbers in 8 bits
    constexpr uint8_t kKeyFrameBit = 0x80;
    constexpr uint8_t kReplicatedDataSize = 8;

    const size_t extensionSize = object.presentationMs ? kAsfPresentationTimeSize : 0;
    const size_t room = kAsfPayloadSize - extensionSize;
    for (size_t offset = 0; offset < object.data.size(); offset += room) {
        const ByteView payload = object.data.subspan(offset, std::min(room, object.data.size() - offset));
        const auto padding = static_cast<uint16_t>(room - payload.size());
        out.u8(kTwoBytesOfErrorCorrection);
        out.le16(0);
        out.u8(kLengthTypeFlags);
        out.u8(kPropertyFlags);
        out.le16(padding);
        out.le32(object.timeMs); // Send Time
        out.le16(0);             // Duration

        out.u8(static_cast<uint8_t>(object.stream) | (object.keyFrame ? kKeyFrameBit : 0));
        out.u8(object.number);
        out.le32(static_cast<uint32_t>(offset));
        out.u8(static_cast<uint8_t>(kReplicatedDataSize + extensionSize));
        out.le32(static_cast<uint32_t>(object.data.size()));
        out.le32(object.presentationMs.value_or(object.timeMs)); // Presentation Time
        if (object.presentationMs) {
            constexpr uint64_t kNoTime = ~uint64_t{0};
            out.le64(0);
            out.le64(*object.presentationMs * (kUnitsPerSecond / 1000));
            out.le64(kNoTime);
        }
        out.bytes(payload);
        out.fill(padding);
    }
}

void writeAsfSimpleIndex(ByteWriter& out, std::span<const AsfIndexEntry> entries)
{
    constexpr uint32_t kMaxPacketCount = 41960;
    const Object object(out, kSimpleIndexObject);
    writeGuid(out, kFileId);
    out.le64(kUnitsPerSecond); // between two entries
    out.le32(kMaxPacketCount);
    out.le32(static_cast<uint32_t>(entries.size()));
    for (const AsfIndexEntry& entry : entries) {
        out.le32(entry.firstPacket);
        out.le16(entry.packets);
    }
}

} // namespace Zarvo::StreamPackage
