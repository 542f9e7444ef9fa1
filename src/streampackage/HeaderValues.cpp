/*
 * Turns codec codes and frame properties into the tags, rates and sizes of container headers, and
 * writes the wave and bitmap format structures from them. WaveFormat::of picks the tag and the
 * coded bits. For MS ADPCM, takeBlockSize must see the first frame before the format's size is
 * asked for or the format is written, because both change once the block size is known. The size
 * and the writing branch on the same two tests, so a change to one needs the same change in the
 * other.
 */
#include "streampackage/HeaderValues.h"

#include "mediabase/G726.h"
#include "mediabase/Zvav.h"

#include <bit>
#include <ctime>
#include <utility>

namespace Zarvo::StreamPackage {

int64_t currentTime()
{
    return std::time(nullptr);
}

uint32_t currentTime1904()
{
    constexpr int64_t kSecondsFrom1904To1970 = 2'082'844'800;
    return static_cast<uint32_t>(currentTime() + kSecondsFrom1904To1970);
}

uint32_t packDateTime(int64_t time)
{
    return MediaBase::ZVAVDateTime::local(time != 0 ? time : currentTime()).pack();
}

uint16_t audioFormatTag(EncodeType codec)
{
    constexpr EncodeType kG711UAsInZvav{10};
    constexpr EncodeType kAudioCode15{15};
    constexpr EncodeType kCode23{23};
    static constexpr std::pair<EncodeType, uint16_t> kTags[] = {
        // G.729 and G.726 under the tags that players read them by: those of the kit's first files (0x0044, 0x0040)
        // name other codecs to them. Code 23 names no codec that a frame tells; it keeps its first tag.
        {EncodeType::G729, MediaBase::WaveFormatTag::kG729},
        {kG711UAsInZvav, 0x0007},
        {EncodeType::G721, MediaBase::WaveFormatTag::kG726},
        {EncodeType::MsAdpcm, 0x0002},
        {EncodeType::G711A, 0x0006},
        {kAudioCode15, 0x4201},
        {EncodeType::Pcm16, 0x0001},
        {EncodeType::G711U, 0x0007},
        {kCode23, 0x0014},
        {EncodeType::G726At40, MediaBase::WaveFormatTag::kG726},
        {EncodeType::G726At32, MediaBase::WaveFormatTag::kG726},
        {EncodeType::G726At24, MediaBase::WaveFormatTag::kG726},
        {EncodeType::G726At16, MediaBase::WaveFormatTag::kG726},
    };
    for (const auto& [type, tag] : kTags) {
        if (type == codec)
            return tag;
    }
    return 0;
}

uint32_t codedBitsPerSample(EncodeType codec)
{
    constexpr uint32_t kG729Bits = 1; // 8 kbit/s at 8 kHz
    return codec == EncodeType::G729 ? kG729Bits : static_cast<uint32_t>(StreamParser::g726Bits(codec));
}

std::optional<Bytes> filedSound(const PackageFrameInfo& frame)
{
    // G721 shares this tag with the four G726 codes, so the one comparison catches all five.
    if (audioFormatTag(frame.encodeType) != MediaBase::WaveFormatTag::kG726)
        return std::nullopt;
    return MediaBase::repackG726(frame.payload(), static_cast<int>(codedBitsPerSample(frame.encodeType)),
                                 MediaBase::G726Packing::LowBitsFirst);
}

WaveFormat WaveFormat::of(EncodeType codec, uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample,
                          uint64_t speakers)
{
    // Frames of speech state the bits of the samples decoded; the header states those that are coded.
    const uint32_t coded = codedBitsPerSample(codec);
    return {audioFormatTag(codec), channels, sampleRate, coded != 0 ? coded : bitsPerSample, speakers};
}

WaveFormat WaveFormat::of(const PackageFrameInfo& frame)
{
    return of(frame.encodeType, frame.channels, frame.sampleRate, frame.bitsPerSample, frame.speakers);
}

uint32_t WaveFormat::speechBlockAlignment() const
{
    // Ten bytes carry 80 samples at one coded bit each, which is 10 ms at 8 kHz.
    constexpr uint32_t kG729FrameBytes = 10;
    if (tag == MediaBase::WaveFormatTag::kG729)
        return kG729FrameBytes * channelCount();
    return tag == MediaBase::WaveFormatTag::kG726 ? channelCount() : 0;
}

namespace {

// Two bytes of valid bits, four of speaker mask and sixteen of sub-format GUID.
constexpr uint16_t kSpeakersExtensionSize = 22;

/// The predictor's coefficient pairs of MS ADPCM, which every encoder uses and its format states.
constexpr std::pair<int16_t, int16_t> kAdpcmCoefficients[] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                                              {240, 0}, {460, -208}, {392, -232}};
// Two 16-bit counts, then seven pairs of four bytes: 4 + 28 = 32.
constexpr uint16_t kAdpcmExtensionSize = 4 + 4 * std::size(kAdpcmCoefficients);
/// Each channel's predictor, delta and two first samples.
constexpr uint32_t kAdpcmBlockHeaderSize = 7;
constexpr uint32_t kAdpcmBits = 4;

} // namespace

uint32_t WaveFormat::bytesPerSecond() const
{
    // A rate from the bits alone would miss the block headers. One channel in blocks of 256 bytes
    // at 8000 Hz has 500 samples to a block, so 8000 * 256 / 500 = 4096 bytes a second. The
    // product is taken in 64 bits because it can pass 32. A block no longer than its headers gives
    // 0 samples, which must not become the divisor.
    if (statesAdpcmBlocks() && samplesPerBlock() != 0)
        return static_cast<uint32_t>(uint64_t{sampleRate} * blockSize / samplesPerBlock());
    // The coded bits count here: G.729 at 8000 Hz on one channel gives 8000 * 1 / 8 = 1000.
    return sampleRate * bitsPerSample / 8 * channelCount();
}

