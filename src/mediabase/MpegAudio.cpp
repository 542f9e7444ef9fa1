/*
 * Decodes the header at the start of an MPEG audio frame and works out the frame's length in
 * bytes, from which a caller can tell where the next one begins. The fields are read in order and
 * looked up in tables first, and judged together afterwards, so values taken from a bad header
 * never leave the function.
 */
#include "mediabase/MpegAudio.h"

#include "mediabase/BitReader.h"

namespace Zarvo::MediaBase {

std::optional<MpegAudioHeader> parseMpegAudioHeader(ByteView frame)
{
    static constexpr uint32_t kMpeg1Rates[4] = {44100, 48000, 32000, 0};
    // Index 0, the free format, and index 15, left unset, both give 0, which is rejected below.
    static constexpr uint32_t kLayer2Kbits[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static constexpr uint32_t kLayer3Kbits[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr uint32_t kLowRateKbits[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    constexpr uint32_t kSyncWord = 0x7FF;
    constexpr uint32_t kLayer2 = 2;
    constexpr uint32_t kLayer3 = 1;
    constexpr uint32_t kSingleChannel = 3;
    // The version: MPEG-1, MPEG-2 at half its rates, and the extension of MPEG-2 to a quarter of them, whose sync word
    // is a bit shorter.
    constexpr uint32_t kMpeg1 = 3;
    constexpr uint32_t kMpeg2 = 2;
    constexpr uint32_t kMpeg25 = 0;

    BitReader in(frame);
    const bool synchronised = in.bits(11) == kSyncWord;
    const uint32_t version = in.bits(2);
    const bool lowRate = version != kMpeg1;
    const uint32_t layer = in.bits(2);
    in.skip(1); // protection_bit
    // Layer II and III share one table at the low rates.
    const uint32_t kbits = (lowRate ? kLowRateKbits : layer == kLayer2 ? kLayer2Kbits : kLayer3Kbits)[in.bits(4)];
    const uint32_t sampleRate = kMpeg1Rates[in.bits(2)] / (version == kMpeg1 ? 1 : version == kMpeg2 ? 2 : 4);
    const uint32_t padding = in.bits(1);
    in.skip(1); // private_bit
    const uint32_t mode = in.bits(2);
    const bool knownVersion = version == kMpeg1 || version == kMpeg2 || (version == kMpeg25 && layer == kLayer3);
    // Must precede the division below, as the reserved rate index yields a sample rate of 0.
    if (!in.ok() || !synchronised || !knownVersion || (layer != kLayer2 && layer != kLayer3) || kbits == 0 ||
        sampleRate == 0)
        return std::nullopt;

    const uint32_t samples = lowRate && layer == kLayer3 ? 576 : 1152;
    // Layer III at 128 kbit/s and 44100 Hz: 144 * 128 * 1000 / 44100 gives 417, or 418 with
    // padding.
    return MpegAudioHeader{sampleRate, samples, samples / 8 * kbits * 1000 / sampleRate + padding,
                           mode == kSingleChannel ? 1U : 2U};
}

} // namespace Zarvo::MediaBase
