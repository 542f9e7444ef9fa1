// Values that the headers of several containers carry. Any thread may call these.
#pragma once

#include "mediabase/ByteWriter.h"
#include "mediabase/WaveFormatTag.h"
#include "streampackage/PackageRecords.h"

namespace Zarvo::StreamPackage {

/// Seconds since 1970.
int64_t currentTime();

/// Seconds since 1904, as MP4 boxes count them; it wraps in 2040.
uint32_t currentTime1904();

/// The date-time word of a ZVAV header, in local time, for seconds since 1970. 0 means now.
uint32_t packDateTime(int64_t time);

/// The format tag of a wave format header; 0 for a codec without one.
uint16_t audioFormatTag(EncodeType codec);

constexpr bool isG711FormatTag(uint16_t tag)
{
    return tag == MediaBase::WaveFormatTag::kAlaw || tag == MediaBase::WaveFormatTag::kMulaw;
}

/// The bits of each sample of a codec of speech, at its rate, in a wave format header; 0 for other codecs.
uint32_t codedBitsPerSample(EncodeType codec);

/// The sound of a frame as AVI and ASF files hold it, where that differs from the frame's bytes: G.726 packs its code
/// words the other way round. Nothing otherwise.
std::optional<Bytes> filedSound(const PackageFrameInfo& frame);

/// The audio of an AVI, ASF or WAV file.
struct WaveFormat {
    uint16_t tag = MediaBase::WaveFormatTag::kPcm;
    uint32_t channels = 1;
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 16;
    uint64_t speakers = 0; ///< As the bits of the wave format's mask; 0 where none are named.
    /// Of MS ADPCM, whose frames are its blocks: the bytes of each; 0 until one is known.
    uint32_t blockSize = 0;

    static WaveFormat of(const PackageFrameInfo& frame);
    static WaveFormat of(EncodeType codec, uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample,
                         uint64_t speakers = 0);

    /// The bytes of the smallest unit of a codec of speech: the frame of G.729, a byte of each channel of ADPCM. 0
    /// for the other codecs.
    uint32_t speechBlockAlignment() const;

    /// Some sources leave the count out for their one channel.
    uint32_t channelCount() const { return std::max(channels, 1u); }
    uint32_t bytesPerSecond() const;

    /// Of MS ADPCM whose block size is known: readers decode it only by the block size, the samples of each block and
    /// the predictor's coefficients that its format states.
    bool statesAdpcmBlocks() const { return tag == MediaBase::WaveFormatTag::kMsAdpcm && blockSize != 0; }
    /// Of MS ADPCM of that block size: two samples of each channel in its header, then two to each byte.
    uint32_t samplesPerBlock() const;
    /// Of MS ADPCM: the block size of its first frame, unless it is known.
    void takeBlockSize(uint32_t firstFrameSize);

    /// The 16 bytes that every wave format header begins with.
    void write(MediaBase::ByteWriter& out, uint32_t blockAlignment) const;

    /// Whether it states which speaker each channel is for: PCM of more than two channels whose speakers are named, so
    /// that readers do not take another layout of as many channels.
    bool namesSpeakers() const;
    /// The whole format, with its extra size and the extension that names the speakers, or MS ADPCM's blocks.
    void writeWithSpeakers(MediaBase::ByteWriter& out, uint32_t blockAlignment) const;
    /// How long that is.
    uint32_t sizeWithSpeakers() const;

private:
    void writeAdpcmBlocks(MediaBase::ByteWriter& out) const;
};

/// The video of an AVI or ASF file.
struct BitmapFormat {
    static constexpr uint32_t kSize = 40;

    std::string_view compression; ///< Four characters.
    uint32_t width = 0;
    uint32_t height = 0;

    /// The two containers have different names for MPEG-4. A codec without a name gets four zeros.
    static std::string_view compressionOf(EncodeType codec, std::string_view mpeg4Name);

    /// `extraSize` bytes of the codec's own are to follow.
    void write(MediaBase::ByteWriter& out, uint32_t imageSize, uint32_t extraSize = 0) const;
};

} // namespace Zarvo::StreamPackage
