/*
 * Searches the window for FLV tags and turns audio and video tags into frame records. Video passes
 * through readVideo to describePicture, sound through readAudio. H.264 units get start codes and
 * AAC units get ADTS headers, in copies that last until the next parse. Configuration tags give no
 * record but are remembered: H.264 key pictures get the parameter sets put before them, and AAC
 * gives no record until its configuration has come.
 */
#include "streamparser/containers/FlvStream.h"

#include "mediabase/Flv.h"
#include "mediabase/MpegAudio.h"
#include "mediabase/NalUnits.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

constexpr size_t kPreviousTagSizeField = 4;

struct TagHeader {
    FlvTagType type{};
    size_t dataSize = 0;
    uint32_t timestamp = 0;
};

// Nothing marks a tag's start, so the known type, the data size above zero and the stream id of
// zero are what tell a tag from other bytes. The braced initializers run in order, which the reads
// depend on.
std::optional<TagHeader> parseTagHeader(ByteView bytes)
{
    ByteReader in(bytes);
    TagHeader tag{.type = FlvTagType{in.u8()}, .dataSize = in.be24(), .timestamp = in.be24()};
    // The fourth byte is the highest: a low part of 0x000010 followed by 0x01 gives 0x01000010.
    tag.timestamp |= uint32_t{in.u8()} << 24;
    const uint32_t streamId = in.be24();
    const bool known = tag.type == FlvTagType::Audio || tag.type == FlvTagType::Video || tag.type == FlvTagType::Script;
    return known && tag.dataSize != 0 && streamId == 0 ? std::optional(tag) : std::nullopt;
}

EncodeType audioCodecOf(uint8_t soundFormat, int32_t bitsPerSample)
{
    switch (FlvSoundFormat{soundFormat}) {
    case FlvSoundFormat::PcmInHostOrder:
        return EncodeType::Pcm16;
    case FlvSoundFormat::Adpcm:
        return EncodeType::SwfAdpcm;
    case FlvSoundFormat::PcmLittleEndian:
        return bitsPerSample == 8 ? EncodeType::Pcm8 : EncodeType::Pcm16;
    case FlvSoundFormat::G711A:
        return EncodeType::G711A;
    case FlvSoundFormat::G711U:
        return EncodeType::G711U;
    case FlvSoundFormat::Aac:
        return EncodeType::Aac;
    case FlvSoundFormat::Mp3:
    case FlvSoundFormat::Mp3At8kHz:
        return EncodeType::Mp3;
    default:
        return EncodeType::Unknown;
    }
}

void appendUnit(Bytes& annexB, ByteView unit)
{
    // A start code with nothing behind it would also make readAvc take a tag without units for a
    // picture.
    if (unit.empty())
        return;
    append(annexB, kLongStartCode);
    append(annexB, unit);
}

void rememberParameterSet(Bytes& sets, ByteView unit)
{
    // Live streams repeat their configuration, and every key frame carries all that is remembered.
    constexpr size_t kMaxRememberedBytes = 16 * 1024;

    // The size is checked before the unit goes in, so the unit that finds the limit passed is the
    // first of a new collection. An empty unit clears nothing.
    if (sets.size() > kMaxRememberedBytes && !unit.empty())
        sets.clear();
    appendUnit(sets, unit);
}

} // namespace

