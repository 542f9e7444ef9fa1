/*
 * Builds the "stsd" box, from which a player learns the codec of a track and how to set up its
 * decoder. H.264 and AAC take their configuration from the first frame in the constructor, while
 * MPEG-4 and MPEG-2 video get theirs from key frames handed in later, so those calls must come
 * before `Write`. AAC and both of these video codecs keep it in `m_decoderSpecificInfo`, which
 * ends up inside the "esds" box; the H.264 parameter sets go into "avcC" instead.
 */
#include "streampackage/mp4/SampleDescription.h"

#include "mediabase/Adts.h"
#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"
#include "streampackage/AnnexB.h"

namespace Zarvo::StreamPackage {

namespace {

using namespace MediaBase::Mpeg4Code;
// Codes at which the configuration in front of a picture may begin. Bytes ahead of the first of
// them are not kept when the configuration is taken.
constexpr std::array<uint8_t, 7> kConfigurationCodes = {
    kFirstVideoObject, kFirstVideoObject + 1, kFirstLayer, kSequence, kUserData, kGroupOfVop, kVisualObject};

// ISO/IEC 14496-1.
enum class DescriptorTag : uint8_t { ElementaryStream = 3, DecoderConfig = 4, DecoderSpecificInfo = 5, SyncLayer = 6 };
enum class ObjectType : uint8_t { Mpeg4Visual = 0x20, Aac = 0x40, Mpeg2VideoMain = 0x61, MpegAudio = 0x69 };
// One byte of tag and the four of the size.
constexpr size_t kDescriptorHeaderSize = 5;

/// The size always takes four bytes of seven bits.
void writeDescriptorHeader(ByteWriter& out, DescriptorTag tag, size_t size)
{
    out.u8(static_cast<uint8_t>(tag));
    // The top bit says that another size byte follows. A size of 300 becomes 80 80 82 2C: 300 >> 7
    // is 2, and the low seven bits are 44. Higher bits that a shift leaves are cut off by the
    // cast, having gone out in the bytes before.
    for (int shift = 21; shift > 0; shift -= 7)
        out.u8(static_cast<uint8_t>(0x80 | size >> shift));
    out.u8(size & 0x7F);
}

ObjectType objectTypeOf(const Mp4TrackInfo& track)
{
    if (track.isVideo())
        return track.encodeType == EncodeType::Mpeg2 ? ObjectType::Mpeg2VideoMain : ObjectType::Mpeg4Visual;
    return track.encodeType == EncodeType::Aac ? ObjectType::Aac : ObjectType::MpegAudio;
}

std::string_view visualEntryType(EncodeType codec)
{
    if (StreamParser::isH264(codec))
        return "avc1";
    return codec == EncodeType::Mpeg4 || codec == EncodeType::Mpeg2 ? "mp4v" : "jpeg";
}

void writeSampleEntryHead(ByteWriter& out)
{
    out.fill(6);
    // Counted from one: the first entry of the track's data references.
    out.be16(1); // data_reference_index
}

} // namespace

CBox_stsd::CBox_stsd(const Mp4TrackInfo& track, ByteView firstFrame) : m_track(track)
{
    if (StreamParser::isH264(track.encodeType)) {
        m_sps = copyOf(extractSps(firstFrame));
        m_pps = copyOf(extractPps(firstFrame));
    } else if (track.encodeType == EncodeType::Aac) {
        // A rate without an index leaves the configuration empty, and the descriptor then goes out
        // without that part.
        const auto index = MediaBase::aacSamplingFrequencyIndex(static_cast<int>(track.sampleRate));
        // Speakers that no channel configuration names go with the element that names them, which the frames carry.
        const auto speakers = MediaBase::programConfigOfAdts(firstFrame);
        if (index && speakers) {
            m_decoderSpecificInfo = MediaBase::makeAudioSpecificConfig({.samplingFrequencyIndex = *index}, *speakers);
            // The sample entry must state as many channels as the configuration does, whatever the
            // track said before.
            m_track.channels = static_cast<uint32_t>(speakers->channels);
        } else if (index) {
            const auto channels = static_cast<int>(track.channels);
            const uint8_t configuration = MediaBase::aacChannelConfiguration(channels);
            m_decoderSpecificInfo = copyOf(MediaBase::makeAudioSpecificConfig(
                {.samplingFrequencyIndex = *index,
                 .channelConfiguration = configuration != 0 ? configuration : static_cast<uint8_t>(channels)}));
        }
    }
}

// Looks no further than the first picture. With a sequence header at 0, a layer header at 20 and
// the picture at 50, bytes 0 to 49 are stored and the frame from 50 on is returned. Without a
// picture, or without headers to take, the frame comes back whole.
ByteView CBox_stsd::takeConfiguration(ByteView keyFrame)
{
    constexpr size_t kCodeOffset = MediaBase::kShortStartCode.size();
    std::optional<size_t> begin;
    bool hasObjectLayer = false;
    for (size_t at = MediaBase::findStartCode(keyFrame); at + kCodeOffset < keyFrame.size();
         at = MediaBase::findStartCode(keyFrame, at + kCodeOffset)) {
        const uint8_t code = keyFrame[at + kCodeOffset];
        if (!begin && std::ranges::count(kConfigurationCodes, code) != 0)
            begin = at;
        hasObjectLayer = hasObjectLayer || code == kFirstLayer;
        if (code != kVop)
            continue;
        // No picture of the file decodes without the layer header, so a key frame that lacks it must not displace it.
        if (!begin || (m_hasObjectLayer && !hasObjectLayer))
            break;
        m_decoderSpecificInfo = copyOf(keyFrame.subspan(*begin, at - *begin));
        // Headers without a layer may be stored at first, but once a set with one is held, only
        // another such set replaces it.
        m_hasObjectLayer = hasObjectLayer;
        return keyFrame.subspan(at);
    }
    return keyFrame;
}

// The first header found stays; later key frames change nothing.
void CBox_stsd::copySequenceHeader(ByteView keyFrame)
{
    constexpr size_t kCodeOffset = MediaBase::kShortStartCode.size();
    if (!m_decoderSpecificInfo.empty())
        return;
    std::optional<size_t> begin;
    // The header with its extensions, up to the group or the picture.
    for (size_t at = MediaBase::findStartCode(keyFrame); at + kCodeOffset < keyFrame.size();
         at = MediaBase::findStartCode(keyFrame, at + kCodeOffset)) {
        const uint8_t code = keyFrame[at + kCodeOffset];
        if (code == MediaBase::Mpeg2Code::kSequenceHeader && !begin)
            begin = at;
        else if (begin && code != MediaBase::Mpeg2Code::kExtension && code != MediaBase::Mpeg2Code::kUserData) {
            // The copy needs a following start code to end it. A header that runs to the end of
            // the frame is not stored, so a later key frame can still supply one.
            m_decoderSpecificInfo = copyOf(keyFrame.subspan(*begin, at - *begin));
            return;
        }
    }
}

void CBox_stsd::Write(ByteWriter& out, BoxVariant variant) const
{
    const CBox stsd(out, "stsd", 0, 0);
    out.be32(1); // entry_count
    if (m_track.isVideo())
        writeVisualEntry(out);
    else
        writeAudioEntry(out, variant);
}

void CBox_stsd::writeVisualEntry(ByteWriter& out) const
{
    // Fixed point with 16 bits of fraction: 0x0048 is 72.
    constexpr uint32_t k72Dpi = 0x00480000;
    const CBox entry(out, visualEntryType(m_track.encodeType));
    writeSampleEntryHead(out);
    out.fill(16);
    out.be16(static_cast<uint16_t>(m_track.width));
    out.be16(static_cast<uint16_t>(m_track.height));
    out.be32(k72Dpi);
    out.be32(k72Dpi);
    out.be32(0);
    out.be16(1);      // frame_count
    out.fill(32);     // compressorname
    out.be16(24);     // depth
    out.be16(0xFFFF); // no colour table
    if (StreamParser::isH264(m_track.encodeType))
        writeAvcConfiguration(out);
    else if (m_track.encodeType == EncodeType::Mpeg4 || m_track.encodeType == EncodeType::Mpeg2)
        writeElementaryStreamDescriptor(out);
    // Pixels that the source's container shaped, where the stream may say nothing of them.
    if (m_track.pixelAspectWidth != 0 && m_track.pixelAspectHeight != 0 &&
        m_track.pixelAspectWidth != m_track.pixelAspectHeight) {
        // Square pixels, or a ratio with a zero in it, get no box. The 8 bytes are the two numbers
        // below.
        writeBoxHeader(out, "pasp", kBoxHeaderSize + 8);
        out.be32(m_track.pixelAspectWidth);
        out.be32(m_track.pixelAspectHeight);
    }
}

void CBox_stsd::writeAudioEntry(ByteWriter& out, BoxVariant variant) const
{
    // Minus two as a signed number, by which QuickTime marks sound whose packets vary in size.
    constexpr uint16_t kVariableCompression = 0xFFFE;
    const CBox entry(out, "mp4a");
    writeSampleEntryHead(out);
    out.be16(variant.quickTime ? 1 : 0); // version
    out.fill(6);                         // revision, vendor
    out.be16(static_cast<uint16_t>(m_track.channels));
    out.be16(static_cast<uint16_t>(m_track.bitsPerSample));
    out.be16(variant.quickTime ? kVariableCompression : 0);
    out.be16(0); // packet size
    // Fixed point again: 44100 is written as 0xAC440000.
    out.be32(m_track.sampleRate << 16);
    if (!variant.quickTime) {
        writeElementaryStreamDescriptor(out);
        return;
    }

    // These 16 bytes belong to version 1 of the entry alone, so they must stay behind the return
    // for MP4. QuickTime also expects the descriptor within "wave", after the format's name.
    out.be32(MediaBase::kAacSamplesPerFrame);
    out.fill(8); // bytes per packet and per frame
    out.be32(2); // bytes per sample
    const CBox wave(out, "wave");
    writeBoxHeader(out, "frma", kBoxHeaderSize + 4);
    out.text("mp4a");
    writeBoxHeader(out, "mp4a", kBoxHeaderSize + 4);
    out.be32(0);
    writeElementaryStreamDescriptor(out);
}

void CBox_stsd::writeAvcConfiguration(ByteWriter& out) const
{
    const CBox avcC(out, "avcC");
    writeAvcDecoderConfiguration(out, m_sps, m_pps);
}

void CBox_stsd::writeElementaryStreamDescriptor(ByteWriter& out) const
{
    constexpr uint8_t kStreamPriority = 0x10;
    constexpr uint8_t kVisualStream = 0x11;
    constexpr uint8_t kAudioStream = 0x15;
    constexpr uint8_t kSyncLayerOfMp4 = 2;
    const size_t infoSize = m_decoderSpecificInfo.size();
    // 13 is the object type, the stream type and the 11 bytes filled below.
    const size_t decoderConfigSize = 13 + (infoSize > 0 ? kDescriptorHeaderSize + infoSize : 0);

    const CBox esds(out, "esds", 0, 0);
    // Sizes precede contents, so they are summed up beforehand and must change along with the
    // writes below. With 2 bytes of configuration the decoder part is 13 + 5 + 2 = 20, and the
    // whole is 3 + 10 + 20 + 1 = 34: identifier and priority, two headers, the decoder part, the
    // sync layer byte.
    writeDescriptorHeader(out, DescriptorTag::ElementaryStream, 3 + 2 * kDescriptorHeaderSize + decoderConfigSize + 1);
    out.be16(static_cast<uint16_t>(m_track.type));
    out.u8(kStreamPriority);

    writeDescriptorHeader(out, DescriptorTag::DecoderConfig, decoderConfigSize);
    out.u8(static_cast<uint8_t>(objectTypeOf(m_track)));
    out.u8(m_track.isVideo() ? kVisualStream : kAudioStream);
    out.fill(11); // buffer size, highest and average bit rate
    // The same condition as in `decoderConfigSize`; if the two differed, the sizes already written
    // would be wrong.
    if (infoSize > 0) {
        writeDescriptorHeader(out, DescriptorTag::DecoderSpecificInfo, infoSize);
        out.bytes(m_decoderSpecificInfo);
    }

    writeDescriptorHeader(out, DescriptorTag::SyncLayer, 1);
    out.u8(kSyncLayerOfMp4);
}

} // namespace Zarvo::StreamPackage