uint32_t WaveFormat::samplesPerBlock() const
{
    const uint32_t headers = kAdpcmBlockHeaderSize * channelCount();
    // Two channels in blocks of 512 bytes: 14 bytes of headers leave 498, which hold 996 codes or
    // 498 for each channel, and the two samples in the header make 500. The comparison keeps the
    // unsigned subtraction from wrapping.
    return blockSize > headers ? (blockSize - headers) * (8 / kAdpcmBits) / channelCount() + 2 : 0;
}

void WaveFormat::takeBlockSize(uint32_t firstFrameSize)
{
    // The first size taken stays, so later frames of another length do not alter what the header
    // states.
    if (tag == MediaBase::WaveFormatTag::kMsAdpcm && blockSize == 0)
        blockSize = firstFrameSize;
}

bool WaveFormat::namesSpeakers() const
{
    // The mask must have exactly one bit for each channel: 0x3F fits six channels, but not five.
    // Otherwise the plain format is written.
    return tag == MediaBase::WaveFormatTag::kPcm && channelCount() > 2 &&
           std::popcount(speakers) == static_cast<int>(channelCount());
}

uint32_t WaveFormat::sizeWithSpeakers() const
{
    constexpr uint32_t kPlainSize = 18;
    if (statesAdpcmBlocks())
        return kPlainSize + kAdpcmExtensionSize;
    // 18 bytes for a plain format, 40 with speakers, and 50 for MS ADPCM above.
    return kPlainSize + (namesSpeakers() ? kSpeakersExtensionSize : 0);
}

void WaveFormat::writeWithSpeakers(MediaBase::ByteWriter& out, uint32_t blockAlignment) const
{
    if (statesAdpcmBlocks()) {
        // The caller's alignment is not used here, since the block size takes its place.
        writeAdpcmBlocks(out);
        return;
    }
    if (!namesSpeakers()) {
        write(out, blockAlignment);
        out.le16(0); // extra size
        return;
    }
    // The tag changes in a copy, so this format still counts as PCM for later calls. The byte rate
    // comes out the same under either tag.
    WaveFormat extensible = *this;
    extensible.tag = MediaBase::WaveFormatTag::kExtensible;
    extensible.write(out, blockAlignment);
    out.le16(kSpeakersExtensionSize);
    out.le16(static_cast<uint16_t>(bitsPerSample)); // all of them valid
    out.le32(static_cast<uint32_t>(speakers));
    // The sub-format: PCM, in the GUID of the wave format tags.
    out.le32(MediaBase::WaveFormatTag::kPcm);
    out.le16(0x0000);
    out.le16(0x0010);
    // The last eight bytes of a GUID are stored in reading order, unlike the three fields before
    // them, hence big-endian.
    out.be64(0x8000'00AA'0038'9B71);
}

void WaveFormat::writeAdpcmBlocks(MediaBase::ByteWriter& out) const
{
    // The copy states four bits in place of the decoded samples' count. Its block size is kept, so
    // the byte rate still follows from whole blocks.
    WaveFormat coded = *this;
    coded.bitsPerSample = kAdpcmBits;
    coded.write(out, blockSize);
    out.le16(kAdpcmExtensionSize);
    out.le16(static_cast<uint16_t>(samplesPerBlock()));
    out.le16(static_cast<uint16_t>(std::size(kAdpcmCoefficients)));
    for (const auto& [first, second] : kAdpcmCoefficients) {
        // Negative coefficients go out in two's complement: -256 becomes 0xFF00.
        out.le16(static_cast<uint16_t>(first));
        out.le16(static_cast<uint16_t>(second));
    }
}

void WaveFormat::write(MediaBase::ByteWriter& out, uint32_t blockAlignment) const
{
    out.le16(tag);
    // The count is never 0 here, and the byte rate is worked out from the same one.
    out.le16(static_cast<uint16_t>(channelCount()));
    out.le32(sampleRate);
    out.le32(bytesPerSecond());
    out.le16(static_cast<uint16_t>(blockAlignment));
    out.le16(static_cast<uint16_t>(bitsPerSample));
}

std::string_view BitmapFormat::compressionOf(EncodeType codec, std::string_view mpeg4Name)
{
    if (StreamParser::isH264(codec))
        return "H264";
    if (codec == EncodeType::Jpeg)
        return "MJPG";
    if (codec == EncodeType::Mpeg2)
        return "MPG2";
    if (codec == EncodeType::H265)
        return "HEVC";
    // The length is given because a view of the literal alone would end at its first zero and be
    // empty. The MPEG-4 name passes through unchanged, so it must have four characters too, or the
    // fields behind it in the header would shift.
    return codec == EncodeType::Mpeg4 ? mpeg4Name : std::string_view("\0\0\0\0", 4);
}

void BitmapFormat::write(MediaBase::ByteWriter& out, uint32_t imageSize, uint32_t extraSize) const
{
    // Counts the codec's own bytes as well, which the caller writes after this call.
    out.le32(kSize + extraSize);
    out.le32(width);
    out.le32(height);
    out.le16(1);  // planes
    out.le16(24); // bits per pixel
    out.text(compression);
    out.le32(imageSize);
    out.fill(16); // resolution and palette
}

} // namespace Zarvo::StreamPackage