Result CFlvStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    m_copies.clear();
    size_t pos = 0;
    // One byte more than the header, since a tag without data is not accepted.
    while (window.has(pos, kFlvTagHeaderSize + 1)) {
        // This search also passes over the file's header.
        const auto tag = parseTagHeader(window.from(pos));
        if (!tag) {
            ++pos;
            continue;
        }
        const size_t tagSize = kFlvTagHeaderSize + tag->dataSize;
        // The size behind the tag must have come too. Until then the tag stays in the window and
        // is read again from its start at the next parse. With 100 bytes of data the field lies at
        // pos + 111 and should say 111, and the next tag begins at pos + 115.
        const auto statedSize = window.readU32BE(pos + tagSize);
        if (!statedSize)
            break;

        ParserFrameInfo frame{.streamType = StreamType::Flv, .timestamp = int32_t(tag->timestamp)};
        // Tags are stamped in milliseconds when they are decoded; a picture states how much later it is shown.
        constexpr int64_t kTicksPerMs = 90;
        frame.presentationTime = int64_t{tag->timestamp} * kTicksPerMs;
        frame.frameStatus = statedSize == tagSize ? FrameStatus::Good : FrameStatus::NoFrame;
        const ByteReader data(window.span(pos + kFlvTagHeaderSize, tag->dataSize));
        if (tag->type == FlvTagType::Audio)
            frame.setFrame(window.span(pos, tagSize));
        window.setFramePositions(pos + kFlvTagHeaderSize, pos);
        // Script tags are passed over here as a whole, so their content is not searched for tags.
        if (tag->type == FlvTagType::Video ? readVideo(data, frame)
                                           : tag->type == FlvTagType::Audio && readAudio(data, frame))
            sink.onFrame(frame);
        pos += tagSize + kPreviousTagSizeField;
    }
    return window.keepFrom(pos);
}

bool CFlvStream::readVideo(ByteReader in, ParserFrameInfo& frame)
{
    const uint8_t typeAndCodec = in.u8();
    // The upper four bits are the picture's type, the lower four its codec: 0x17 is a key picture
    // of H.264, 0x27 an inter picture.
    const uint8_t pictureType = typeAndCodec >> 4;
    const auto codec = FlvVideoCodec(typeAndCodec & 0x0F);
    frame.frameType = FrameType::Video;
    frame.frameSubType = pictureType == kFlvInterPicture ? FrameSubType::P : FrameSubType::I;
    frame.deinterlace = kWholeFrame;

    if (codec == FlvVideoCodec::Avc)
        return readAvc(in, pictureType, frame);
    if (codec == FlvVideoCodec::SorensonH263)
        describePicture(EncodeType::SorensonH263, in.rest(), frame);
    else if (codec == FlvVideoCodec::Mpeg4)
        describePicture(EncodeType::Mpeg4, in.rest(), frame);
    return true;
}

bool CFlvStream::readAvc(ByteReader in, uint8_t pictureType, ParserFrameInfo& frame)
{
    const FlvPacketType type{in.u8()};
    constexpr uint32_t kSignBit = 0x80'0000;
    constexpr int64_t kTicksPerMs = 90;
    const uint32_t composition = in.be24();
    // Extends the sign of a 24-bit number: 0xFFFFD8 becomes 0x7FFFD8, less 0x800000 is -40, while
    // 0x000028 stays 40.
    const int64_t showingDelayMs = int64_t(composition ^ kSignBit) - int64_t{kSignBit};
    if (type == FlvPacketType::Configuration)
        readAvcConfiguration(in);
    if (type != FlvPacketType::Media || (pictureType != kFlvKeyPicture && pictureType != kFlvInterPicture))
        return false;

    Bytes picture;
    // A decoder can then start at any key picture. The sequence sets go first because the picture
    // sets refer to them.
    if (pictureType == kFlvKeyPicture) {
        append(picture, m_sequenceParameterSets);
        append(picture, m_pictureParameterSets);
    }
    const size_t parameterSetsSize = picture.size();
    while (!in.atEnd())
        appendUnit(picture, in.bytes(in.be32()));
    // Without units of its own, a key picture would be a record of parameter sets alone.
    if (picture.size() == parameterSetsSize)
        return false;
    describePicture(EncodeType::H264, m_copies.adopt(std::move(picture)), frame);
    // A tag at 1000 ms with a delay of 40 is decoded at 90000 and shown at 93600. Without a delay,
    // decodeTime is left as it was. A negative delay cannot take the showing time below 0.
    if (showingDelayMs != 0) {
        frame.decodeTime = frame.presentationTime;
        frame.presentationTime = std::max<int64_t>(frame.presentationTime + showingDelayMs * kTicksPerMs, 0);
    }
    return true;
}

void CFlvStream::readAvcConfiguration(ByteReader in)
{
    in.skip(6); // version, profile, compatibility, level, length size, count of SPS
    rememberParameterSet(m_sequenceParameterSets, in.bytes(in.be16()));
    in.skip(1); // count of PPS
    rememberParameterSet(m_pictureParameterSets, in.bytes(in.be16()));
}

void CFlvStream::describePicture(EncodeType codec, ByteView picture, ParserFrameInfo& frame)
{
    if (!m_codec)
        m_codec = createESParser(codec);
    frame.setFrameAndPayload(picture);
    m_codec->fill(picture, frame);
    m_helper.applyKeyFrameProperties(frame);
    // Set after fill, so that the codec named by the tag is the one that stands.
    frame.encodeType = codec;
    frame.sequence = m_helper.nextVideoSequence();
}

bool CFlvStream::readAudio(ByteReader in, ParserFrameInfo& frame)
{
    constexpr int32_t kSoundRates[] = {5512, 11025, 22050, 44100};
    constexpr int32_t kG711Rate = 8000;
    constexpr uint8_t kSixteenBits = 0x02;
    constexpr uint8_t kStereo = 0x01;

    // From the top: four bits of format, two of rate, one of sample size, one of channels. 0xAF is
    // AAC at 44100 Hz with 16 bits in stereo, though AAC's own configuration then goes before the
    // rate and channels.
    const uint8_t format = in.u8();
    frame.frameType = FrameType::Audio;
    frame.sampleRate = kSoundRates[format >> 2 & 3];
    frame.bitsPerSample = format & kSixteenBits ? 16 : 8;
    frame.channels = format & kStereo ? 2 : 1;
    frame.encodeType = audioCodecOf(format >> 4, frame.bitsPerSample);
    // Its rate bits are not used: it is always sampled at 8 kHz.
    if (frame.encodeType == EncodeType::G711A || frame.encodeType == EncodeType::G711U)
        frame.sampleRate = kG711Rate;
    frame.setPayload(in.rest());
    // The rate codes cannot say 48 kHz, nor any rate of MPEG-2's half rates: the frame header can.
    if (const auto header = frame.encodeType == EncodeType::Mp3 ? parseMpegAudioHeader(in.rest()) : std::nullopt) {
        frame.sampleRate = int32_t(header->sampleRate);
        frame.channels = int32_t(header->channels);
    }
    // The reader still stands behind the format byte, where AAC has its packet type. The sequence
    // number is drawn only afterwards, so a configuration tag leaves no gap in the numbers.
    if (frame.encodeType == EncodeType::Aac && !readAac(in, frame))
        return false;
    frame.sequence = m_helper.nextAudioSequence();
    return true;
}

bool CFlvStream::readAac(ByteReader in, ParserFrameInfo& frame)
{
    const FlvPacketType type{in.u8()};
    // A configuration that cannot be parsed leaves the earlier one in force. The speakers change
    // together with it, as makeAdtsFrame takes both.
    if (const auto config = type == FlvPacketType::Configuration ? parseAudioSpecificConfig(in.rest()) : std::nullopt) {
        m_aacConfig = config;
        m_aacSpeakers = programConfigOfAudioSpecificConfig(in.rest());
    }
    auto adts = type == FlvPacketType::Media && m_aacConfig ? makeAdtsFrame(*m_aacConfig, m_aacSpeakers, in.rest())
                                                            : std::nullopt;
    if (!adts)
        return false;
    // Replaces the whole tag that parse set as the frame, so that frame and payload are both the
    // ADTS copy.
    frame.setFrameAndPayload(m_copies.adopt(std::move(*adts)));
    // A rate of 0 keeps the one from the format byte, and so does a channel count of 0 below.
    if (const int rate = aacSampleRate(m_aacConfig->samplingFrequencyIndex))
        frame.sampleRate = rate;
    // The format byte calls all AAC stereo.
    if (const int channels =
            m_aacSpeakers ? m_aacSpeakers->channels : aacChannelCount(m_aacConfig->channelConfiguration))
        frame.channels = channels;
    return true;
}

} // namespace Zarvo::StreamParser
